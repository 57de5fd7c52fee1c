// The four notices and what their closing does to the link.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/dcclient.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "AppWindowFixture.h"
#include "app/ui/NoticeDlgs.h"
#include "platform/ui/ProgressDlg.h"
#include "link/CaptureLog.h"
#include "support/SimHelper.h"
#include "link/LinkGlobals.h"
#include "link/SerialLink.h"
#include "link/net/SocketEx.h"

using korvane::test::ReadFileBytes;

namespace {

class Notices : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (m_frame)
            EXPECT_TRUE(PumpPosted());
    }

    CConnectWaitDlg* OpenConnectWait()
    {
        m_frame->ShowConnectWaitDialog(m_frame, "Connecting", "ABC123456");
        return m_frame->m_pConnectWaitDlg;
    }
    CAlarmWarnDlg* OpenAlarm()
    {
        auto* dlg = new CAlarmWarnDlg;
        m_frame->m_pAlarmWnd = dlg;
        EXPECT_TRUE(dlg->Create(IDD_ALARM_WARN, m_frame));
        dlg->SetControlText(IDC_ALARM_LINE1, "Searching for the instrument.");
        dlg->SetControlText(IDC_ALARM_LINE2, "9600 baud, 8 data bits, no parity");
        dlg->Show();
        return dlg;
    }
    CDownloadProgressDlg* OpenDownload()
    {
        auto* dlg = new CDownloadProgressDlg;
        m_frame->m_pDownloadProgressDlg = dlg;
        EXPECT_TRUE(dlg->Create(m_frame));
        dlg->Show();
        return dlg;
    }
};

// A loopback listener the link's socket can connect to.
class Listener {
public:
    Listener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 4);
        socklen_t n = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
    }
    ~Listener()
    {
        for (int fd : m_extra)
            close(fd);
        close(m_fd);
    }
    int Port() const { return m_port; }
    // Fills the accept queue, so that further connects get no answer.
    void FillQueue()
    {
        for (int i = 0; i < 16; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_extra.push_back(fd);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(m_port));
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p {fd, POLLOUT, 0};
            if (poll(&p, 1, 300) == 0)
                return; // this one got no answer: the queue is full
        }
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_extra;
};

// The notice tells a link that never answered from one that stopped: a
// silent peer on the port, and the simulator stopped after it answered.
class LinkLostWording : public korvane::test::AppWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void BeforeStart() override
    {
        // Few time-outs before the link counts as lost.
        WriteProfileString("PROGR INSTR", "USER_RETRY", "2");
        if (GetParam()) {
            korvane::test::SimOptions options;
            options.serial = "TXA000123";
            m_sim = korvane::test::SimProcess::StartPty(options, 1, &m_whyNot);
        } else {
            m_pty = korvane::test::PtyPair::Start(1, &m_whyNot);
        }
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::unique_ptr<korvane::test::PtyPair> m_pty;
    std::string m_whyNot;
};

TEST_P(LinkLostWording, SaysDidNotAnswerUntilTheInstrumentHasAnswered)
{
    const bool answered = GetParam();
    ASSERT_TRUE(m_sim || m_pty) << m_whyNot;
    m_frame->m_bSerialLink = TRUE;
    m_frame->m_nComPort = 0;
    m_frame->m_nBaudIndex = 5;
    m_frame->m_nParity = 0;
    m_frame->m_bModbus = FALSE;
    m_frame->SelectInstrument("TXA000123", m_frame);
    m_frame->GetLinkTimer().StartTicks();
    if (answered) {
        ASSERT_TRUE(PumpUntil([] { return g_pInstrument->m_bConnected && !g_bIdentityReadChain; }, 60000))
            << "the simulator never answered";
        m_sim.reset();
    }
    ASSERT_TRUE(PumpUntil([this] { return m_frame->m_pLinkLostDlg != nullptr; }, 60000)) << "no link-lost notice";
    m_frame->GetLinkTimer().Stop();
    EXPECT_EQ(m_frame->m_pLinkLostDlg->GetControlText(IDC_LINK_LOST_TEXT1),
              LoadLangStringW(answered ? 61255 : 62755));
    // No connection was ever made: the box is not titled as if one was lost.
    EXPECT_EQ(m_frame->m_pLinkLostDlg->GetTitle(), answered ? wxString("Connection lost") : wxString("No connection"));
    // Losses can be ignored only where there was something to lose.
    EXPECT_EQ(FindControlWindow(m_frame->m_pLinkLostDlg, IDC_LINK_LOST_IGNORE)->IsShown(), answered);
    EXPECT_TRUE(FindControlWindow(m_frame->m_pLinkLostDlg, IDOK)->IsShown());
    Click(m_frame->m_pLinkLostDlg, answered ? IDC_LINK_LOST_IGNORE : IDOK);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkLostWording, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AnsweredThenStopped" : "NeverAnswered");
                         });

} // namespace

