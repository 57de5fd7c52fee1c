/*
 * Builds the instrument record, the caption and slide tables and the link state in that order, and
 * releases them in DismantleFrameState, where the link state goes first, while the instrument
 * record still exists.
 */
#include "app/FrameAssembly.h"

#include "engine/Dispatch.h"
#include "link/LinkGlobals.h"
#include "liveview/SlideTables.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "variables/CaptionTables.h"

void AssembleFrameState(CMainFrameState& frame)
{
    CreateInstrumentRecord();
    BuildCaptionTables();
    BuildSlideTables();
    CreateLinkState(frame);
    // No answer half joined by a frame before.
    g_strJoinedAnswer.Empty();
}

void DismantleFrameState(CMainFrameState& frame)
{
    DeleteLinkState(frame);
    DeleteInstrumentRecord();
    FreeCaptionTables();
    FreeSlideTables();
}
