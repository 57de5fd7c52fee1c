// The connection dialog and the search for the link parameters, in real
// windows; the settings are read back with Python's configparser.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "AppWindowFixture.h"
#include "app/FrameRules.h"
#include "link/LinkGlobals.h"
#include "link/ui/ConnectionDlg.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

namespace {

using korvane::test::ModalAnswer;

// Drives the connection dialog through its own controls and checks which buttons it enables, what
// it writes to the settings file and what it sets off in the link. A test seeds the settings,
// calls Open(), fills controls through Type(), Check() or SetValue(), and clicks a button. The
// dialog closes while events are being processed, so a PumpUntil() wait stands between the click
// and the checks that need it closed. The stored result is then read from a new Ini() snapshot,
// since an earlier map does not follow the file. The derived fixtures add a simulator, and their
// tests start and stop the link timer themselves.
class ConnectionDialog : public korvane::test::AppWindowTest {
protected:
    // Each test starts from settings of its own.
    void BeforeStart() override
    {
        // The removal comes first because the port lines below go into the same file. Derived
        // fixtures call this version before writing their own settings, which would otherwise be
        // deleted here.
        std::remove(GetProfilePath());
        // COM1 to COM8 all point at a path that does not exist, so that a test does not reach a
        // serial device of the machine it runs on.
        for (int n = 1; n <= 8; ++n)
            WriteProfileString("COM PORTS", FormatC("COM%d", n), "/nonexistent/korvane-tty");
    }
    void SetUp() override
    {
        // The base class starts the program. The posted events are run only if that gave a frame,
        // so that the test body begins with the start-up work done.
        AppWindowTest::SetUp();
        if (m_frame) {
            EXPECT_TRUE(PumpPosted());
        }
    }

    // Sends the menu command, runs the posted events and reads the pointer the frame holds. The
    // result can be null, so callers assert on it before use, and it is not to be used once the
    // dialog has closed.
    CConnectionDlg* Open()
    {
        Command(ID_CONNECTION);
        EXPECT_TRUE(PumpPosted());
        return m_frame->m_pConnectionDlg;
    }

    // The settings file as configparser reads it: "section/key" -> value.
    std::map<std::string, std::string> Ini()
    {
        std::string out;
        // optionxform=str keeps the case of the keys, which configparser would turn to lower case.
        // strict=False accepts repeated sections and keys, and interpolation=None leaves percent
        // signs alone. A settings file that cannot be opened is skipped without an error and gives
        // an empty map.
        korvane::test::RunProgram({"/usr/bin/python3", "-c",
                                      "import configparser,sys\n"
                                      "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
                                      "c.optionxform=str\n"
                                      "c.read(sys.argv[1],encoding='latin-1')\n"
                                      "for s in c.sections():\n"
                                      "  for k,v in c[s].items(): print(s+'/'+k+'='+v)\n",
                                      GetProfilePath().str()},
            &out, 10000);
        std::map<std::string, std::string> values;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            // On a last line without a newline, end is npos and substr() stops at the end of the
            // text by itself.
            std::string line = out.substr(start, end - start);
            // Cut at the first equals sign, so a value may contain more of them: "COM/Baud=4"
            // gives the key "COM/Baud" and the value "4".
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
            start = end == std::string::npos ? out.size() : end + 1;
        }
        // Looking up an absent key with [] gives an empty string, the same as a key stored empty.
        // A test that must tell the two apart uses count().
        return values;
    }

    // Puts text into a combo box or text field as if typed. ChangeValue() sends no event, so the
    // one text event the dialog reacts to is sent by hand at the end.
    static void Type(wxWindow* dlg, int id, const char* text)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        // A failed assertion leaves only this helper. The calling test records the failure and
        // runs on.
        ASSERT_NE(w, nullptr) << id;
        if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
            // Drops the selected list line first, so that the text does not stand for a line
            // picked from the list.
            combo->SetSelection(wxNOT_FOUND);
            combo->ChangeValue(text);
        } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
            edit->ChangeValue(text);
        }
        wxCommandEvent event(wxEVT_TEXT, id);
        event.SetEventObject(w);
        w->ProcessWindowEvent(event);
    }

    // SetValue() on a check box sends no event, so the click event is made here. It carries the
    // new state as its integer, which is where a handler finds it with IsChecked().
    static void Check(wxWindow* dlg, int id, bool on)
    {
        auto* box = FindControl<wxCheckBox>(dlg, id);
        ASSERT_NE(box, nullptr) << id;
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(box);
        event.SetInt(on);
        box->ProcessWindowEvent(event);
    }

    // A control that is not there also counts as disabled, so only a true result proves that it
    // exists.
    static bool Enabled(wxWindow* dlg, int id)
    {
        wxWindow* w = FindControlWindow(dlg, id);
        return w && w->IsEnabled();
    }

    // Gives -1 for a missing combo box, to keep that apart from an empty list, which gives 0.
    static int ComboCount(wxWindow* dlg, int id)
    {
        auto* combo = FindControl<wxComboBox>(dlg, id);
        return combo ? static_cast<int>(combo->GetCount()) : -1;
    }
};