TEST_F(Notices, GivingUpTheConnectionPausesTheLink)
{
    CConnectWaitDlg* dlg = OpenConnectWait();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(m_frame->IsEnabled());
    g_bQueuedJob = g_bSendNextQueued = g_bMemoryDownloadActive = g_bSearchLinkParams = TRUE;
    g_pInstrument->m_bConnected = 1;
    m_frame->m_bLinkPaused = FALSE;
    m_frame->m_bConnectRequested = TRUE;
    Click(dlg, IDOK);
    EXPECT_EQ(m_frame->m_pConnectWaitDlg, nullptr);
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_FALSE(g_bQueuedJob || g_bSendNextQueued || g_bMemoryDownloadActive || g_bSearchLinkParams);
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    EXPECT_TRUE(m_frame->m_bLinkPaused);
    EXPECT_FALSE(m_frame->m_bConnectRequested);
}

TEST_F(Notices, GivingUpATcpConnectionClosesTheSocket)
{
    Listener peer;
    m_frame->m_bSerialLink = FALSE;
    ASSERT_TRUE(m_frame->m_pSocketEx->ConnectTo("127.0.0.1", static_cast<UINT>(peer.Port())));
    ASSERT_TRUE(m_frame->m_pSocketEx->IsConnected());
    CConnectWaitDlg* dlg = OpenConnectWait();
    // Esc gives up too rather than hiding the notice.
    PressEscape(dlg);
    EXPECT_EQ(m_frame->m_pConnectWaitDlg, nullptr);
    EXPECT_FALSE(m_frame->m_pSocketEx->IsConnected());
}

// A connect to a host that does not answer keeps the program alive: the
// window repaints, timers run, and closing the connecting notice ends the
// wait at once instead of after its five seconds.
TEST_F(Notices, ConnectWaitKeepsTheWindowsAliveAndEndsWhenTheNoticeCloses)
{
    Listener silent;
    silent.FillQueue();
    m_frame->m_bSerialLink = FALSE;
    OpenConnectWait();
    EXPECT_TRUE(PumpPosted());

    int ticks = 0;
    int paints = 0;
    int ticksAtClose = -1;
    m_frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        m_frame->Refresh();
        // The user closes the notice after a while.
        if (++ticks == 10 && m_frame->m_pConnectWaitDlg) {
            ticksAtClose = ticks;
            m_frame->m_pConnectWaitDlg->Close();
        }
    });

    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    // Each tick repaints the frame: ticks far apart enough that a loaded
    // machine still gets the repaint done before the next one is due.
    timer.Start(100);
    const BOOL connected = m_frame->ConnectTcp("127.0.0.1", silent.Port());
    timer.Stop();

    // That the wait ends with its owner, not its time-out, the socket's own
    // tests show (SocketEx.ConnectWaitKeepsOwnerPaintingAndEndsWhenOwnerCloses).
    EXPECT_FALSE(connected);
    EXPECT_GE(ticks, 10);
    EXPECT_GT(paints, 0);
    EXPECT_GE(ticksAtClose, 0) << "the wait never let the timer run";
}

