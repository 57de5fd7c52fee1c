#include "liveview/SlideTables.h"

// The page tables come with the live readings view; until then there is
// nothing to allocate.
void BuildSlideTables() {}
void FreeSlideTables() {}