TEST_F(ConnectionDialog, ListIsCutToTenAndANewInstrumentBecomesLineZero)
{
    // Config0 to Config11 are written, two more than the dialog keeps.
    WriteProfileInt("SERIAL NUMBERS", "Count", 12);
    for (int i = 0; i < 12; ++i)
        WriteProfileString("SERIAL NUMBERS", FormatC("Config%d", i), FormatC("TXA0001%02d,0,1,5,0", i));
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(ComboCount(dlg, IDC_CONN_SERIAL), 10);
    // Nothing has been clicked yet: the shorter count is stored by opening the dialog.
    EXPECT_EQ(Ini()["SERIAL NUMBERS/Count"], "10");
    EXPECT_FALSE(m_frame->IsEnabled()) << "the dialog disables the main window";
    korvane::test::ExpectReadableLayout(dlg);
    Screenshot("connection-dialog.png");

    // The seeded serial numbers end in 00 to 11, so 199 matches none of them and has to become a
    // new line.
    Type(dlg, IDC_CONN_SERIAL, "TXA000199");
    Click(dlg, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pConnectionDlg == nullptr; }, 20000));
    auto ini = Ini();
    EXPECT_EQ(ini["SERIAL NUMBERS/Count"], "11");
    // The first 12 characters are the serial number and ",0,". The port, baud and parity after
    // them are left open here.
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"].substr(0, 12), "TXA000199,0,");
    // Each kept line moves down by one: Config1 holds TXA000100 and Config10 holds TXA000109. With
    // the new line that makes 11, so the cut to ten is not repeated on saving.
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(ini[FormatC("SERIAL NUMBERS/Config%d", i).str()], FormatC("TXA0001%02d,0,1,5,0", i - 1).str());
    EXPECT_EQ(ini["SERIAL NUMBERS/CurrentInstr"], "TXA000199");
    EXPECT_EQ(ini["COM/Serial Number"], "TXA000199");
    EXPECT_EQ(ini["NET SETUP/Serial Number"], "TXA000199");
    EXPECT_TRUE(m_frame->m_bConnectRequested);
}

TEST_F(ConnectionDialog, SearchWithAnEmptyListMakesLineZeroAndStartsTheProbe)
{
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(Enabled(dlg, IDC_CONN_SEARCH));
    // Without a serial number there is nothing to connect to, while a search can do without one.
    EXPECT_FALSE(Enabled(dlg, IDOK));
    // An empty list shows entry 0: 38400 baud, no parity.
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 7)->GetValue());
    // Setting a radio button from code sends no event, so the dialog has to take the choice from
    // the controls themselves.
    FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 4)->SetValue(true);
    FindControl<wxRadioButton>(dlg, IDC_CONN_PARITY_FIRST + 1)->SetValue(true);
    Click(dlg, IDC_CONN_SEARCH);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pConnectionDlg == nullptr; }, 20000));
    // This test does not start the link timer, so it checks how the search is set up and not what
    // it finds.
    EXPECT_TRUE(g_bSearchLinkParams);
    EXPECT_EQ(g_nLinkState, LINK_PREPARE);
    ASSERT_NE(m_frame->m_pAlarmWnd, nullptr);
    Screenshot("search-wait-window.png");
    auto ini = Ini();
    EXPECT_EQ(ini["SERIAL NUMBERS/Count"], "1");
    // The serial number is still unknown and stays empty. After the 0 come port, baud and parity.
    // The port counts from 1 in this line but from 0 in SavePort, so the first port is 1 here and
    // 0 there.
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], ",0,1,4,1");
    EXPECT_EQ(ini["COM/SaveBaud"], "4");
    EXPECT_EQ(ini["COM/SaveParity"], "1");
    EXPECT_EQ(ini["COM/SavePort"], "0");
    EXPECT_EQ(ini["COM/Baud"], "4");
    EXPECT_EQ(ini["COM/Parity"], "1");
}

