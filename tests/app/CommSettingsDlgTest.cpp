// The communication settings dialog in a real window, against a fake
// Ethernet-to-serial converter on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "app/ui/NoticeDlgs.h"
#include "link/FakeAdapter.h"
#include "link/LinkGlobals.h"
#include "link/net/NetConverter.h"
#include "link/ui/CommSettingsDlg.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"

using korvane::test::FakeAdapter;

namespace {

const uint8_t kFixedMac[6] = {0x00, 0x20, 0x4A, 0x00, 0x41, 0x05};
const uint8_t kOtherMac[6] = {0x00, 0x20, 0x4A, 0x00, 0x12, 0x34};

// A FIND reply of a converter at the address with the serial settings given.
std::string Reply(const uint8_t mac[6], DWORD address, int rate, int parity, const char* name = "LINE 4")
{
    AdapterRecord record;
    const std::string block = FakeAdapter::Block("FIND", mac, 99, name);
    std::memcpy(record.abReply, block.data(), block.size());
    record.nReplyLength = 99;
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(record, s);
    s.dwIpAddress = address;
    s.dwNetmask = 0xFFFFFF00;
    s.nPort1 = 3000;
    s.byBaudIndex = BYTE(rate);
    s.byParity = BYTE(parity);
    s.byDataBitsIndex = 0;
    s.byStopBitsIndex = 0;
    s.nVersion = 0x105;
    CAdapterFinder::EncodeSettings(s, record);
    std::string bytes(reinterpret_cast<const char*>(record.abReply), 99);
    bytes.replace(0, 4, "FIND");
    return bytes;
}

AdapterSettings Decoded(const std::string& bytes)
{
    AdapterRecord r;
    std::memcpy(r.abReply, bytes.data(), std::min<size_t>(bytes.size(), sizeof r.abReply));
    r.nReplyLength = static_cast<int>(bytes.size());
    AdapterSettings s;
    CAdapterFinder::DecodeSettings(r, s);
    return s;
}

class CommSettingsDialog : public korvane::test::AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_savedBox = CCommSettingsDlg::MessageBox();
        CCommSettingsDlg::MessageBox() = [this](const CString& text, BOOL question, wxWindow*) {
            m_messages.push_back(text);
            return question ? m_nAnswer : IDOK;
        };
        CCommSettingsDlg::Times() = CommSettingsTimes {20, 1, 50, 50, 1, 50, 50};
    }
    void TearDown() override
    {
        if (m_savedBox)
            CCommSettingsDlg::MessageBox() = m_savedBox;
        CCommSettingsDlg::Times() = CommSettingsTimes {};
        AppWindowTest::TearDown();
    }

    CCommSettingsDlg* Open()
    {
        Command(ID_COMM_SETTINGS);
        CCommSettingsDlg* dlg = m_frame->m_pCommSettingsDlg;
        if (dlg) {
            dlg->m_finder.SetBroadcastAddress("127.0.0.1");
            dlg->m_finder.SetPorts(0, m_fake.UdpPort(), m_fake.TcpPort());
            // A search lasts this long after the last answer: room for a
            // late answer on a busy machine.
            dlg->m_finder.SetTimeout(3000);
        }
        return dlg;
    }
    // Runs a search and waits until the list is filled.
    void Search(CCommSettingsDlg* dlg, unsigned expected)
    {
        dlg->OnSearch();
        EXPECT_TRUE(PumpUntil([&] { return List(dlg)->GetCount() == expected; }, 20000));
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pAlarmWnd == nullptr; }, 20000)) << "the waiting window stayed";
    }
    // Runs the action from the program's event loop, as a click would, so
    // that the waits inside it pump the loop; returns once it has run.
    static void RunFromLoop(const std::function<void()>& action)
    {
        bool done = false;
        wxTheApp->CallAfter([&] {
            action();
            done = true;
        });
        PumpUntil([&] { return done; }, 30000);
    }
    static wxChoice* List(wxWindow* dlg) { return FindControl<wxChoice>(dlg, IDC_COMM_CONVERTERS); }
    static wxChoice* Combo(wxWindow* dlg, int id) { return FindControl<wxChoice>(dlg, id); }
    static void SetText(wxWindow* dlg, int id, const wxString& text)
    {
        FindControl<wxTextCtrl>(dlg, id)->ChangeValue(text);
    }
    std::vector<std::string> Requests(const std::string& tag) const
    {
        std::vector<std::string> out;
        for (const std::string& r : m_fake.Requests())
            if (r.compare(0, tag.size(), tag) == 0)
                out.push_back(r);
        return out;
    }

    FakeAdapter m_fake;
    std::vector<CString> m_messages;
    int m_nAnswer = IDOK;
    std::function<int(const CString&, BOOL, wxWindow*)> m_savedBox;
};

