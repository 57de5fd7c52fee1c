// Dialling from the program's own window: communication settings, its
// dial-up button, the chooser listing the test peers, the connect dialog,
// and a stand-in pppd that records how it was started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/ConnectAnswerer.h"
#include "link/DialUp.h"
#include "link/ui/CommSettingsDlg.h"
#include "link/ui/DialUpDlg.h"
#include "link/ui/RasDialer.h"

namespace {

// Matches the variables set in BeforeStart. A name set there but left out here would stay set for
// later tests in the same process.
const char* const kEnvNames[] = {"KORVANE_PPP_PEERS_DIR", "KORVANE_PPP_PID_DIR", "KORVANE_PPPD", "STANDIN_RECORD",
                                 "STANDIN_PID_DIR", "STANDIN_IFNAME", "STANDIN_WAIT"};

int ItemOf(wxListCtrl* list, const wxString& text)
{
    for (int i = 0; i < list->GetItemCount(); ++i) {
        if (list->GetItemText(i) == text)
            return i;
    }
    return -1;
}

// Returns the row's image index, or -1 if the item can't be read; the mask has to ask for the
// image, or GetItem need not fill it in.
int ImageOf(wxListCtrl* list, int index)
{
    wxListItem item;
    item.SetId(index);
    item.SetMask(wxLIST_MASK_IMAGE);
    return list->GetItem(item) ? item.GetImage() : -1;
}

// Works the modal chooser: notes its entries, connects "beta", waits until
// the link stands and the list shows it connected, then closes the chooser.
class ChooserDriver : public wxTimer {
public:
    // A timer is used because the click that opens the chooser does not return until it closes,
    // while ticks still arrive in its modal loop. Step 0 lists and connects, step 1 polls, step 2
    // is finished.
    ChooserDriver() { Start(50); }
    void Notify() override
    {
        CDialUpDlg* dlg = nullptr;
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* d = dynamic_cast<CDialUpDlg*>(w); d && d->IsModal())
                dlg = d;
        }
        if (!dlg || step == 2)
            return;
        wxListCtrl* list = dlg->List();
        if (step == 0) {
            for (int i = 0; i < list->GetItemCount(); ++i)
                listed.push_back(list->GetItemText(i).utf8_string());
            std::sort(listed.begin(), listed.end());
            const int beta = ItemOf(list, "beta");
            // Advanced before the click below: the connect dialog runs its own event loop there,
            // and a tick arriving in it with step still 0 would list the entries and click again.
            step = 1;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // With no "beta" row, later ticks keep polling until the deadline and then close the
            // chooser, so the test fails on its checks instead of hanging.
            if (beta < 0)
                return;
            list->SetItemState(beta, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            korvane::test::Click(dlg, IDC_DIAL_UP_CONNECT); // the connect dialog runs in here
            return;
        }
        const int beta = ItemOf(list, "beta");
        connectedShown = beta >= 0 && ImageOf(list, beta) == 2;
        // Success needs both the connected image and the progress window gone; past 30 seconds the
        // chooser is closed anyway, leaving connectedShown as the last tick found it.
        if ((connectedShown && !g_hDialProgressWnd) || std::chrono::steady_clock::now() > deadline) {
            step = 2;
            korvane::test::Click(dlg, IDCANCEL);
        }
    }

    int step = 0;
    std::vector<std::string> listed;
    bool connectedShown = false;
    std::chrono::steady_clock::time_point deadline;
};