TEST_F(ConnectionDialog, AnEmptyListShowsTheStoredLinkAndConnectKeepsTheInstrument)
{
    struct Case {
        int baud;      // [COM] "Baud"
        int parity;    // [COM] "Parity"
        int baudRadio; // 115200 cannot be chosen here: it shows as 38400
    };
    // The last case stores baud index 9, which has no radio button here and shows as 7, while its
    // parity 2 is shown as stored. Its port and parity also stay in the settings for the second
    // half of the test.
    for (const Case& c : {Case {5, 1, 5}, Case {2, 0, 2}, Case {9, 2, 7}}) {
        WriteProfileInt("COM", "Baud", c.baud);
        WriteProfileInt("COM", "Parity", c.parity);
        WriteProfileInt("COM", "Port", 1);
        WriteProfileString("COM", "Serial Number", "TXA000123");
        CConnectionDlg* dlg = Open();
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + c.baudRadio)->GetValue()) << c.baud;
        EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_PARITY_FIRST + c.parity)->GetValue()) << c.baud;
        // The instrument last connected, ready to connect again.
        EXPECT_EQ(FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL)->GetValue(), "TXA000123");
        EXPECT_TRUE(Enabled(dlg, IDOK));
        // The pointer must be null before the next round, or Open() could hand back the old
        // window.
        Click(dlg, IDCANCEL);
        EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pConnectionDlg == nullptr; }, 20000));
    }

    // Connect with the list still empty: the instrument becomes its line 0.
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Type(dlg, IDC_CONN_SERIAL, "TXA000199");
    // Only the baud is chosen here. Port and parity are those the last case stored.
    FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 6)->SetValue(true);
    Click(dlg, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pConnectionDlg == nullptr; }, 20000));
    auto ini = Ini();
    EXPECT_EQ(ini["SERIAL NUMBERS/Count"], "1");
    // Stored port 1 is written as 2, baud 6 is the radio just set, and parity 2 comes from the
    // last case above.
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], "TXA000199,0,2,6,2");
    EXPECT_EQ(ini["SERIAL NUMBERS/CurrentInstr"], "TXA000199");
    // Connecting has left its wait window and a running link. Both are put to rest before the
    // dialog is opened again.
    m_frame->CloseConnectWaitDlg();
    m_frame->m_bLinkPaused = TRUE;
    EXPECT_TRUE(PumpPosted());
    dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // The reopened dialog now fills its fields from the saved line and no longer from an empty
    // list.
    EXPECT_EQ(ComboCount(dlg, IDC_CONN_SERIAL), 1);
    EXPECT_EQ(FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL)->GetValue(), "TXA000199");
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 6)->GetValue());
}

TEST_F(ConnectionDialog, SerialAndModbusAddressRules)
{
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    struct Case {
        const char* serial;
        bool connect;
        bool search;
    };
    // "TXA00012" is one character short of the nine of "TXA000123" and blocks both buttons. The
    // empty field blocks only the connection.
    for (const Case& c : {Case {"TXA00012", false, false}, Case {"", false, true}, Case {"TXA000123", true, true}}) {
        Type(dlg, IDC_CONN_SERIAL, c.serial);
        EXPECT_EQ(Enabled(dlg, IDOK), c.connect) << c.serial;
        EXPECT_EQ(Enabled(dlg, IDC_CONN_SEARCH), c.search) << c.serial;
    }
    // The serial number left by the last case is a good one, so it is the one-digit address that
    // blocks both buttons once Modbus is ticked.
    Type(dlg, IDC_CONN_LOGIC, "1");
    Check(dlg, IDC_CONN_MODBUS, true);
    EXPECT_FALSE(Enabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(dlg, IDC_CONN_SEARCH));
    EXPECT_FALSE(Enabled(dlg, IDC_CONN_SERIAL));
    // The box is cleared and ticked again around the new address, so that the second tick judges
    // "01" from the start.
    Check(dlg, IDC_CONN_MODBUS, false);
    Type(dlg, IDC_CONN_LOGIC, "01");
    Check(dlg, IDC_CONN_MODBUS, true);
    EXPECT_TRUE(Enabled(dlg, IDOK));
}

