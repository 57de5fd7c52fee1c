#include "variables/CaptionTables.h"

// The tables come with the variable catalogue; until then there is nothing
// to allocate.
void BuildCaptionTables() {}
void FreeCaptionTables() {}
