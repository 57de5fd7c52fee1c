#pragma once
// What ended the last RAM download, noted where it ends (the link's
// time-out, the answer that closes the chain) for the dialog that reports it.
#include "platform/CString.h"

class CMainFrameState;

struct DownloadEndNote {
    CString command;         // the command text of the step that ended it
    CString code;            // the error code it was answered with ("E007"), or empty
    BOOL unanswered = FALSE; // the step got no answer in time it could take
    BOOL refused = FALSE;    // ... because every send of it was answered with `code`
    BOOL damaged = FALSE;    // ... because its answer came damaged or cut short, and cannot be asked for again
    BOOL stopped = FALSE;    // the user stopped it
};
extern DownloadEndNote g_downloadEnd;

// The steps of a RAM download. One the instrument leaves unanswered after
// every repeat ends the download, which says so; the link is not lost.
BOOL IsRamDownloadStep(int command);
void EndUnansweredDownloadStep(CMainFrameState& frame);
// The same for the steps of a memory-area download (the R80 chain).
BOOL IsMemoryAreaDownloadStep(int command);
// `refusal`: the code every send of the step was answered with, if any.
void EndUnansweredAreaDownloadStep(CMainFrameState& frame, const CString& refusal = CString());
