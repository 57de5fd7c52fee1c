// The progress window the converters of downloaded files reach through the
// main frame: it replaces the open progress window, names the conversion,
// hides its stop button while the converter runs and shows it again after.
#include <gtest/gtest.h>

#include <cstdio>

#include "AppWindowFixture.h"
#include "platform/ui/ProgressDlg.h"
#include "download/ConvertInterval.h"
#include "platform/LangStrings.h"

namespace {

using ConversionProgressWindow = korvane::test::AppWindowTest;

// Checks the conversion progress window twice: by calling the frame's open, set and end methods
// directly, and by running a real converter on a generated file. The frame keeps the current
// window in m_pProgressDlg and changes it when a conversion opens its own, so the tests read the
// pointer again after each opening. StopShown() counts a missing button as hidden.
bool StopShown(CProgressDlg* dlg)
{
    wxWindow* stop = dlg->FindWindow(IDC_STOP);
    return stop && stop->IsShown();
}

TEST_F(ConversionProgressWindow, ReplacesTheOpenWindowAndHidesStopWhileConverting)
{
    // Plays the progress window of a download that is already running. After the conversion opens
    // its own, this pointer is only compared and no longer used.
    auto* job = new CProgressDlg;
    m_frame->m_pProgressDlg = job;
    ASSERT_TRUE(job->Create(IDD_PROGRESS, m_frame));
    job->Show();
    ASSERT_TRUE(PumpPosted());

    m_frame->OpenConversionProgress(0);
    CProgressDlg* dlg = m_frame->m_pProgressDlg;
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(dlg, job);
    EXPECT_EQ(dlg->GetParent(), m_frame);
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE1), "");
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE2), wxString::FromUTF8(LoadLangString(61529).c_str()));
    // Without this, a missing language string would let the comparison above pass with two empty
    // texts.
    EXPECT_FALSE(LoadLangString(61529).IsEmpty());
    EXPECT_EQ(dlg->GetControlText(IDC_PROGRESS_LINE3), "");
    EXPECT_FALSE(StopShown(dlg));
    EXPECT_FALSE(m_frame->IsEnabled());

    m_frame->SetConversionProgress(40);
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 40);
    m_frame->EndConversionProgress();
    EXPECT_TRUE(StopShown(dlg));
    // The window stays for the download chain to close.
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(m_frame->m_pProgressDlg, dlg);
    dlg->Close();
    // Closing the window is what enables the main frame again.
    EXPECT_TRUE(PumpUntil([this] { return m_frame->IsEnabled(); }, 20000));
}

TEST_F(ConversionProgressWindow, AConverterRunsUnderTheCommandPanel)
{
    auto* panel = new CCommandPanel;
    ASSERT_TRUE(panel->Create(m_frame));
    m_frame->m_pCommandPanel = panel;
    panel->Show();
    m_frame->OpenConversionProgress(2);
    ASSERT_NE(m_frame->m_pProgressDlg, nullptr);
    // With a command panel open, the panel is the parent and not the frame.
    EXPECT_EQ(m_frame->m_pProgressDlg->GetParent(), panel);
    m_frame->m_pProgressDlg->Close();
    EXPECT_TRUE(PumpPosted());

    // A whole conversion with the program's own window.
    const std::string dir = korvane::test::MakeTempDir("conv");
    std::string raw = "R81_0000E10,1,01\r\nB0K0" + std::string(114, 'h') + "2.2.";
    // 500 records of 16 characters each, 8000 in all.
    for (int i = 0; i < 500; ++i)
        raw += "0703150A1E00" + std::string("04D2");
    raw += "\r\n";
    korvane::test::WriteFileBytes(dir + "/raw.dat", raw);
    std::FILE* out = std::fopen((dir + "/out.txt").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // The window opened above is closed by now, so the converter has to open a new one itself.
    EXPECT_EQ(ConvertDisplayRecords(CString(dir + "/raw.dat"), out, "ENR"), ConvertResult::Done);
    std::fclose(out);
    CProgressDlg* dlg = m_frame->m_pProgressDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->m_wndPercentBar->GetPos(), 100);
    EXPECT_TRUE(StopShown(dlg));
    dlg->Close();
    EXPECT_TRUE(PumpPosted());
}

} // namespace