TEST_F(ConnectionDialog, TcpConnectUsesTheTypedPortAndRefusesACommaAddress)
{
    // A loopback listener on a free port stands for the converter.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets bind() pick a free one. getsockname() below reads back which it
    // was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the system completes an incoming connection without accept(), so
    // the test needs no server thread.
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    WriteProfileInt("SERIAL NUMBERS", "Count", 1);
    // A TCP line holds the serial number, 2, the address and the port, here port 1, which the test
    // later replaces.
    WriteProfileString("SERIAL NUMBERS", "Config0", "TXA000123,2,127.0.0.1,1");
    WriteProfileString("SERIAL NUMBERS", "CurrentInstr", "TXA000123");
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(FindControl<wxCheckBox>(dlg, IDC_CONN_TCP)->GetValue());
    EXPECT_FALSE(Enabled(dlg, IDC_CONN_PORT));

    // A comma would shift the fields of the stored line: refused, nothing written.
    Type(dlg, IDC_CONN_TCP_ADDRESS, "10.0.0.1,5");
    {
        // Set up before the click, because the message box is modal and the click does not return
        // until it is answered.
        ModalAnswer answer(wxID_OK);
        Click(dlg, IDOK);
        EXPECT_TRUE(answer.m_answered);
    }
    EXPECT_EQ(m_frame->m_pConnectionDlg, dlg);
    auto ini = Ini();
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], "TXA000123,2,127.0.0.1,1");
    // count() shows that the key was never written; reading it with [] would not tell that from an
    // empty value.
    EXPECT_EQ(ini.count("TCPIP/TCP_ADDRESS"), 0u);

    Type(dlg, IDC_CONN_TCP_ADDRESS, "127.0.0.1");
    Type(dlg, IDC_CONN_TCP_PORT, std::to_string(port).c_str());
    Click(dlg, IDOK);
    // Waits for the typed port to reach the frame, as the checks below depend on the settings
    // saved with it.
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_nTcpPort == port; }, 20000));
    ini = Ini();
    EXPECT_EQ(ini["TCPIP/TCP_PORT"], std::to_string(port));
    EXPECT_EQ(ini["TCPIP/TCP_ADDRESS"], "127.0.0.1");
    EXPECT_EQ(ini["COM/SERIAL"], "0");
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], "TXA000123,2,127.0.0.1," + std::to_string(port));

    // The link opens its connection at the port typed.
    m_frame->GetLinkTimer().StartTicks();
    // A listening socket turns readable when a connection is waiting. The zero timeout keeps
    // poll() from blocking, so the link timer's events run between two looks.
    pollfd p {listener, POLLIN, 0};
    EXPECT_TRUE(PumpUntil([&] { return poll(&p, 1, 0) > 0; }, 8000)) << "no connection to the typed port";
    // Stopped before the listener goes, so that no further tick works on a closed port.
    m_frame->GetLinkTimer().Stop();
    close(listener);
}

TEST_F(ConnectionDialog, DeletingTheConnectedInstrumentAsksFirst)
{
    WriteProfileInt("SERIAL NUMBERS", "Count", 2);
    WriteProfileString("SERIAL NUMBERS", "Config0", "TXA000123,0,1,5,0");
    WriteProfileString("SERIAL NUMBERS", "Config1", "TXA000124,0,1,6,0");
    WriteProfileString("SERIAL NUMBERS", "CurrentInstr", "TXA000123");
    // Makes the first line of the list the connected instrument without any link: the serial
    // number matches CurrentInstr and the flag is set.
    g_pInstrument->m_strSerialNumber = "TXA000123";
    g_pInstrument->m_bConnected = 1;
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    {
        // Cancel has to leave both the connection and the list untouched.
        ModalAnswer answer(IDCANCEL);
        Click(dlg, IDC_CONN_DELETE);
        EXPECT_TRUE(answer.m_answered);
    }
    EXPECT_EQ(g_pInstrument->m_bConnected, 1);
    EXPECT_EQ(Ini()["SERIAL NUMBERS/Count"], "2");
    {
        // With OK the instrument is disconnected, the link pauses and the line goes, all while the
        // dialog stays open.
        ModalAnswer answer(IDOK);
        Click(dlg, IDC_CONN_DELETE);
        EXPECT_TRUE(answer.m_answered);
    }
    EXPECT_EQ(g_pInstrument->m_bConnected, 0);
    EXPECT_TRUE(m_frame->m_bLinkPaused);
    auto ini = Ini();
    // The second line has moved up to Config0. Count alone says how many lines are valid.
    EXPECT_EQ(ini["SERIAL NUMBERS/Count"], "1");
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], "TXA000124,0,1,6,0");
    // The old last line stays beyond the count.
    EXPECT_EQ(ini["SERIAL NUMBERS/Config1"], "TXA000124,0,1,6,0");
    EXPECT_EQ(ComboCount(dlg, IDC_CONN_SERIAL), 1);
}

