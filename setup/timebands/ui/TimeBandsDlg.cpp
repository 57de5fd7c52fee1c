/*
 * Connects the time-band window's buttons to child dialogs, to section copies between the settings
 * and a template file, and to one queued send. Loading and saving run the same copy in opposite
 * directions, both under the conditions of g_pInstrument, and do nothing without an instrument or
 * a name. The send works on shared main-frame state in a fixed order: prepare the queue, build
 * every step, queue the commands, fill in texts and captions, then start the job behind a progress
 * window.
 */
#include "setup/timebands/ui/TimeBandsDlg.h"

#include <vector>

#include <wx/button.h>

#include "instrument/ui/TimeBandTemplateDlg.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/ProgressDlg.h"
#include "setup/timebands/TimeBands.h"
#include "setup/timebands/ui/TimeBandEditors.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

bool CTimeBandsDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    if (g_pInstrument && GetTimeBandConditions(*g_pInstrument).bHoliday)
        if (wxWindow* holidays = FindControlWindow(this, IDC_TB_HOLIDAYS))
            holidays->Enable();
    // Each handler captures its own copy of n, so it still knows its period after the loop. Period
    // 3, for example, is bound to id 1111 + 3 - 1 = 1113.
    for (int n = 1; n <= TIME_BAND_PERIODS; ++n)
        Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { OpenPeriodDialog(n); }, IDC_TB_PERIOD_FIRST + n - 1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHolidays(); }, IDC_TB_HOLIDAYS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoadTemplate(); }, IDC_TB_LOAD_TEMPLATE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveTemplate(); }, IDC_TB_SAVE_TEMPLATE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, IDC_TB_SEND);
    return true;
}

void CTimeBandsDlg::OpenPeriodDialog(int nPeriod)
{
    // Without an instrument the plain period layout is used.
    const BOOL monthMap = g_pInstrument && GetTimeBandConditions(*g_pInstrument).bMonthMap;
    auto* dlg = new CPeriodDlg(nPeriod);
    // A dialog that was never built has no window to destroy it later, so it is deleted here;
    // after success the pointer is left to the window.
    if (!dlg->Create(monthMap ? IDD_PERIOD_MONTH_MAP : IDD_PERIOD, this)) {
        delete dlg;
        return;
    }
    dlg->Show();
}

void CTimeBandsDlg::OnHolidays()
{
    auto* dlg = new CHolidaysDlg;
    if (!dlg->Create(this)) {
        delete dlg;
        return;
    }
    dlg->Show();
}

void CTimeBandsDlg::LoadTemplate(const CString& name, const CString& templateFile)
{
    if (name.IsEmpty() || !g_pInstrument)
        return;
    CopyTimeBandSections(TemplateSectionPrefix(name) + "Period ", TimeBandFile::Template(templateFile), "Period ",
        TimeBandFile::Settings(),
        GetTimeBandConditions(*g_pInstrument));
}

void CTimeBandsDlg::SaveTemplate(const CString& name, const CString& templateFile)
{
    if (name.IsEmpty() || !g_pInstrument)
        return;
    CopyTimeBandSections("Period ", TimeBandFile::Settings(), TemplateSectionPrefix(name) + "Period ",
        TimeBandFile::Template(templateFile),
        GetTimeBandConditions(*g_pInstrument));
}

void CTimeBandsDlg::OnLoadTemplate()
{
    CTimeBandTemplateDlg dlg(this);
    // Must be set before DoModal; saving leaves the flag at its default.
    dlg.m_bChooseOnly = TRUE;
    if (dlg.DoModal() == IDOK)
        LoadTemplate(dlg.m_strName, dlg.m_strFile);
}

void CTimeBandsDlg::OnSaveTemplate()
{
    CTimeBandTemplateDlg dlg(this);
    if (dlg.DoModal() == IDOK)
        SaveTemplate(dlg.m_strName, dlg.m_strFile);
}

void CTimeBandsDlg::OnSend()
{
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !g_pInstrument)
        return;
    frame->PrepareCommandQueue();
    std::vector<TimeBandStep> steps;
    CString error;
    // Steps are gathered in a local list first, so a failure part way leaves no command queued
    // from here.
    if (!BuildTimeBandSend(*g_pInstrument, frame->m_astrCommandText, &steps, &error)) {
        // Nothing of it goes out: a shifted field would program wrong bands.
        g_bQueuedJob = FALSE;
        frame->FillCommandTable();
        ShowMessageBoxText(error, LoadLangString(60199), this, 1);
        return;
    }
    std::vector<int> commands;
    for (const TimeBandStep& step : steps)
        commands.push_back(step.nCommand);
    if (!frame->SetQueuedCommands(commands))
        return;
    // Texts are indexed by command number but captions by queue position: if the first step has
    // command 57, its text goes to slot 57 and its caption to slot 0. Two steps with the same
    // command would share one text slot.
    for (size_t i = 0; i < steps.size(); ++i) {
        frame->m_astrCommandText[steps[i].nCommand] = steps[i].strText;
        frame->m_astrQueueCaption[i] = steps[i].strCaption;
    }
    // The progress window hangs on the parent, because this dialog is destroyed below and would
    // take its own children with it.
    wxWindow* parent = GetParent();
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60047);
    if (progress->Create(IDD_PROGRESS, parent)) {
        progress->Show();
        frame->StartQueuedJob();
    }
    // The progress window keeps the parent disabled until the job ends.
    Destroy();
}
