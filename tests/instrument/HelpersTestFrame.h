#pragma once
// A main-frame state without windows for the value, date and text helper
// tests: every variable code has the short caption "C<code>", and the window
// hooks the helpers call are recorded.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "state/Instrument.h"
#include "platform/LangStrings.h"

class HelpersTestFrame : public AssembledFrameState {
public:
    HelpersTestFrame()
    {
        for (int code = 0; code < 320; ++code)
            m_mapCaptionIds[code] = FormatC("C%d", code);
    }
    void SetMessageBarText(const CString& text) override { astrMessages.push_back(text); }
    void CloseAlarmWnd() override { ++nAlarmCloses; }

    std::vector<CString> astrMessages;
    int nAlarmCloses = 0;
};

// Fixture: a frame (which owns the instrument record) and a small language
// table.
class HelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLangStringTable({{61426, "None"}, {60035, "d"}, {60036, " h "}, {60037, " min"}});
        frame = std::make_unique<HelpersTestFrame>();
        inst = g_pInstrument;
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override
    {
        frame.reset();
        SetLangStringTable({});
    }
    // Serial number (identification code), model name and release text.
    void Identify(const char* serial, const char* model, const char* release)
    {
        inst->m_strSerialNumber = serial;
        inst->m_strModel = model;
        inst->m_strRelease = release;
    }

    std::unique_ptr<HelpersTestFrame> frame;
    CInstrument* inst = nullptr;
};
