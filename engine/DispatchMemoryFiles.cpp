// The answer of the memory directory read ("R80").
#include "engine/Dispatch.h"
#include "state/MainFrameState.h"

AnswerEnd HandleMemoryDirectory(CMainFrameState& frame, AnswerContext& ctx)
{
    frame.EndOperation();
    if (frame.m_bFlashDlgClosed) {
        // The list was closed while this read was due: no new list.
        frame.m_bFlashDlgClosed = FALSE;
        frame.m_bFileListRereadRequest = FALSE;
        return AnswerEnd::Common;
    }
    frame.ShowFlashDirectory(ctx.Payload());
    return AnswerEnd::Common;
}