TEST_F(Notices, ClosingTheConnectingNoticeEndsTheSearch)
{
    OpenConnectWait();
    g_bSearchLinkParams = TRUE;
    m_frame->m_bLinkPaused = FALSE;
    m_frame->CloseConnectWaitDlg();
    EXPECT_EQ(m_frame->m_pConnectWaitDlg, nullptr);
    EXPECT_FALSE(g_bSearchLinkParams);
    EXPECT_FALSE(m_frame->m_bLinkPaused);
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(Notices, WaitingWindowIgnoresEscAndStopEndsTheSearch)
{
    CAlarmWarnDlg* dlg = OpenAlarm();
    Screenshot("waiting-window.png");
    PressEscape(dlg);
    CloseBox(dlg);
    EXPECT_EQ(m_frame->m_pAlarmWnd, dlg);
    EXPECT_TRUE(dlg->IsShown());

    g_bSearchLinkParams = TRUE;
    g_nLinkState = LINK_RECEIVE;
    g_pInstrument->m_bConnected = 0;
    m_frame->m_bLinkPaused = FALSE;
    m_frame->m_bConnectRequested = TRUE;
    Click(dlg, IDC_STOP);
    EXPECT_EQ(m_frame->m_pAlarmWnd, nullptr);
    EXPECT_FALSE(g_bSearchLinkParams);
    EXPECT_FALSE(m_frame->m_bConnectRequested);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    EXPECT_TRUE(m_frame->m_bLinkPaused);
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(Notices, WaitingWindowKeptByItsFlag)
{
    CAlarmWarnDlg* dlg = OpenAlarm();
    m_frame->m_bKeepAlarmWnd = TRUE;
    m_frame->m_bKeepAlarmWnd2 = TRUE;
    Click(dlg, IDC_STOP);
    EXPECT_EQ(m_frame->m_pAlarmWnd, dlg);
    EXPECT_TRUE(m_frame->m_bKeepAlarmWnd);
    EXPECT_FALSE(m_frame->m_bKeepAlarmWnd2);
    // The second flag alone keeps it too; without flags it goes.
    m_frame->m_bKeepAlarmWnd = FALSE;
    m_frame->m_bKeepAlarmWnd2 = TRUE;
    m_frame->CloseAlarmWnd();
    EXPECT_EQ(m_frame->m_pAlarmWnd, dlg);
    m_frame->m_bKeepAlarmWnd2 = FALSE;
    m_frame->CloseAlarmWnd();
    EXPECT_EQ(m_frame->m_pAlarmWnd, nullptr);
}

TEST_F(Notices, WaitingWindowDropsThePendingOperationWhenItGoes)
{
    CAlarmWarnDlg* dlg = OpenAlarm();
    for (int i = 0; i < 5; ++i)
        dlg->StepAnimation();
    EXPECT_EQ(dlg->m_nAnimFrame, 1);
    m_frame->m_nCurrentOperation = 57;
    g_nLinkState = LINK_RECEIVE;
    m_frame->CloseAlarmWnd();
    EXPECT_EQ(m_frame->m_nCurrentOperation, -1);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
}

TEST_F(Notices, DownloadAbortStopsTheChainAndIsLogged)
{
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    m_frame->m_bDownloadAbort = 1;
    CDownloadProgressDlg* dlg = OpenDownload();
    EXPECT_EQ(m_frame->m_bDownloadAbort, 0);
    EXPECT_TRUE(FindControl<wxStaticBitmap>(dlg, IDC_ANIMATION)->GetBitmap().IsOk());
    PressEscape(dlg);
    EXPECT_EQ(m_frame->m_bDownloadAbort, 1);
    EXPECT_EQ(m_frame->m_pDownloadProgressDlg, nullptr);
    EXPECT_EQ(ReadFileBytes(GetCaptureFilePath().str()), "---- Action : Abort in Download Progress Dialog ----\r\n");
    g_bCaptureOn = FALSE;
}

TEST_F(Notices, NormalEndOfADownloadClosesTheNoticeWithoutAnAbort)
{
    g_bCaptureOn = TRUE;
    ResetCaptureFile();
    OpenDownload();
    g_bMemoryDownloadActive = TRUE;
    m_frame->EndSpecialOperation();
    EXPECT_EQ(m_frame->m_pDownloadProgressDlg, nullptr);
    EXPECT_EQ(m_frame->m_bDownloadAbort, 0);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    // A download that ended by itself was not aborted: the log says nothing of it.
    EXPECT_EQ(ReadFileBytes(GetCaptureFilePath().str()).find("Abort"), std::string::npos);
    g_bCaptureOn = FALSE;
}

TEST_F(Notices, ConnectionLostNotice)
{
    g_pInstrument->m_bConnected = 1;
    m_frame->m_bAnsweredSinceSelection = TRUE; // a connection that was made
    m_frame->ShowLinkLostNotice();
    CLinkLostDlg* dlg = m_frame->m_pLinkLostDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetName(), "1560");
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    EXPECT_EQ(dlg->GetControlText(IDC_LINK_LOST_TEXT1), LoadLangStringW(61255));
    EXPECT_EQ(dlg->GetControlText(IDC_LINK_LOST_TEXT2), LoadLangStringW(61256));
    // Each text line is shown whole, inside the window.
    const wxRect inside(wxPoint(0, 0), dlg->GetClientSize());
    for (int id : {IDC_LINK_LOST_TEXT1, IDC_LINK_LOST_TEXT2}) {
        auto* text = FindControl<wxStaticText>(dlg, id);
        ASSERT_NE(text, nullptr);
        wxClientDC dc(text);
        dc.SetFont(text->GetFont());
        const wxSize needed = dc.GetMultiLineTextExtent(text->GetLabel());
        EXPECT_GE(text->GetSize().x, needed.x) << id;
        EXPECT_GE(text->GetSize().y, needed.y) << id;
        EXPECT_TRUE(inside.Contains(text->GetRect())) << id;
    }
    Screenshot("connection-lost.png");

    // The check box chooses the kept-on-top notice for the next loss.
    auto* check = FindControl<wxCheckBox>(dlg, IDC_LINK_LOST_TOP);
    ASSERT_NE(check, nullptr);
    check->SetValue(true);
    wxCommandEvent clicked(wxEVT_CHECKBOX, IDC_LINK_LOST_TOP);
    clicked.SetEventObject(check);
    check->ProcessWindowEvent(clicked);
    EXPECT_EQ(GetProfileInt("General", "TopScreenDisconect", -1), 1);

    // Ignore: no notice on later losses until the next identification.
    Click(dlg, IDC_LINK_LOST_IGNORE);
    EXPECT_EQ(m_frame->m_pLinkLostDlg, nullptr);
    EXPECT_EQ(g_pInstrument->m_bLinkLostAck, 1);
    EXPECT_TRUE(m_frame->IsEnabled());

    m_frame->ShowLinkLostNotice();
    dlg = m_frame->m_pLinkLostDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetName(), "284");
    m_frame->m_bLinkPaused = FALSE;
    Click(dlg, IDOK);
    EXPECT_TRUE(m_frame->m_bLinkPaused);
    EXPECT_EQ(m_frame->m_pLinkLostDlg, nullptr);
}