TEST_F(CommSettingsDialog, SearchListsTheConvertersWithTheirSerialChoices)
{
    m_fake.SetReplies("FIND", {{Reply(kFixedMac, 0x7F000001, 7, 0)}, {Reply(kOtherMac, 0x7F000002, 3, 1)}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(m_frame->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());
    Search(dlg, 2);
    ASSERT_EQ(Requests("FIND").size(), 1u);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(List(dlg)->GetString(0), "00:20:4A:00:41:05");
    EXPECT_EQ(List(dlg)->GetString(1), "00:20:4A:00:12:34");

    // A converter whose MAC ends in 41:00..42:FF: every rate, serial side fixed.
    EXPECT_EQ(List(dlg)->GetSelection(), 0);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetCount(), 8u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetStringSelection(), "115200");
    EXPECT_FALSE(Combo(dlg, IDC_COMM_RATE)->IsEnabled());
    EXPECT_FALSE(Combo(dlg, IDC_COMM_PARITY)->IsEnabled());
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_ADDRESS)->GetValue(), "127.0.0.1");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_NAME)->GetValue(), "LINE 4");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_PORT)->GetValue(), "3000");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());

    // Any other converter: no 115200, serial side open.
    List(dlg)->SetSelection(1);
    dlg->OnConverterSelected();
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetCount(), 7u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetStringSelection(), "9600");
    EXPECT_TRUE(Combo(dlg, IDC_COMM_RATE)->IsEnabled());
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetStringSelection(), "Even");
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 3u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_DATA_BITS)->GetStringSelection(), "8");
    EXPECT_EQ(Combo(dlg, IDC_COMM_STOP_BITS)->GetString(0), "1 stop bit");

    // Seven data bits leave even and odd; eight bring "none" back.
    Combo(dlg, IDC_COMM_DATA_BITS)->SetSelection(1);
    dlg->OnDataBitsChanged();
    ASSERT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 2u);
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetString(0), "Even");
    Combo(dlg, IDC_COMM_DATA_BITS)->SetSelection(0);
    dlg->OnDataBitsChanged();
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetCount(), 3u);
    Screenshot("comm-settings.png");

    Click(dlg, IDCANCEL);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pCommSettingsDlg == nullptr; }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(CommSettingsDialog, NoAnswerShowsTheMessage)
{
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->OnSearch();
    EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pAlarmWnd == nullptr; }, 20000)) << "the waiting window stayed";
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadLangString(62605));
    EXPECT_EQ(List(dlg)->GetCount(), 0u);
    EXPECT_FALSE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());
}

