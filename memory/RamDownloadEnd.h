#pragma once
// The end of a RAM or memory-area download as the user is told it; the
// table rule and the texts are shared with the memory-file conversion.
#include "instrument/DownloadTableEnd.h"