// The whole program searches for the simulator, which answers only at
// 19200 baud: from 57600 baud the search steps down to it.
class ConnectionSearchAgainstTheSimulator : public ConnectionDialog {
protected:
    void BeforeStart() override
    {
        // First, because it deletes the settings file that the retry count below is written to.
        ConnectionDialog::BeforeStart();
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        // The simulator may fail to start. The pointer is then null and m_whyNot holds the reason,
        // which the test body reports.
        m_sim = korvane::test::SimProcess::StartOwnPty(options, 1, 19200, &m_whyNot);
        // Quick probes: the search walks through six silent settings first.
        WriteProfileString("PROGR INSTR", "USER_RETRY", "2");
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

TEST_F(ConnectionSearchAgainstTheSimulator, SearchFromBaudIndexEightEndsAtSix)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // Index 8 is 57600 baud and 7 is 38400. With three parities each they are the six silent
    // settings, and index 6, 19200 baud, is the first rate that gets an answer.
    FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 8)->SetValue(true);
    FindControl<wxRadioButton>(dlg, IDC_CONN_PARITY_FIRST)->SetValue(true);
    Click(dlg, IDC_CONN_SEARCH);
    m_frame->GetLinkTimer().StartTicks();
    // The serial number is not in the settings before the search, so its arrival there marks the
    // end. The search advances only while the link timer ticks.
    EXPECT_TRUE(PumpUntil([&] { return GetProfileString("COM", "Serial Number", "") == "TXA000123"; }, 60000))
        << "the search did not find the simulator";
    m_frame->GetLinkTimer().Stop();
    auto ini = Ini();
    EXPECT_EQ(ini["COM/Baud"], "6");
    EXPECT_EQ(ini["COM/Serial Number"], "TXA000123");
    EXPECT_EQ(ini["SERIAL NUMBERS/CurrentInstr"], "TXA000123");
    EXPECT_FALSE(g_bSearchLinkParams);
    bool refused = false;
    // rfind() from position 0 tests for a prefix. One such entry in the simulator's log proves
    // that a probe at another rate came before the hit.
    for (const std::string& line : m_sim->Requests())
        refused = refused || line.rfind("wrong-rate", 0) == 0;
    EXPECT_TRUE(refused) << "the faster rates were not tried first";
}

// ASCII and RTU exclude each other whatever the settings held: ticking one
// clears the other, clearing one ticks the other, and what is stored is one.
TEST_F(ConnectionDialog, ModbusAsciiAndRtuAreNeverBothTicked)
{
    WriteProfileInt("NET SETUP", "Modbus", 1);
    WriteProfileInt("NET SETUP", "AsciiModbus", 1);
    WriteProfileInt("NET SETUP", "RTUModbus", 1);
    // A two-digit address, because with Modbus on the dialog enables OK only for a valid one.
    WriteProfileString("COM", "Logic", "01");
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // Gives both boxes as two characters, so that the forbidden states "AR" and "--" would show in
    // the failure text.
    auto ticked = [dlg] {
        return std::string(FindControl<wxCheckBox>(dlg, IDC_CONN_MODBUS_ASCII)->GetValue() ? "A" : "-") +
               (FindControl<wxCheckBox>(dlg, IDC_CONN_MODBUS_RTU)->GetValue() ? "R" : "-");
    };
    EXPECT_EQ(ticked(), "A-") << "both stored: the link's variant (ASCII) alone";
    struct Step {
        int box;
        bool on;
        const char* after;
    };
    // The steps end on RTU, the opposite of what the dialog showed at first, so a save that
    // ignored the clicks would fail the checks below.
    for (const Step& step : {Step {IDC_CONN_MODBUS_RTU, true, "-R"}, Step {IDC_CONN_MODBUS_ASCII, true, "A-"},
                             Step {IDC_CONN_MODBUS_ASCII, false, "-R"}, Step {IDC_CONN_MODBUS_RTU, false, "A-"},
                             Step {IDC_CONN_MODBUS_RTU, true, "-R"}}) {
        Check(dlg, step.box, step.on);
        EXPECT_EQ(ticked(), step.after) << step.box << (step.on ? " ticked" : " cleared");
    }
    Click(dlg, IDOK);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pConnectionDlg == nullptr; }, 20000));
    auto ini = Ini();
    EXPECT_EQ(ini["NET SETUP/AsciiModbus"], "0");
    EXPECT_EQ(ini["NET SETUP/RTUModbus"], "1");
    EXPECT_FALSE(m_frame->m_bAsciiModbus);
}

