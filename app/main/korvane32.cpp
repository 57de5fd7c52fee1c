#include "app/ui/ZenthaApp.h"

wxIMPLEMENT_APP(CZenthaApp);