class DialUpFromTheWindow : public korvane::test::AppWindowTest {
protected:
    void BeforeStart() override
    {
        m_root = korvane::test::MakeTempDir("dialup");
        const std::string peers = m_root + "/peers", run = m_root + "/run";
        std::filesystem::create_directories(peers);
        std::filesystem::create_directories(run);
        korvane::test::WriteFileBytes(peers + "/alpha", "/dev/ttyS0\n");
        // The device and user here come back in the test: "/dev/ttyUSB1" and "meter" are expected
        // in the connect dialog, and "meter" again in the arguments after "user".
        korvane::test::WriteFileBytes(peers + "/beta", "/dev/ttyUSB1 115200\nuser meter\n");
        m_record = m_root + "/record.txt";
        setenv("KORVANE_PPP_PEERS_DIR", peers.c_str(), 1);
        setenv("KORVANE_PPP_PID_DIR", run.c_str(), 1);
        setenv("KORVANE_PPPD", (std::string(KORVANE_TEST_BIN_DIR) + "/pppd_standin").c_str(), 1);
        setenv("STANDIN_RECORD", m_record.c_str(), 1);
        setenv("STANDIN_PID_DIR", run.c_str(), 1);
        setenv("STANDIN_IFNAME", "lo", 1);
        setenv("STANDIN_WAIT", "1", 1);
    }
    void TearDown() override
    {
        // Runs before the variables are unset, so they still hold while the program is being shut
        // down.
        AppWindowTest::TearDown(); // stops the stand-in the program started
        for (const char* name : kEnvNames)
            unsetenv(name);
    }

    std::string m_root, m_record;
};

TEST_F(DialUpFromTheWindow, ConnectingAPeerStartsPppdWithItsLogin)
{
    Command(ID_COMM_SETTINGS);
    CCommSettingsDlg* comm = m_frame->m_pCommSettingsDlg;
    ASSERT_NE(comm, nullptr);

    korvane::test::ConnectAnswerer answers;
    // Types only the password; the user name and device checked below must have been filled in
    // from the peer file.
    answers.actions.push_back([](CRasConnectDlg& d) {
        d.SetControlText(IDC_RAS_PASSWORD, "line pass");
        korvane::test::ConnectAnswerer::Ok(d);
    });
    ChooserDriver driver;
    Click(comm, IDC_COMM_DIAL_UP); // returns when the driver closes the chooser
    driver.Stop();
    answers.Stop();

    EXPECT_EQ(driver.listed, (std::vector<std::string> {"alpha", "beta"}));
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].entry, "beta");
    EXPECT_EQ(answers.seen[0].user, "meter");
    EXPECT_EQ(answers.seen[0].device, "/dev/ttyUSB1");
    EXPECT_TRUE(driver.connectedShown) << "the chooser's list shows beta connected";
    EXPECT_EQ(RASGetConnectionState("beta"), 1u);

    // Each record line is a prefix and a value: "arg call" loses 4 characters and gives "call",
    // "password line pass" loses 9 and gives "line pass", with its inner space kept.
    std::istringstream in(korvane::test::ReadFileBytes(m_record));
    std::vector<std::string> args;
    std::string password, line;
    while (std::getline(in, line)) {
        if (line.rfind("arg ", 0) == 0)
            args.push_back(line.substr(4));
        else if (line.rfind("password ", 0) == 0)
            password = line.substr(9);
    }
    // Compares order as well as content. The password itself must not appear among the arguments,
    // only the descriptor number 3 from which the plugin reads it.
    EXPECT_EQ(args, (std::vector<std::string> {"call", "beta", "linkname", "beta", "nodetach", "user", "meter",
                                               "plugin", "passwordfd.so", "passwordfd", "3"}));
    EXPECT_EQ(password, "line pass");
}

} // namespace

namespace {

// The dial-up functions are the program's exported interface.
TEST(DialUpExports, TheThreeFunctionsAreInTheProgramsDynamicSymbols)
{
    std::string out;
    ASSERT_EQ(korvane::test::RunProgram({"nm", "-D", "--defined-only", std::string(KORVANE_TEST_BIN_DIR) + "/korvane32"},
                                        &out),
              0);
    // nm prints an address, a type letter and the name. The " T " before and newline after demand
    // a global code symbol with exactly this name, so a C++-mangled or longer name would not
    // match.
    for (const char* name : {"RASEnumConnections", "RASGetConnectionState", "RASExecuteConnection"})
        EXPECT_NE(out.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

} // namespace
