#include "app/FrameAssembly.h"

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
}

void DismantleFrameState(CMainFrameState& frame)
{
    DeleteLinkState(frame);
    DeleteInstrumentRecord();
    FreeCaptionTables();
    FreeSlideTables();
}
