#pragma once
// A main-frame state without windows for the engine tests: it records the
// window hooks the engine calls.
#include <map>
#include <vector>

#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

class EngineTestFrame : public AssembledFrameState {
public:
    EngineTestFrame() { SetLangStringTable({}); }

    void CloseToolWindows() override { ++nCloseToolWindows; }
    BOOL IsProgrammingClockEdited() override { return bClockEdited; }
    void ShowMemoryDownloadOffer(const CString& message) override { astrOffers.push_back(message); }

    int nCloseToolWindows = 0;
    BOOL bClockEdited = FALSE;
    std::vector<CString> astrOffers;
};

// Stands in for an open dialog: the engine only tests the pointer.
template <class T>
T* FakeDialog()
{
    static char storage;
    return reinterpret_cast<T*>(&storage);
}
