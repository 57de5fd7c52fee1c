#pragma once
// A RAM download of one area, started as the download dialog's OK starts it
// and ended as the dialog tells its end. No window of its own: the dialog
// chooses the area and the file, these steps do the rest, so whatever else
// starts a download takes the very same path.
#include "instrument/DownloadTableEnd.h"
#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;
class CMainFrameState;
class wxWindow;

// One RAM area (a RamDataType): the MemoryFileType of its default file name,
// its entry of CInstrument::m_astrDownloadName, and the texts of the notice
// shown while it downloads (its line 1196 and button 1198).
struct RamDownloadArea {
    int type;
    int fileType;
    int entry;
    UINT noticeLine;
    UINT noticeButton;
};
// Null for a type no area has.
const RamDownloadArea* RamDownloadAreaOfType(int type);

// The file an area downloads into: the name last written there, else the
// serial number's default name. Empty for a type no area has.
CString RamAreaFileName(CInstrument& p, int type);

// The table opens for appending (created when missing).
bool CanAppendRamTable(const CString& path);

enum RamDownloadStartResult {
    RAM_START_STARTED = 0,  // the chain runs
    RAM_START_NO_AREA,      // no area of that type: nothing written, nothing started
    RAM_START_CANNOT_WRITE, // the table cannot be opened for appending: nothing started
    RAM_START_NO_TITLE,     // the title line could not be written: the table is as it was
};

struct RamDownloadStart {
    int result = RAM_START_NO_AREA;
    int dataType = 0;
    CString fileName;           // the file the download writes
    CString tablePath;          // its full path
    long long sizeBefore = -1;  // the table's size before the download opened it (-1: none)
    long long sizeAtStart = -1; // its size once the download began (title line and all)
};

// Starts the download of area `type`. `shownName` is the name the dialog's
// file field showed (kept as "File Name"); `chosenPath` the file the user
// chose for the KDX 9200 and 7110 families (empty for the others). The
// notice opens over `noticeParent`.
RamDownloadStart StartRamDownload(CMainFrameState& frame, CInstrument& p, int type, const CString& shownName,
                                  const CString& chosenPath, wxWindow* noticeParent);

// What the end of a started download leaves and says.
struct RamDownloadFinish {
    RamDownloadEnd end;
    RamTableOutcome outcome = RAM_TABLE_NEW_RECORDS;
    CString tablePath;  // the table left, empty when none is
    CString resultText; // the dialog's own line
    CString boxText;    // what a box must tell the user; empty when nothing
};

// Once the chain has ended (g_bMemoryDownloadActive cleared): takes its end
// note and the records left out, puts the table right and words the end.
RamDownloadFinish FinishRamDownload(const RamDownloadStart& start);