TEST_F(CommSettingsDialog, WritesAnotherConverterAtOnceAndRefusesABadAddress)
{
    m_fake.SetReplies("FIND", {{Reply(kOtherMac, 0x7F000002, 3, 1)}});
    m_fake.SetReplies("SETT", {{"SETC"}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Search(dlg, 1);

    SetText(dlg, IDC_COMM_GATEWAY, "10.0.0.300");
    dlg->OnWriteSettings();
    ASSERT_EQ(m_messages.size(), 2u); // the question, then the refusal
    EXPECT_NE(m_messages[1].Find("10.0.0.300"), -1) << m_messages[1];
    EXPECT_TRUE(Requests("SETT").empty());
    Screenshot("comm-settings-bad-address.png");

    // Refusing the question sends nothing either.
    SetText(dlg, IDC_COMM_GATEWAY, "10.0.0.254");
    m_nAnswer = IDCANCEL;
    dlg->OnWriteSettings();
    EXPECT_TRUE(Requests("SETT").empty());

    m_nAnswer = IDOK;
    Combo(dlg, IDC_COMM_RATE)->SetSelection(4);
    Combo(dlg, IDC_COMM_PARITY)->SetSelection(2);
    SetText(dlg, IDC_COMM_PORT, "4001");
    SetText(dlg, IDC_COMM_NAME, "PLANT B");
    const int jobBefore = g_nQueuePos;
    dlg->OnWriteSettings();
    // The converter receives in order: the first write it sees is this one,
    // so the two before sent nothing.
    ASSERT_TRUE(PumpUntil([&] { return !Requests("SETT").empty(); }, 20000));
    const AdapterSettings sent = Decoded(Requests("SETT")[0]);
    EXPECT_EQ(sent.abMac[5], 0x34);
    EXPECT_EQ(sent.dwIpAddress, 0x7F000002u);
    EXPECT_EQ(sent.dwGateway, 0x0A0000FEu);
    EXPECT_EQ(sent.nPort1, 4001);
    EXPECT_EQ(sent.byBaudIndex, 4);
    EXPECT_EQ(sent.byParity, 2);
    EXPECT_STREQ(sent.szName, "PLANT B");
    EXPECT_EQ(g_nQueuePos, jobBefore) << "no instrument job for another converter";
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
}

TEST_F(CommSettingsDialog, LinkConverterAt115200IsRefused)
{
    m_fake.SetReplies("FIND", {{Reply(kFixedMac, 0x7F000001, 7, 0)}});
    m_fake.SetReplies("SETT", {{"SETC"}});
    m_frame->m_bSerialLink = FALSE;
    m_frame->m_strTcpAddress = "127.0.0.1";
    ASSERT_NE(m_frame->m_pNetConverter, nullptr);
    m_frame->m_pNetConverter->Finder().SetPorts(0, m_fake.UdpPort(), m_fake.TcpPort());
    m_frame->m_pNetConverter->Finder().SetTimeout(3000);
    const int baud = m_frame->m_nBaudIndex;
    CCommSettingsDlg* dlg = Open();
    m_frame->m_bSerialLink = TRUE;
    ASSERT_NE(dlg, nullptr);
    // The link's converter is read and listed when the dialog opens.
    ASSERT_EQ(List(dlg)->GetCount(), 1u);
    EXPECT_EQ(dlg->m_strLinkConverterMac, "00:20:4A:00:41:05");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_TARGET)->GetValue(), "127.0.0.1");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());

    m_frame->m_bSerialLink = FALSE;
    Combo(dlg, IDC_COMM_RATE)->SetSelection(7);
    dlg->OnWriteSettings();
    EXPECT_TRUE(PumpUntil([this] { return m_messages.size() >= 2; }, 20000));
    ASSERT_TRUE(PumpPosted());
    m_frame->m_bSerialLink = TRUE;
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], LoadLangString(63961));
    EXPECT_TRUE(Requests("SETT").empty());
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(m_frame->m_nBaudIndex, baud);
}

// Runs the action from the event loop when the timer fires (also inside the
// waits of the converter exchanges, which pump timers).
class OneShot : public wxTimer {
public:
    explicit OneShot(std::function<void()> action) : m_action(std::move(action)) {}
    void Notify() override { m_action(); }

private:
    std::function<void()> m_action;
};

// What the waiting window showed at one moment.
struct WaitSeen {
    bool open = false;
    bool dialogEnabled = true;
    wxString line2;
};

WaitSeen LookAtWaitWindow(CMainFrame* frame, wxWindow* dlg)
{
    WaitSeen seen;
    wxWindow* wait = frame->m_pAlarmWnd;
    seen.open = wait != nullptr;
    seen.dialogEnabled = dlg->IsEnabled();
    if (wait)
        if (wxWindow* line = FindControlWindow(wait, 1078))
            seen.line2 = line->GetLabel();
    return seen;
}

TEST_F(CommSettingsDialog, WaitingWindowStandsWhileASearchOrAWriteRuns)
{
    // The converter answers late, so the exchange is still running when we look.
    m_fake.SetReplies("FIND", {{Reply(kOtherMac, 0x7F000002, 3, 1), 600}});
    m_fake.SetReplies("SETT", {{"SETC", 600}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->m_finder.SetTimeout(5000);

    // Looks at the window while the exchange runs (the last look counts).
    WaitSeen during;
    OneShot look([&] {
        if (dlg->m_finder.IsSearching())
            during = LookAtWaitWindow(m_frame, dlg);
    });
    RunFromLoop([&] {
        look.Start(50);
        dlg->OnSearch();
        look.Stop();
    });
    EXPECT_TRUE(during.open) << "no waiting window during the search";
    EXPECT_FALSE(during.dialogEnabled);
    EXPECT_EQ(during.line2, FromLatin1(LoadLangString(31083)));
    ASSERT_TRUE(PumpUntil([&] { return List(dlg)->GetCount() == 1u; }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pAlarmWnd == nullptr; }, 20000)) << "the waiting window stayed";
    EXPECT_TRUE(dlg->IsEnabled());

    during = WaitSeen {};
    RunFromLoop([&] {
        look.Start(50);
        dlg->OnWriteSettings();
        look.Stop();
    });
    EXPECT_TRUE(during.open) << "no waiting window during the write";
    EXPECT_FALSE(during.dialogEnabled);
    ASSERT_TRUE(PumpUntil([&] { return !Requests("SETT").empty(); }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pAlarmWnd == nullptr; }, 20000)) << "the waiting window stayed";
    EXPECT_TRUE(dlg->IsEnabled());
}

