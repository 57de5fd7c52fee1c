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

// The requests of one memory area's download by its memory file type
// (1 energy, 7 min/avg/max, 8 events, 11 samples): the area sizes, a first
// line where the type has one, then the first, next and resend block. All 0
// for a type no area holds.
struct AreaDownloadCommands {
    int sizes = 0;
    int firstLine = 0;
    int first = 0;
    int next = 0;
    int resend = 0;
};
AreaDownloadCommands AreaDownloadCommandsOf(int type);
// The memory file types of the areas, in the data-type dialog's order.
constexpr int kAreaTypes[] = {7, 1, 8, 11};

// Blocks carry their number at the end of the answer and the next-block
// request carries the number asked for.
BOOL IsNumberedBlockInstrument(CInstrument* p);

// The request that asks once more for the block a block request asked for,
// when its answer was lost (damaged, cut short, bad). A next-block request
// sent again would give the block after it: a memory area's next block has
// its resend request, and so has a file's next block where blocks carry no
// number. Any other block request (a first block, a numbered block, a
// resend) asks for the same block again itself: the request is returned.
int BlockAskedAgainBy(CInstrument* p, int blockRequest);

// The KDX 9200 family (KDX 9201, KDX 9200 from release 5.00, KDX 9300) and
// the KDX 7110 family (KDX 7110, KDX 7300, KDX 7140S): their RAM download
// goes to a file the user chooses, and their rows have their own layout.
BOOL IsRamFamilyModel(CInstrument* p);
