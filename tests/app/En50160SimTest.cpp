// The EN50160 recording pages in the running program, against the
// simulator: the setup read opens the page with the instrument's values and
// the page's send reaches the instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "link/LinkGlobals.h"
#include "memory/en50160/ui/MmavgSetupDlg.h"
#include "memory/en50160/ui/VdropSetupDlg.h"
#include "memory/en50160/ui/WcapSetupDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/MessageDlg.h"
#include "state/EngineCommand.h"
#include "support/SimHelper.h"
#include "support/LayoutCheck.h"

namespace {

class En50160WithSim : public korvane::test::AppWindowTest {
protected:
    // The program is started with a serial connection and a serial number that must match the
    // simulator's, because the expected request lines contain it.
    std::vector<std::string> CommandLine() const override
    {
        return {"-c", "ser", "com1,9600,n", "-s", "TXA000123"};
    }
    // Runs before the program starts, so that the simulator is already there when the port is
    // opened. If it cannot start, the reason is kept and each test reports it.
    void BeforeStart() override
    {
        korvane::test::SimOptions options;
        options.serial = "TXA000123";
        options.release = "2.15";
        options.extraArgs = {"--setup", SetupText()};
        std::string whyNot;
        m_sim = korvane::test::SimProcess::StartPty(options, 1, &whyNot);
        m_whyNot = whyNot;
    }
    // The setup read reports a voltage-drop and a min/max/average setup
    // (the capture setup shares the voltage-drop keys: an instrument runs
    // one of the two).
    virtual std::string SetupText() const
    {
        // Entries are separated by semicolons. W99 feeds the voltage-drop page and WF1 the
        // min/max/average page. The tests compare what the pages send back with these values.
        return "W80=9600,N,8;W99=1,0,057.50,010.00,010.00,05;WF1=00,258,01,0,0000,0,8000000";
    }
    bool Requested(const std::string& line) const
    {
        // The list is held in a local variable so that both ends of the search belong to the same
        // list. Only a whole line counts as a match.
        std::vector<std::string> requests = m_sim->Requests();
        return std::find(requests.begin(), requests.end(), line) != requests.end();
    }
    // Identification done; the instrument's recording functions as its
    // configuration reports them.
    bool Connect(const char* cpu2, const char* modes)
    {
        // No request goes out before the link timer runs. The R5F request is the sign that the
        // program has got as far as reading the setup.
        m_frame->GetLinkTimer().StartTicks();
        if (!PumpUntil([this] { return Requested("STXA000123 R5F"); }, 20000))
            return false;
        // Written after the wait, so these values replace whatever the identification has put into
        // the record by then.
        g_pInstrument->m_strCpu2Options = cpu2;
        g_pInstrument->m_strModeList = modes;
        // The voltage-drop page works out its volts from this value: 57.50 percent of 400 is the
        // 230.000 expected there.
        g_pInstrument->m_fFsv = 400.0f;
        g_pInstrument->m_nWiringMode = 0;
        return true;
    }
    // What the command panel's EN50160 button does: the request, the read
    // and its waiting window.
    void RequestPage(int index)
    {
        // Index 0 is the voltage-drop page, 1 min/max/average and 2 waveform capture. The flag
        // tells the setup answer which page to open.
        m_frame->m_abEn50160Read[index] = TRUE;
        m_frame->m_nCurrentOperation = CMD_R5F;
        const CString wait = LoadLangString(index == 0 ? 61495 : index == 1 ? 61496 : 62609);
        // The waiting text is split after its first full stop into two parts. Without a full stop
        // Find gives -1, so the first part is empty and the second holds the whole text.
        const int point = wait.Find('.');
        m_frame->OpenAlarmWnd(m_frame, wait.Left(point + 1), wait.Mid(point + 1));
    }
    std::string RequestLog() const
    {
        std::string log;
        for (const std::string& line : m_sim->Requests())
            log += line + "\n";
        return log;
    }
    // Has to be called before the click that opens the box, because that click does not return
    // while the box is open. It tries once, and does nothing if no modal box is up when it runs.
    void ConfirmNextBox()
    {
        wxTheApp->CallAfter([this] {
            // EndModal is allowed only for a dialog that is shown modally, hence the second test.
            if (CMessageDlg* box = m_frame->m_pMessageDlg)
                if (box->IsModal())
                    box->EndModal(IDOK);
        });
    }

    // Null when the simulator could not be started, which is why each test looks at it first.
    std::unique_ptr<korvane::test::SimProcess> m_sim;
    std::string m_whyNot;
};

} // namespace

