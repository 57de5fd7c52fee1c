/*
 * Feeds the engine one answer at a time and keeps what comes of it. Select describes the meter in
 * the record and the settings; DispatchPayload frames a payload, and Dispatch puts it with its
 * command number into the engine globals before the frame's DispatchAnswer works on them. Window
 * hooks called on the way end in the frame's counters and vectors. The engine state is global and
 * outlives a frame, so the fixture resets it before and after each test and starts from an empty
 * settings file.
 */
#pragma once
// A headless harness for the answer dispatcher: put a command number and a
// framed answer in place, dispatch, then look at the engine state, the
// settings and the window hooks the dispatcher called.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestFrame.h"
#include "engine/Dispatch.h"
#include "state/EngineCommand.h"
#include "instrument/Identity.h"
#include "link/Frame.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

namespace korvane::test {

class DispatchTestFrame : public EngineTestFrame {
public:
    // The base constructor has already installed an empty language table, so this fills the
    // command table without the texts of any pack.
    DispatchTestFrame() { FillCommandTable(); }

    void ShowLinkLostNotice() override { ++nLinkLostNotices; }
    void UpdateActiveDocumentViews() override { ++nViewUpdates; }
    void ShowRefusedStepMessage(const CString& text) override { astrRefusals.push_back(text); }
    void SetScheduleSendProgress(int line) override { anScheduleProgress.push_back(line); }
    void ScheduleSendFailed(int line, const CString& answer) override
    {
        anScheduleFailures.push_back(line);
        astrScheduleFailureAnswers.push_back(answer);
    }
    void SetProgrammingDate(const CString& fields) override { astrProgrammingDates.push_back(fields); }
    void SetProgrammingTime(const CString& fields) override { astrProgrammingTimes.push_back(fields); }
    void EnableProgrammingModeControls() override { ++nModeControlUpdates; }
    void SetInOutWaitText(const CString& text) override { astrInOutWaitTexts.push_back(text); }
    void CloseConnectWaitDlg() override
    {
        ++nConnectWaitClosed;
        // Tests put a FakeDialog pointer here, which has no dialog behind it, so it is only
        // cleared and not destroyed.
        m_pConnectWaitDlg = nullptr;
    }

    int nLinkLostNotices = 0;
    int nViewUpdates = 0;
    int nConnectWaitClosed = 0;
    std::vector<CString> astrRefusals;
    std::vector<int> anScheduleProgress;
    std::vector<int> anScheduleFailures;
    std::vector<CString> astrScheduleFailureAnswers;
    std::vector<CString> astrProgrammingDates;
    std::vector<CString> astrProgrammingTimes;
    int nModeControlUpdates = 0;
    std::vector<CString> astrInOutWaitTexts;
};

// STX, payload, ETX and the check byte.
inline std::string Framed(const std::string& payload)
{
    std::string frame = std::string(1, STX) + payload + std::string(1, ETX);
    char bcc = 0;
    // The XOR runs over STX and ETX too: an empty payload gives 1 with their ASCII values 2 and 3.
    for (char c : frame)
        bcc = static_cast<char>(bcc ^ c);
    // Added as a char, so a check byte of zero is still part of the frame.
    return frame + bcc;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFileBytes(ProfilePath(), "");
        ResetEngineGlobals();
        frame = std::make_unique<DispatchTestFrame>();
        frame->m_bLinkPaused = FALSE;
    }
    void TearDown() override
    {
        frame.reset();
        ResetEngineGlobals();
    }

    static void ResetEngineGlobals()
    {
        g_nCurrentCommand = g_nNextCommand = 0;
        g_strAnswer.Empty();
        g_strJoinedAnswer.Empty();
        g_nBadBccCount = 0;
        g_bSearchLinkParams = g_bIdentityReadChain = FALSE;
        for (int& entry : g_anCommandQueue)
            entry = 0;
        g_nQueuePos = 0;
        g_bSendNextQueued = g_bQueuedJob = g_bAwaitingQueuedAnswer = FALSE;
        g_bMemoryDownloadActive = FALSE;
        g_bAnswerOutOfStep = FALSE;
        g_nDataTypePollCounter = 0;
    }

    // Makes the record look like a selected instrument of that code.
    void Select(const char* serial, const char* release = "", BOOL modbus = FALSE)
    {
        CInstrument& inst = *g_pInstrument;
        inst.m_strRelease = release;
        inst.m_strSerialNumber = serial;
        inst.m_strModel = ModelNameFromIdCode(serial);
        frame->m_bModbus = modbus;
        // The same identity goes into the settings, so record and settings agree when a test
        // switches meters.
        WriteProfileString("COM", "Serial Number", serial);
        WriteProfileString("COM", "Release Number", release);
    }

    // The answer text as the link hands it on, for that command.
    void Dispatch(int command, const std::string& text)
    {
        // DispatchAnswer takes no arguments and works on these globals; g_nNextCommand stays as
        // the test left it until the engine changes it.
        g_nCurrentCommand = command;
        g_strAnswer = CString(text);
        frame->DispatchAnswer();
    }
    void DispatchPayload(int command, const std::string& payload) { Dispatch(command, Framed(payload)); }

    std::unique_ptr<DispatchTestFrame> frame;
};

} // namespace korvane::test
