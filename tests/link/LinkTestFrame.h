#pragma once
// A headless main frame for link tests: records what the link would show,
// and a fixture that gives each test fresh link state, its own program
// folder (so "Capture.dat" is its own) and waits that cost no time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "state/MainFrameState.h"
#include "support/AssembledFrameState.h"
#include "link/CaptureLog.h"
#include "link/LinkGlobals.h"
#include "link/LinkTimer.h"
#include "link/SerialLink.h"
#include "link/net/SocketEx.h"
#include "platform/Profile.h"
#include "support/TestEnv.h"

namespace korvane::test {

// A native frame as an instrument sends it: STX, the text, ETX and the XOR of
// all three.
inline std::string Framed(const std::string& text)
{
    std::string frame = "\x02" + text + "\x03";
    unsigned char bcc = 0;
    for (char c : frame)
        bcc ^= static_cast<unsigned char>(c);
    return frame + static_cast<char>(bcc);
}

class LinkTestFrame : public AssembledFrameState {
public:
    LinkTestFrame() { FillCommandTable(); }
    ~LinkTestFrame() override
    {
        StopAdapterResetThread();
        CloseComPort(&g_hComPort);
    }

    void SetStatusPaneText(int pane, const CString& text) override { paneTexts.emplace_back(pane, text.str()); }
    void ShowPortOpenFailure(const CString& text) override { portFailures.push_back(text.str()); }
    void ShowLinkError(const CString& text) override { linkErrors.push_back(text.str()); }
    void CloseConnectWaitDlg() override
    {
        ++connectWaitClosed;
        m_pConnectWaitDlg = nullptr;
    }
    void ShowConnectWaitDialog(wxWindow*, const CString& line1, const CString& line2) override
    {
        connectWaitShown.push_back(line1.str() + "|" + line2.str());
    }
    void SetConnectWaitTexts(const CString& line1, const CString& line2) override
    {
        connectWaitTexts.push_back(line1.str() + "|" + line2.str());
    }
    void SetAlarmWndText(int control, const CString& text) override { alarmTexts.emplace_back(control, text.str()); }
    void CloseAlarmWnd() override
    {
        ++alarmClosed;
        m_pAlarmWnd = nullptr;
    }
    void SetProgressDlgStep(const CString& caption, int percent) override
    {
        progress.emplace_back(caption.str(), percent);
    }
    void CloseProgressDlg() override
    {
        ++progressClosed;
        m_pProgressDlg = nullptr;
    }
    void ShowLinkLostNotice() override { ++linkLostNotices; }

    std::vector<std::pair<int, std::string>> paneTexts;
    std::vector<std::string> portFailures;
    std::vector<std::string> linkErrors;
    std::vector<std::string> connectWaitShown;
    std::vector<std::string> connectWaitTexts;
    std::vector<std::pair<int, std::string>> alarmTexts;
    std::vector<std::pair<std::string, int>> progress;
    int connectWaitClosed = 0;
    int alarmClosed = 0;
    int progressClosed = 0;
    int linkLostNotices = 0;
};

// Stand-in pointers for windows that are "open" in a test.
template <class T>
T* FakeWindow()
{
    static char storage;
    return reinterpret_cast<T*>(&storage);
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KORVANE_PROGRAM_DIR", MakeTempDir("prog").c_str(), 1);
        // Tests of one process share the settings file: start each from none.
        WriteFileBytes(ProfilePath(), "");
        // No test may open a real serial device: COM numbers a test does not
        // map itself lead nowhere.
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-tty");
        ResetLinkGlobals();
        s_sleeps.clear();
        s_now = CTime();
        g_pfnLinkSleep = [](int ms) { s_sleeps.push_back(ms); };
        g_pfnLinkNow = []() { return s_now.GetTime() != 0 ? s_now : CTime::GetCurrentTime(); };
    }
    void TearDown() override
    {
        CloseComPort(&g_hComPort);
        g_pfnLinkSleep = s_realSleep;
        g_pfnLinkNow = s_realNow;
    }

    static void ResetLinkGlobals()
    {
        CloseComPort(&g_hComPort);
        g_nLinkState = LINK_PREPARE;
        g_nCurrentCommand = 0;
        g_nNextCommand = 0;
        g_strAnswer.Empty();
        g_nSendLength = g_nReceiveLength = g_nScanStart = g_nReceiveTicks = g_nTimeoutCount = 0;
        g_nTransportCheckTicks = 0;
        g_bExpectAnswer = FALSE;
        g_nTcpStatusTicks = 0;
        g_bLinkLostTimer = FALSE;
        g_bSearchLinkParams = g_bIdentityReadChain = FALSE;
        g_nBadBccCount = 0;
        g_nFrameScanState = SCAN_WAIT_STX;
        g_byBcc = g_byNulMask = 0;
        g_nAnswerStart = 0;
        for (int& entry : g_anCommandQueue)
            entry = 0;
        g_nQueuePos = 0;
        g_bSendNextQueued = g_bQueuedJob = g_bAwaitingQueuedAnswer = g_bSendClockNow = FALSE;
        g_bMemoryDownloadActive = FALSE;
        g_bReadSequenceCut = g_bAnswerOutOfStep = FALSE;
        g_nOpenComPort = -2;
        g_nOpenBaudIndex = g_nOpenParity = -1;
        g_bConverterConfigured = TRUE;
        g_bConnectWaitOwned = FALSE;
        g_bCaptureOn = g_bCaptureAll = FALSE;
    }

    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            LinkTimerProc();
    }

    // Ticks (with a short real pause, for peers in other processes) until
    // the condition holds; FALSE when it did not within maxTicks.
    static bool TickUntil(const std::function<bool()>& done, int maxTicks, int pauseMs = 1)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            LinkTimerProc();
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        return done();
    }

    // Like TickUntil, but a tick that waits for an answer on the serial link
    // comes only once its first bytes are there (or after waitMs): the answer
    // time-out, counted in ticks, then measures the link and not how busy the
    // machine is. A copy held while later frames are awaited is not slowed.
    // Over TCP the socket is waited on the same way; other ticks pause
    // pauseMs, as TickUntil does.
    static bool TickAtAnswerPace(const std::function<bool()>& done, int maxTicks, int waitMs = 5000, int pauseMs = 0)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (done())
                return true;
            const int fd = LinkFd();
            if (g_nLinkState == LINK_RECEIVE && g_nReceiveLength == 0 && fd > 0) {
                pollfd p {fd, POLLIN, 0};
                poll(&p, 1, waitMs);
            } else if (pauseMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            LinkTimerProc();
        }
        return done();
    }

    static int LinkFd()
    {
        const CMainFrameState* pFrame = GetMainFrame();
        if (pFrame && !pFrame->m_bSerialLink)
            return pFrame->m_pSocketEx ? pFrame->m_pSocketEx->GetSocketHandle() : -1;
        return g_hComPort;
    }

    static std::string CaptureFile() { return ReadFileBytes(GetCaptureFilePath().str()); }

    static inline std::vector<int> s_sleeps;
    static inline CTime s_now;
    static inline void (*const s_realSleep)(int) = g_pfnLinkSleep;
    static inline CTime (*const s_realNow)() = g_pfnLinkNow;
};

} // namespace korvane::test
