// The data-type dialog of the KDX 520 / 526 families on the real main
// window: memory use from the memory-list answer, the radios by model, and
// OK starting the memory download of the chosen kind.
#include <gtest/gtest.h>

#include <wx/radiobut.h>

#include "AppWindowFixture.h"
#include "instrument/Identity.h"
#include "link/LinkGlobals.h"
#include "memory/ui/RamDataTypeDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"

namespace {

class RamDataTypeWindow : public korvane::test::AppWindowTest {
protected:
    CRamDataTypeDlg* Open(const char* serial, const char* release, const char* counters)
    {
        g_pInstrument->m_strSerialNumber = serial;
        g_pInstrument->m_strRelease = release;
        g_pInstrument->m_strModel = ModelNameFromIdCode(serial);
        m_frame->m_strDownloadItems = counters;
        auto* dlg = new CRamDataTypeDlg;
        EXPECT_TRUE(dlg->Create(m_frame));
        dlg->Show();
        EXPECT_TRUE(PumpPosted());
        return dlg;
    }
};

TEST_F(RamDataTypeWindow, ShowsTheMemoryUseAndStartsTheChosenDownload)
{
    // B = 0400, A = 010000, C = 0800, D = 1000 on a KDX 526 with 'L' at index 3.
    CRamDataTypeDlg* dlg = Open("RXXL12345", "2.00", "0400" "010000" "0800" "1000");
    EXPECT_EQ(dlg->GetControlText(IDC_MEMORY_USED), "3.39%");
    EXPECT_TRUE(FindControlWindow(dlg, IDC_KIND_EVL)->IsEnabled());
    EXPECT_TRUE(FindControlWindow(dlg, IDC_KIND_WFC)->IsEnabled());
    EXPECT_TRUE(FindControl<wxRadioButton>(dlg, IDC_KIND_MAM)->GetValue());
    EXPECT_FALSE(m_frame->IsEnabled());
    Screenshot("ram-data-type.png");

    Click(dlg, IDOK);
    EXPECT_EQ(m_frame->m_strDownloadNames, ",01");
    EXPECT_EQ(m_frame->m_strDownloadItems, "\x01");
    EXPECT_EQ(m_frame->m_strDownloadKinds, ",Mam");
    EXPECT_TRUE(g_bMemoryDownloadActive);
    EXPECT_EQ(m_frame->m_nResumeCommand, CMD_R80_7);
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    m_frame->m_pProgressDlg->Close();
    EXPECT_TRUE(PumpUntil([this] { return m_frame->IsEnabled(); }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
}

TEST_F(RamDataTypeWindow, OlderReleasesCountEveryAreaAgainstTheSmallMemory)
{
    // A = 30384, B = 1024, C = 2048 of 121568; D (events) is no area of a KDX 520 below 2.00.
    CRamDataTypeDlg* dlg = Open("PXXI12345", "1.50", "0400" "0076B0" "0800" "1000");
    EXPECT_EQ(dlg->GetControlText(IDC_MEMORY_USED), "27.52%");
    EXPECT_FALSE(FindControlWindow(dlg, IDC_KIND_EVL)->IsEnabled());
    EXPECT_FALSE(FindControlWindow(dlg, IDC_KIND_WFC)->IsEnabled());
    Click(dlg, IDCANCEL);
    EXPECT_TRUE(PumpUntil([this] { return m_frame->IsEnabled(); }, 20000));
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_FALSE(g_bMemoryDownloadActive);
}

} // namespace
