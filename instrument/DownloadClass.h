#pragma once
// The two kinds of instrument the memory download treats apart: those that
// download memory areas (the KDX 520 and 526 families) and those that
// number their blocks. The link's request builder and the block handlers
// both ask here, so they can never disagree.
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;

// The release as a number of its characters 0, 2 and 3 when the text is
// longer than 4 characters ("1.10AB" gives 110), else 0.
int ReleaseNumberForBlocks(const CString& release);

// KDX 520 or KDX 526 family: one memory area per download.
BOOL IsMemoryAreaInstrument(CInstrument* p);

// Blocks carry their number at the end of the answer and the next-block
// request carries the number asked for.
BOOL IsNumberedBlockInstrument(CInstrument* p);

// The KDX 9200 family (KDX 9201, KDX 9200 from release 5.00, KDX 9300) and
// the KDX 7110 family (KDX 7110, KDX 7300, KDX 7140S): their RAM download
// goes to a file the user chooses, and their rows have their own layout.
BOOL IsRamFamilyModel(CInstrument* p);
