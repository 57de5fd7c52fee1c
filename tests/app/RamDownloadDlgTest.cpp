// The RAM download dialog on the real main window: the memory status and
// its colours, the remembered data type, and OK starting the download with
// its title line, settings, first command and notice.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/radiobut.h>

#include "AppWindowFixture.h"
#include "app/ui/NoticeDlgs.h"
#include "instrument/Identity.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDownloadDlg.h"
#include "platform/LangStrings.h"
#include "platform/ui/MessageDlg.h"
#include "platform/Profile.h"
#include "state/EngineCommand.h"
#include "state/ReportedValues.h"
#include "support/LayoutCheck.h"

namespace {

// Drives the real frame and its download dialog without a simulator. Open puts an instrument
// identity into the global instrument record, points the download folder at a temporary one and
// has the frame open the dialog; the tests then read controls by id, click OK and look at the
// frame's fields, the global link state and the files on disk. A memory status has to be in the
// instrument record before Open for the dialog to come up with it. The command and download
// globals outlive a dialog, so tests that start a download reset them by hand.
class RamDownloadWindow : public korvane::test::AppWindowTest {
protected:
    void TearDown() override
    {
        // The chooser hook is static and a test may leave in it a lambda that refers to its own
        // locals, so it goes back before the window is torn down and before another test can call
        // it.
        CRamDownloadDlg::s_chooseFile = m_savedChooseFile;
        korvane::test::AppWindowTest::TearDown();
    }

    // remembered: this instrument's last data type, 0 for none.
    CRamDownloadDlg* Open(const char* serial, const char* release, int remembered = 0)
    {
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strRelease = release;
        g_pInstrument->m_strModel = ModelNameFromIdCode(serial);
        g_pInstrument->m_bConnected = 1;
        g_pInstrument->m_strRamSize = "128k";
        // Written after the serial and the connected flag are set, because the choice is stored
        // for the instrument current at that moment.
        if (remembered)
            WriteInstrumentInt("RAM", "Data Type", remembered);
        m_folder = korvane::test::MakeTempDir("dl");
        m_frame->m_strDownloadPath = m_frame->m_strDataPath = m_folder.c_str();
        m_frame->OpenRamDownloadDialog();
        // The dialog may appear only after further events have run. On a timeout this returns
        // null, which is why callers assert on the result before going on.
        EXPECT_TRUE(PumpUntil([this] { return m_frame->m_pRamDownloadDlg != nullptr; }, 20000));
        return m_frame->m_pRamDownloadDlg;
    }

