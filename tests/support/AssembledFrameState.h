#pragma once
// A headless main-frame state put together as the program puts its frame
// together: the state's own settings first, then the instrument record, the
// tables and the link's share; taken apart again before the state goes.
#include "link/LinkGlobals.h"
#include "liveview/SlideTables.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"
#include "variables/CaptionTables.h"

class AssembledFrameState : public CMainFrameState {
public:
    AssembledFrameState()
    {
        CreateInstrumentRecord();
        BuildCaptionTables();
        BuildSlideTables();
        CreateLinkState(*this);
    }
    ~AssembledFrameState() override
    {
        DeleteLinkState(*this);
        DeleteInstrumentRecord();
        FreeCaptionTables();
        FreeSlideTables();
    }
};