TEST_F(En50160WithSim, VoltageDropPageOpensAfterTheSetupReadAndSendsTheSetup)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_TRUE(Connect("VDROP;", "1")) << "the program did not read the setup:\n" << RequestLog();
    RequestPage(0);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CVdropSetupDlg>() != nullptr; }, 10000)) << "no voltage-drop page";
    CVdropSetupDlg* page = FindShown<CVdropSetupDlg>();
    EXPECT_EQ(FindControl<wxTextCtrl>(page, IDC_VDROP_NOMINAL_VOLTS)->GetValue(), "230.000");
    EXPECT_EQ(page->GetParent(), static_cast<wxWindow*>(m_frame));
    // Setting a text control sends its change event, so the page recalculates the percentage: 276
    // / 230 = 1.20, which is 20 percent above nominal and is shown as "020".
    FindControl<wxTextCtrl>(page, IDC_VDROP_HIGH_VOLTS)->SetValue("276");
    EXPECT_EQ(FindControl<wxTextCtrl>(page, IDC_VDROP_HIGH)->GetValue(), "020");
    korvane::test::ExpectReadableLayout(page);
    Screenshot("en50160-vdrop.png");

    ConfirmNextBox();
    Click(page, IDOK);
    // Only the high threshold differs from the setup that was read, 020.00 in place of 010.00. The
    // two leading fields of the W99 that was read are not sent back.
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 W99=057.50,020.00,010.00,05"); }, 15000))
        << "the setup did not reach the instrument";
    EXPECT_TRUE(Requested("STXA000123 W96=00"));
    // The threshold is also kept in the program's profile, in the form the page shows.
    EXPECT_EQ(GetProfileString("VELMORO", "HThreshold Val", ""), "020");
}

TEST_F(En50160WithSim, MinMaxAveragePageSendsItsVariables)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_TRUE(Connect("MMAVG;", "1,2")) << "the program did not read the setup:\n" << RequestLog();
    RequestPage(1);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CMmavgSetupDlg>() != nullptr; }, 10000)) << "no min/max/average page";
    CMmavgSetupDlg* page = FindShown<CMmavgSetupDlg>();
    // The setup gives the time in hexadecimal: 258 is 2*256 + 5*16 + 8 = 600.
    EXPECT_EQ(FindControl<wxTextCtrl>(page, IDC_MMAVG_AVG_TIME)->GetValue(), "600");
    EXPECT_TRUE(FindControl<wxCheckBox>(page, MMAVG_FIRST_BOX)->GetValue()); // VA from the instrument
    // Setting a check box from code sends no event, so the page has to pick up this state when it
    // sends.
    FindControl<wxCheckBox>(page, MMAVG_FIRST_BOX + 25)->SetValue(true);    // and F
    korvane::test::ExpectReadableLayout(page);
    Screenshot("en50160-mmavg.png");

    ConfirmNextBox();
    Click(page, IDC_MMAVG_SEND);
    // The variables travel as a hexadecimal mask. The leading 8 for VA stays as it was read, and
    // ticking F changes the last digit from 0 to 7.
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 WA9=00,258,01,0,0000,0,8000007"); }, 15000))
        << "the setup did not reach the instrument";
    EXPECT_TRUE(Requested("STXA000123 W96=00"));
    // The recording mode goes out as well, 2 from this page and 3 from the waveform page.
    EXPECT_TRUE(Requested("STXA000123 WA8=2"));
}

class WcapWithSim : public En50160WithSim {
protected:
    // Replaces the whole setup, so this simulator reports a capture setup and no voltage-drop one.
    std::string SetupText() const override { return "W80=9600,N,8;WF2=3,00023000,01000,01000,02,005,2"; }
};

TEST_F(WcapWithSim, WaveformCapturePageSendsItsRegister)
{
    if (!m_sim)
        FAIL() << m_whyNot;
    ASSERT_TRUE(Connect("WCAPV;", "1,3")) << "the program did not read the setup:\n" << RequestLog();
    // Set before the page is requested, so that they are in the record when it opens.
    g_pInstrument->m_strWcasFirst = "621";
    g_pInstrument->m_strWcasSecond = "531";
    RequestPage(2);
    ASSERT_TRUE(PumpUntil([] { return FindShown<CWcapSetupDlg>() != nullptr; }, 10000)) << "no waveform-capture page";
    CWcapSetupDlg* page = FindShown<CWcapSetupDlg>();
    // The setup counts in hundredths, so 00023000 stands for 230.00.
    EXPECT_EQ(FindControl<wxTextCtrl>(page, IDC_WCAP_NOMINAL_TEXT)->GetValue(), "230.00");
    // 12 percent above 230.00 is 230 * 1.12 = 257.60. In the register the same 12 percent is sent
    // in hundredths as 01200.
    FindControl<wxTextCtrl>(page, IDC_WCAP_HIGH)->SetValue("12");
    EXPECT_EQ(FindControl<wxTextCtrl>(page, IDC_WCAP_HIGH_LEVEL)->GetValue(), "257.60");
    korvane::test::ExpectReadableLayout(page);
    Screenshot("en50160-wcap.png");

    ConfirmNextBox();
    Click(page, IDOK);
    // The register goes back with its other fields just as they were read.
    EXPECT_TRUE(PumpUntil([this] { return Requested("STXA000123 WF2=3,00023000,01200,01000,02,005,2"); }, 15000))
        << "the setup did not reach the instrument:\n" << RequestLog();
    EXPECT_TRUE(Requested("STXA000123 W96=00"));
    EXPECT_TRUE(Requested("STXA000123 WA8=3"));
}
