// The programming dialog's buttons open the program's own sub-dialogs:
// the picture and phase windows modeless, the value dialogs modal, their
// values taken back only on OK.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "AppWindowFixture.h"
#include "instrument/ui/BmpViewDlg.h"
#include "instrument/ui/PhaseAssignDlg.h"
#include "instrument/ui/ValueEntryDlgs.h"
#include "platform/ui/LanguagePack.h"
#include "setup/ui/ProgrInstrDlg.h"

namespace {

// Opens the programming dialog for a made-up connected instrument and checks how its sub-dialogs
// open, close and return values. OpenFor fills the instrument's state before the dialog opens. The
// picture and phase windows leave the test running, so it closes them and pumps events until they
// are gone; the value dialog holds its call until closed, so the input is queued beforehand.
class ProgrammingSubDialogs : public korvane::test::AppWindowTest {
protected:
    CProgrInstrDlg* OpenFor(const char* model)
    {
        g_pInstrument->m_bConnected = 1;
        g_pInstrument->m_strSerialNumber = "A00A00001";
        g_pInstrument->m_strModel = model;
        g_pInstrument->m_strRelease = "2.00";
        m_frame->OpenProgrammingDialog();
        return m_frame->m_pProgrInstrDlg;
    }
};

} // namespace

TEST_F(ProgrammingSubDialogs, PictureAndPhaseWindowsOpenOverTheDialog)
{
    CProgrInstrDlg* dlg = OpenFor("KDX 7110");
    ASSERT_NE(dlg, nullptr);
    dlg->m_nWiringModeIndex = 6;
    dlg->OnShowWiringPicture();
    CBmpViewDlg* picture = FindShown<CBmpViewDlg>();
    ASSERT_NE(picture, nullptr);
    // Wiring index 6 gives picture 7, one higher.
    EXPECT_EQ(picture->m_nPicture, 7);
    EXPECT_EQ(picture->GetParent(), dlg);
    EXPECT_FALSE(dlg->IsEnabled());
    CloseBox(picture);
    EXPECT_TRUE(PumpUntil([&] { return FindShown<CBmpViewDlg>() == nullptr; }, 20000));
    EXPECT_TRUE(dlg->IsEnabled());

    dlg->OnPhaseAssign();
    CPhaseAssignDlg* phases = FindShown<CPhaseAssignDlg>();
    ASSERT_NE(phases, nullptr);
    EXPECT_EQ(phases->GetParent(), dlg);
    CloseBox(phases);
    EXPECT_TRUE(PumpUntil([&] { return FindShown<CPhaseAssignDlg>() == nullptr; }, 20000));
}

TEST_F(ProgrammingSubDialogs, ValueDialogHandsItsValueBackOnlyOnOk)
{
    CProgrInstrDlg* dlg = OpenFor("KDX 7110");
    ASSERT_NE(dlg, nullptr);
    dlg->m_nWiringModeIndex = 1;
    dlg->m_strRange = "100";
    struct Case {
        int button;
        const char* typed;
        const char* kept;
    } cases[] = {{IDCANCEL, "555", "100"}, {IDOK, "250", "250"}};
    // Cancel comes first and leaves 100 in place, so the OK round also opens with 100, which the
    // check of the edit field expects in both.
    for (const Case& c : cases) {
        bool seen = false;
        // Queued before the modal call, this runs inside that dialog's own event loop, while seen
        // and c are still alive. If the dialog is not found, seen stays false.
        wxTheApp->CallAfter([&] {
            CSingleValueDlg* value = FindShown<CSingleValueDlg>();
            if (!value)
                return;
            seen = value->GetControlText(IDC_VALUE_EDIT1) == "100";
            if (auto* edit = dynamic_cast<wxTextCtrl*>(FindControlWindow(value, IDC_VALUE_EDIT1)))
                edit->SetValue(c.typed);
            Click(value, c.button);
        });
        dlg->OnCurrentInputValue();
        EXPECT_TRUE(seen) << c.typed;
        EXPECT_EQ(dlg->m_strRange.str(), c.kept);
    }
}