// A Modbus connection made after a native one: the serial number filed as
// the connected instrument's is the one the Modbus instrument reports, not
// the native meter's still shown in the (disabled) serial field.
class ModbusAfterANativeMeter : public ConnectionDialog {
protected:
    void BeforeStart() override
    {
        ConnectionDialog::BeforeStart();
        korvane::test::SimOptions options;
        options.serial = "PXXI12345"; // a KDX 520
        options.release = "1.00";
        options.modbus = "rtu";
        // This model and serial number differ from the native meter's below, so each stored value
        // shows which of the two it came from.
        m_sim = korvane::test::SimProcess::StartPty(options, 2, &m_whyNot);
        // What the native KDX 9300 on COM1 left.
        WriteProfileString("GENERAL", "LastInstrument", "WXAH00123");
        WriteProfileInt("SERIAL NUMBERS", "Count", 1);
        WriteProfileString("SERIAL NUMBERS", "Config0", "WXAH00123,0,1,5,0");
        WriteProfileString("SERIAL NUMBERS", "CurrentInstr", "WXAH00123");
        WriteProfileString("COM", "Serial Number", "WXAH00123");
        WriteProfileString("NET SETUP", "Serial Number", "WXAH00123");
        WriteProfileInt("NET SETUP", "Modbus", 0);
    }
    void TearDown() override
    {
        // The simulator's log is printed only for a failed test, and before the base class takes
        // the program down.
        if (HasFailure() && m_sim)
            m_sim->Dump();
        ConnectionDialog::TearDown();
    }
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

TEST_F(ModbusAfterANativeMeter, StoresTheSerialTheModbusInstrumentReports)
{
    ASSERT_NE(m_sim, nullptr) << m_whyNot;
    CConnectionDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(FindControl<wxComboBox>(dlg, IDC_CONN_SERIAL)->GetValue(), "WXAH00123");
    // The address goes in before Modbus is ticked, so that the tick finds a valid one and OK stays
    // enabled.
    Type(dlg, IDC_CONN_LOGIC, "01");
    Check(dlg, IDC_CONN_MODBUS, true);
    Check(dlg, IDC_CONN_MODBUS_RTU, true);
    auto* ports = FindControl<wxChoice>(dlg, IDC_CONN_PORT);
    ASSERT_NE(ports, nullptr);
    for (unsigned i = 0; i < ports->GetCount(); ++i)
        if (ports->GetString(i).StartsWith("COM2")) {
            // Selecting an entry from code sends no event either, so the choice event follows by
            // hand with the index in it.
            ports->SetSelection(static_cast<int>(i));
            wxCommandEvent event(wxEVT_CHOICE, IDC_CONN_PORT);
            event.SetEventObject(ports);
            event.SetInt(static_cast<int>(i));
            ports->ProcessWindowEvent(event);
        }
    FindControl<wxRadioButton>(dlg, IDC_CONN_BAUD_FIRST + 5)->SetValue(true);
    FindControl<wxRadioButton>(dlg, IDC_CONN_PARITY_FIRST)->SetValue(true);
    ASSERT_TRUE(Enabled(dlg, IDOK));
    Click(dlg, IDOK);
    m_frame->GetLinkTimer().StartTicks();
    // The serial number alone is not enough: the settings are read only when the instrument also
    // counts as connected and the identity read has finished.
    EXPECT_TRUE(PumpUntil([&] {
        return g_pInstrument->m_strSerialNumber == "PXXI12345" && g_pInstrument->m_bConnected && !g_bIdentityReadChain;
    }, 60000)) << "no identification over Modbus: '" << g_pInstrument->m_strSerialNumber.str() << "'";
    m_frame->GetLinkTimer().Stop();
    auto ini = Ini();
    // The fixture stored the native meter's number under these four keys, so each of them must
    // have been overwritten.
    for (const char* key : {"GENERAL/LastInstrument", "SERIAL NUMBERS/CurrentInstr", "COM/Serial Number",
                            "NET SETUP/Serial Number"})
        EXPECT_EQ(ini[key], "PXXI12345") << key;
    // The native meter's line of the list is left as it was.
    EXPECT_EQ(ini["SERIAL NUMBERS/Config0"], "WXAH00123,0,1,5,0");
    // The Modbus connection adds no line of its own to the list.
    EXPECT_EQ(ini["SERIAL NUMBERS/Count"], "1");
}

} // namespace