    std::string m_folder;
    // Taken when the fixture is constructed, so it holds the hook as it was before the test body
    // could replace it.
    decltype(CRamDownloadDlg::s_chooseFile) m_savedChooseFile = CRamDownloadDlg::s_chooseFile;
};

TEST_F(RamDownloadWindow, TheMemoryStatusShowsLevelsAndDrawsTheLowOnesRed)
{
    // Four in-use flags at positions 0, 2, 4 and 6, then four levels starting at 8, 15, 22 and 29,
    // in the order energy, min/max, harmonics, samples. The length check guards the spacing, since
    // one blank lost in editing would shift the fields.
    g_pInstrument->m_strDataType = "1 1 1 0 009.5  010.0  010.1  000.0 ";
    ASSERT_EQ(g_pInstrument->m_strDataType.GetLength(), 35);
    CRamDownloadDlg* dlg = Open("WXXH12345", "2.00");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(g_nOneShotCommand, CMD_R94); // the status is read at once
    // 009.5 loses its first digit and is padded with blanks. The fourth area, with flag 0 and
    // level 000.0, shows dashes instead of a number.
    EXPECT_EQ(dlg->GetControlText(1441), " 09.5 ");
    EXPECT_EQ(dlg->GetControlText(1442), " 10.0 ");
    EXPECT_EQ(dlg->GetControlText(1443), " 10.1 ");
    EXPECT_EQ(dlg->GetControlText(1444), "---.-");
    EXPECT_EQ(dlg->GetControlText(1437), wxString::FromUTF8(LoadLangString(60157).c_str()));
    EXPECT_EQ(dlg->GetControlText(1440), wxString::FromUTF8(LoadLangString(60158).c_str()));
    // The limit is inclusive: 9.5 and 10.0 are red, 10.1 is black.
    EXPECT_EQ(FindControlWindow(dlg, 1441)->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(FindControlWindow(dlg, 1442)->GetForegroundColour(), wxColour(255, 0, 0));
    EXPECT_EQ(FindControlWindow(dlg, 1443)->GetForegroundColour(), wxColour(0, 0, 0));
    korvane::test::ExpectReadableLayout(dlg);
    Screenshot("ram-download.png");

    // One character short of 35, the status counts as not reported: state and level fall back to
    // their dashes, although the flags and the first levels are still readable in the string.
    g_pInstrument->m_strDataType = g_pInstrument->m_strDataType.Left(34);
    m_frame->ShowRamMemoryStatus(); // as the engine does after a status answer
    EXPECT_EQ(dlg->GetControlText(1437), "--");
    EXPECT_EQ(dlg->GetControlText(1441), "---.-");
    dlg->CancelOperation();
    EXPECT_TRUE(PumpUntil([&] { return m_frame->m_pRamDownloadDlg == nullptr; }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(RamDownloadWindow, ARememberedTypeWithoutItsAreaChecksNothing)
{
    // Type 2 is min/max. The remembered choice must not check a radio that this model has
    // disabled, nor put a name in the file field.
    CRamDownloadDlg* dlg = Open("PXXA12345", "2.00", 2); // KDX 500: no min/max area
    ASSERT_NE(dlg, nullptr);
    for (int id : {IDC_RAM_ENERGY, IDC_RAM_HARMONICS, IDC_RAM_MINMAX, IDC_RAM_SAMPLES})
        EXPECT_FALSE(FindControl<wxRadioButton>(dlg, id)->GetValue()) << id;
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_FILE_NAME), "");
    EXPECT_FALSE(FindControlWindow(dlg, IDC_RAM_MINMAX)->IsEnabled());
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

// The HVL 7100 reports no memory status: with no area remembered none is
// chosen, and the file name is the instrument's alone, without the point
// that comes with an area's kind.
TEST_F(RamDownloadWindow, BeforeAnAreaIsChosenTheFileNameIsTheInstrumentsAlone)
{
    CRamDownloadDlg* dlg = Open("DXXA12345", "2.00");
    ASSERT_NE(dlg, nullptr);
    for (int id : {IDC_RAM_ENERGY, IDC_RAM_HARMONICS, IDC_RAM_MINMAX, IDC_RAM_SAMPLES})
        EXPECT_FALSE(FindControl<wxRadioButton>(dlg, id)->GetValue()) << id;
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_FILE_NAME), "DXXA12345");
    auto* energy = FindControl<wxRadioButton>(dlg, IDC_RAM_ENERGY);
    ASSERT_TRUE(energy->IsEnabled());
    energy->SetValue(true);
    // SetValue changes the radio without sending an event, so the event a user's click would cause
    // is built here and handed to the control; the file name follows from its handler.
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, IDC_RAM_ENERGY);
    chosen.SetEventObject(energy);
    chosen.SetInt(1);
    energy->ProcessWindowEvent(chosen);
    EXPECT_EQ(dlg->GetControlText(IDC_RAM_FILE_NAME), "DXXA12345.FEN");
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

TEST_F(RamDownloadWindow, OkStartsTheEnergyDownloadIntoTheChosenFile)
{
    CRamDownloadDlg* dlg = Open("WXXH12345", "2.00", 1);
    ASSERT_NE(dlg, nullptr);
    const std::string chosen = m_folder + "/Chosen.Enr";
    // Takes the place of the file chooser: it fills in the path and returns TRUE, as when the user
    // accepts a file.
    CRamDownloadDlg::s_chooseFile = [&](wxWindow*, const CString&, int, CString* path) {
        *path = chosen.c_str();
        return TRUE;
    };
    Click(dlg, IDOK);
    EXPECT_EQ(m_frame->m_strDataPath, chosen.c_str()); // case kept
    EXPECT_EQ(m_frame->m_nResumeCommand, CMD_R52);
    EXPECT_TRUE(g_bMemoryDownloadActive);
    EXPECT_EQ(g_nNextCommand, CMD_R52);
    EXPECT_TRUE(m_frame->m_bTransferBusy);
    ASSERT_NE(m_frame->m_pDownloadProgressDlg, nullptr);
    EXPECT_EQ(korvane::test::ReadFileBytes(chosen), "Date\tTime\r\n"); // no titles below release 5.19
    std::string out;
    // The profile is read by Python, so the check covers the file on disk and not the program's
    // own reader. Setting optionxform to str keeps the case of the keys, and without interpolation
    // a percent sign is plain text.
    ASSERT_EQ(korvane::test::RunProgram({"python3", "-c",
        "import configparser,sys; c=configparser.ConfigParser(interpolation=None); c.optionxform=str; "
        "c.read(sys.argv[1]); print(c['RAM']['Data Type'], c['RAM']['File Name'])",
        korvane::test::ProfilePath()}, &out), 0);
    // The remembered name is the proposed one, not the Chosen.Enr picked in the chooser.
    EXPECT_EQ(out, "1 WXXH12345.FEN\n");
    // No instrument answers here to end the download, so its notice is closed and the flag cleared
    // by hand.
    m_frame->CloseDownloadProgressDlg();
    g_bMemoryDownloadActive = FALSE;
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

TEST_F(RamDownloadWindow, TheFirstCommandFollowsTheModelAndAnUnwritableFolderSendsNothing)
{
    struct Case {
        const char* serial;
        int command;
    };
    // Both cases ask for the energy area; just the serial, and with it the model, differs.
    for (const Case& c : {Case {"DXXA12345", CMD_R52}, Case {"PXXA12345", CMD_R51}}) {
        CRamDownloadDlg* dlg = Open(c.serial, "2.00", 1);
        ASSERT_NE(dlg, nullptr);
        Click(dlg, IDOK);
        EXPECT_EQ(m_frame->m_nResumeCommand, c.command) << c.serial;
        EXPECT_TRUE(g_bMemoryDownloadActive);
        m_frame->CloseDownloadProgressDlg();
        g_bMemoryDownloadActive = FALSE;
        // Cleared so that the next case cannot pass on the command left by this one, and so that
        // the zero expected after the failed start below means something.
        m_frame->m_nResumeCommand = 0;
        dlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
    }
    // A folder that cannot take the file: the message, nothing started.
    CRamDownloadDlg* dlg = Open("PXXA12345", "2.00", 1);
    // Set after Open, which would otherwise overwrite both paths with its temporary folder.
    m_frame->m_strDownloadPath = m_frame->m_strDataPath = "/nonexistent/folder";
    bool shown = false;
    // The message box holds up the click on OK until it is answered, so the answer is queued
    // beforehand and queues itself again until the box is on screen.
    std::function<void()> answer = [&] {
        if (auto* box = FindShown<CMessageDlg>()) {
            shown = box->GetControlText(IDC_MESSAGE_TEXT).Contains(wxString::FromUTF8(LoadLangString(60200).c_str()));
            Click(box, IDOK);
            return;
        }
        wxTheApp->CallAfter(answer);
    };
    wxTheApp->CallAfter(answer);
    Click(dlg, IDOK);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(g_bMemoryDownloadActive);
    EXPECT_EQ(m_frame->m_nResumeCommand, 0);
    EXPECT_EQ(m_frame->m_pDownloadProgressDlg, nullptr);
    dlg->CancelOperation();
    EXPECT_TRUE(PumpPosted());
}

} // namespace

// The area offered first is this instrument's own last choice, else the
// first area its memory status reports in use; another instrument's choice
// counts for nothing. With no area in use nothing is offered and Download
// waits for a choice.
TEST_F(RamDownloadWindow, TheOfferedAreaIsThisInstrumentsOwn)
{
    struct Case {
        const char* status;
        const char* rememberedBy; // serial whose last choice is stored, "" none
        int remembered;
        int offered; // radio, 0 for none
    };
    // The second row shows the order of the areas: with flags 0 1 1 0, min/max comes before
    // harmonics. Rows five and six differ just in the serial that stored type 2: the dialog's own
    // serial gets min/max, the other one falls back to energy.
    const Case cases[] = {
        {"1 1 1 0 009.5  010.0  010.1  000.0 ", "", 0, IDC_RAM_ENERGY},
        {"0 1 1 0 000.0  010.0  010.1  000.0 ", "", 0, IDC_RAM_MINMAX},
        {"0 0 1 0 000.0  000.0  010.1  000.0 ", "", 0, IDC_RAM_HARMONICS},
        {"0 0 0 0 000.0  000.0  000.0  000.0 ", "", 0, 0},
        {"1 1 1 0 009.5  010.0  010.1  000.0 ", "WXXH12345", 2, IDC_RAM_MINMAX},
        {"1 1 1 0 009.5  010.0  010.1  000.0 ", "WXXH99999", 2, IDC_RAM_ENERGY},
        {"0 0 0 0 000.0  000.0  000.0  000.0 ", "WXXH99999", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " remembered by '" + c.rememberedBy + "'");
        if (*c.rememberedBy) {
            // The choice is stored under this serial first; Open then switches to WXXH12345 and,
            // with no remembered argument, leaves the stored value alone.
            g_pInstrument->m_strSerialNumber = c.rememberedBy;
            g_pInstrument->m_bConnected = 1;
            WriteInstrumentInt("RAM", "Data Type", c.remembered);
        }
        g_pInstrument->m_strDataType = c.status;
        CRamDownloadDlg* dlg = Open("WXXH12345", "2.00");
        ASSERT_NE(dlg, nullptr);
        for (int id : {IDC_RAM_ENERGY, IDC_RAM_HARMONICS, IDC_RAM_MINMAX, IDC_RAM_SAMPLES})
            EXPECT_EQ(FindControl<wxRadioButton>(dlg, id)->GetValue(), id == c.offered) << id;
        // The state of the OK button may follow a little after the dialog opens, so it is waited
        // for and not read once.
        EXPECT_TRUE(PumpUntil([&] { return FindControlWindow(dlg, IDOK)->IsEnabled() == (c.offered != 0); }, 5000));
        if (!c.offered) {
            // Enter (or a stray click) without an area starts nothing.
            Click(dlg, IDOK);
            EXPECT_FALSE(g_bMemoryDownloadActive);
            EXPECT_EQ(m_frame->m_pDownloadProgressDlg, nullptr);
        }
        dlg->CancelOperation();
        EXPECT_TRUE(PumpPosted());
        // Empties the entry so that a choice stored for one row does not carry over into the next.
        WriteProfileString("RAM", "Data Type", "");
    }
}