// The port could not even be opened: the notice says that, and which device,
// instead of "the instrument no longer answers".
TEST_F(Notices, ConnectionLostNoticeNamesAPortThatCannotBeOpened)
{
    WriteProfileString("COM PORTS", "COM5", "/nonexistent/korvane-usb");
    m_frame->m_bSerialLink = TRUE;
    m_frame->m_bConnectRequested = FALSE;
    m_frame->m_nComPort = 4;
    EnsureLinkOpen();
    ASSERT_EQ(g_hComPort, 0);
    m_frame->ShowLinkLostNotice();
    CLinkLostDlg* dlg = m_frame->m_pLinkLostDlg;
    ASSERT_NE(dlg, nullptr);
    const wxString text = dlg->GetControlText(IDC_LINK_LOST_TEXT1);
    EXPECT_TRUE(text.StartsWith("COM5 (/nonexistent/korvane-usb) " + LoadLangStringW(62625))) << text;
    EXPECT_TRUE(text.Contains("\n/nonexistent/korvane-usb: ")) << text;
    // Nothing answered through it: OK alone.
    EXPECT_FALSE(FindControlWindow(dlg, IDC_LINK_LOST_IGNORE)->IsShown());
    Screenshot("port-cannot-be-opened.png");
    Click(dlg, IDOK);
    EXPECT_EQ(m_frame->m_pLinkLostDlg, nullptr);
}