TEST_F(CommSettingsDialog, StopInTheWaitingWindowEndsTheSearch)
{
    // An answer that would come far too late: a search that ran on after the
    // stop would list it.
    m_fake.SetReplies("FIND", {{Reply(kOtherMac, 0x7F000002, 3, 1), 8000}});
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->m_finder.SetTimeout(10000);
    bool shown = false;
    OneShot stop([&] {
        wxWindow* wait = m_frame->m_pAlarmWnd;
        shown = wait != nullptr;
        if (!wait)
            return;
        korvane::test::RunProgram({"import", "-window", "root", ScreenshotPath("comm-settings-waiting.png")}, nullptr, 15000);
        Click(wait, 1198);
    });
    // The search runs inside OnSearch; the poll's first tick after it has
    // returned is its last, the one that would list what was found.
    bool searchReturned = false;
    int lastPolls = 0;
    auto onPoll = [&](wxTimerEvent& event) {
        if (searchReturned && event.GetId() == 1)
            ++lastPolls;
        event.Skip();
    };
    dlg->Bind(wxEVT_TIMER, onPoll);
    RunFromLoop([&] {
        stop.StartOnce(300);
        dlg->OnSearch();
        searchReturned = true;
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(PumpUntil([&] { return lastPolls > 0; }, 20000)) << "the poll did not tick after the search";
    dlg->Unbind(wxEVT_TIMER, onPoll);
    ASSERT_TRUE(PumpPosted());
    EXPECT_TRUE(m_messages.empty()) << "a stopped search is not a search that found nothing";
    EXPECT_EQ(List(dlg)->GetCount(), 0u);
    EXPECT_EQ(m_frame->m_pAlarmWnd, nullptr);
    EXPECT_TRUE(dlg->IsEnabled());
}

// A loopback port nobody listens on.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// korvane32 on a TCP link to the simulator (a KDX 9300), whose converter's
// configuration side is the fake on the same address. The parameter: the
// converter still takes configuration connections after its rewrite.
class CommSettingsOverTcp : public CommSettingsDialog, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr const char* kSerial = "W00H00001";
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "tcp", "127.0.0.1," + std::to_string(m_sim ? m_sim->TcpPort() : 1), "-s", kSerial};
    }
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = kSerial;
        options.release = "2.00";
        options.answers["*"] = "E000";
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartTcp(options, &whyNot);
        m_whyNot = whyNot;
        WriteProfileInt("TCPIP", "TCP_ENSETT", 7);
    }
    bool Requested(const std::string& command) const
    {
        const std::string line = std::string("S") + kSerial + " " + command;
        for (const std::string& r : m_sim->Requests())
            if (r == line)
                return true;
        return false;
    }

    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

TEST_P(CommSettingsOverTcp, RewritingTheLinkConverterSwitchesTheInstrumentFirst)
{
    // The TCP simulator needs nothing outside the build: not starting is a fault.
    ASSERT_TRUE(m_sim) << m_whyNot;
    const bool configPortOpen = GetParam();
    CCommSettingsDlg::Times() = CommSettingsTimes {20, 1, 2500, 2500, 1, 1500, 500};
    m_frame->GetLinkTimer().StartTicks();
    ASSERT_TRUE(PumpUntil([this] { return Requested("R63") || Requested("R3D"); }, 20000))
        << "the program never reached the simulator over TCP";
    ASSERT_FALSE(m_frame->m_bSerialLink);
    ASSERT_EQ(m_frame->m_strTcpAddress, "127.0.0.1");
    m_frame->m_pNetConverter->Finder().SetPorts(0, m_fake.UdpPort(), m_fake.TcpPort());
    m_frame->m_pNetConverter->Finder().SetTimeout(3000);
    m_fake.SetReplies("FIND", {{Reply(kOtherMac, 0x7F000001, 6, 0)}});
    m_fake.SetReplies("SETT", {{"SETC"}});
    // Serial settings another instrument reported in this run: 19200 baud,
    // odd parity. They are not this instrument's.
    ASSERT_TRUE(PumpUntil([this] { return Settled(); }, 30000)) << "the connection never settled";
    WriteProfileInt("PROGR INSTR", "Baud", 6);
    WriteProfileInt("PROGR INSTR", "Parity", 2);
    for (const char* key : {"Baud", "Parity"})
        m_frame->m_reportedValues.NoteKey("W00H00002", "PROGR INSTR", key);

    // The dialog opens on the link's own converter.
    CCommSettingsDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(List(dlg)->GetCount(), 1u);
    EXPECT_EQ(dlg->m_strLinkConverterMac, "00:20:4A:00:12:34");
    EXPECT_EQ(FindControl<wxTextCtrl>(dlg, IDC_COMM_TARGET)->GetValue(), "127.0.0.1");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_COMM_WRITE)->IsEnabled());
    // The instrument reported no other serial settings: 9600 baud, no
    // parity, not the earlier run's.
    EXPECT_EQ(Combo(dlg, IDC_COMM_RATE)->GetSelection(), 3);
    EXPECT_EQ(Combo(dlg, IDC_COMM_PARITY)->GetSelection(), 0);

    // 9600 baud, even parity.
    Combo(dlg, IDC_COMM_RATE)->SetSelection(3);
    Combo(dlg, IDC_COMM_PARITY)->SetSelection(1);
    const auto start = std::chrono::steady_clock::now();
    Click(dlg, IDC_COMM_WRITE);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], LoadLangString(62606));
    EXPECT_EQ(m_frame->m_astrCommandText[CMD_W80], "W80=09600,E,8,1");
    EXPECT_EQ(GetProfileInt("COM", "Baud", -1), 5);
    EXPECT_EQ(GetProfileInt("COM", "Parity", -1), 1);
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    EXPECT_EQ(m_frame->m_pProgressDlg->m_strLine1, LoadLangString(60049));

    // The instrument gets its new settings first; the converter waits.
    ASSERT_TRUE(PumpUntil([this] { return Requested("W80=09600,E,8,1"); }, 15000))
        << "the job never reached the instrument";
    EXPECT_TRUE(Requests("SETT").empty()) << "the converter was switched before the instrument";
    ASSERT_TRUE(PumpUntil([this] { return !Requests("SETT").empty(); }, 20000)) << "the converter was never written";
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(5000 - 50)) << "SETT before timers 2 and 3 ran";
    const AdapterSettings sent = Decoded(Requests("SETT")[0]);
    EXPECT_EQ(sent.abMac[5], 0x34);
    EXPECT_EQ(sent.dwIpAddress, 0x7F000001u);
    EXPECT_EQ(sent.byBaudIndex, 3);
    EXPECT_EQ(sent.byParity, 1);
    EXPECT_EQ(Requests("SETT").size(), 1u);
    // The acknowledged write set the PC's port from what was sent.
    EXPECT_EQ(GetProfileInt("COM", "Baud", -1), 5);
    EXPECT_EQ(GetProfileInt("COM", "Parity", -1), 1);
    EXPECT_EQ(GetProfileInt("PROGR INSTR", "Baud", -1), 5);
    EXPECT_EQ(GetProfileInt("PROGR INSTR", "Parity", -1), 1);

    // The converter's configuration side is probed after the reselection.
    ASSERT_TRUE(PumpUntil([&] { return !dlg->m_finder.IsSearching(); }, 20000));
    if (!configPortOpen)
        dlg->m_finder.SetPorts(0, m_fake.UdpPort(), ClosedPort());
    const size_t before = m_sim->Requests().size();
    ASSERT_TRUE(PumpUntil([] { return GetProfileInt("TCPIP", "TCP_ENSETT", 7) != 7; }, 15000));
    EXPECT_EQ(GetProfileInt("TCPIP", "TCP_ENSETT", 7), configPortOpen ? 1 : 0);
    EXPECT_EQ(m_frame->m_bTcpEnSett, configPortOpen ? TRUE : FALSE);
    EXPECT_EQ(m_frame->m_pProgressDlg, nullptr);

    // The link is paused for a moment, then talks to the instrument again.
    EXPECT_TRUE(PumpUntil([&] { return !m_frame->m_bLinkPaused && m_sim->Requests().size() > before + 2; }, 20000))
        << "the link did not come back";
    m_frame->GetLinkTimer().Stop();
}

INSTANTIATE_TEST_SUITE_P(ConfigPort, CommSettingsOverTcp, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Open" : "Closed"); });

} // namespace
