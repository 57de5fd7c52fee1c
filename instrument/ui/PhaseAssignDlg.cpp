/*
 * Edits the phase of each measuring position and sends the result to the instrument. The flags in
 * m_abPhase are the working state: the constructor fills them from the stored map, and clicks go
 * through SelectPhase, which keeps one phase per row and rewrites the controls. OK reads the
 * controls back, asks if the mode differs from the stored one, queues the W83 command and starts
 * the job under a progress window. The stored mode is one higher than m_nMode.
 */
#include "instrument/ui/PhaseAssignDlg.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "platform/ui/MessageDlg.h"
#include "platform/ui/ProgressDlg.h"
#include "state/EngineCommand.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

// Row 2, column 1 is 1408. The ids run without a gap from 1401 to 1436, which the ranged Bind,
// OnPhaseCheck and the loop in OnFreeMode rely on.
int BoxId(int row, int column) { return IDC_PHASE_FIRST_BOX + 3 * row + column; }

} // namespace

CPhaseAssignDlg::CPhaseAssignDlg()
{
    const CInstrument& inst = *g_pInstrument;
    // Stored 1 becomes 0 and stored 2 becomes 1. Any other value opens as free assignment, and OK
    // then asks for confirmation because the modes cannot match.
    m_nMode = inst.m_nPhaseMapMode == 1 || inst.m_nPhaseMapMode == 2 ? inst.m_nPhaseMapMode - 1 : 0;
    // A map shorter than twelve positions shows phase 1 where it has none,
    // so every row has its one phase and OK always sends twelve digits.
    const CString& map = inst.m_strPhaseMap;
    for (int row = 0; row < PHASE_ROWS; ++row) {
        const char ch = map.GetAt(row);
        const int column = ch == '2' ? 1 : ch == '3' ? 2 : 0;
        for (int c = 0; c < 3; ++c)
            m_abPhase[row][c] = c == column;
    }
}

char CPhaseAssignDlg::GetRowPhaseChar(int row) const
{
    if (row < 1 || row > PHASE_ROWS)
        return '0';
    if (m_abPhase[row - 1][1])
        return '2';
    if (m_abPhase[row - 1][2])
        return '3';
    return '1';
}

void CPhaseAssignDlg::UpdateData(bool fromControls)
{
    auto* fixed = FindControl<wxRadioButton>(this, IDC_PHASE_FIXED);
    auto* free = FindControl<wxRadioButton>(this, IDC_PHASE_FREE);
    if (fromControls) {
        // Both buttons must exist for the mode to be read; otherwise m_nMode keeps its value.
        if (fixed && free)
            m_nMode = fixed->GetValue() ? 1 : 0;
    } else {
        if (free)
            free->SetValue(m_nMode == 0);
        if (fixed)
            fixed->SetValue(m_nMode == 1);
    }
    for (int row = 0; row < PHASE_ROWS; ++row)
        for (int c = 0; c < 3; ++c)
            if (auto* box = FindControl<wxCheckBox>(this, BoxId(row, c))) {
                if (fromControls)
                    m_abPhase[row][c] = box->GetValue();
                else
                    box->SetValue(m_abPhase[row][c] != FALSE);
            }
}

bool CPhaseAssignDlg::OnInitDialog()
{
    Bind(wxEVT_RADIOBUTTON, &CPhaseAssignDlg::OnFreeMode, this, IDC_PHASE_FREE);
    Bind(wxEVT_RADIOBUTTON, &CPhaseAssignDlg::OnFixedMode, this, IDC_PHASE_FIXED);
    Bind(wxEVT_CHECKBOX, &CPhaseAssignDlg::OnPhaseCheck, this, BoxId(0, 0), BoxId(PHASE_ROWS - 1, 2));
    UpdateData(false);
    CenterOnParentWindow(this);
    if (m_nMode == 1)
        ApplyFixedPattern();
    DisableParentWindow(this);
    return true;
}

void CPhaseAssignDlg::SelectPhase(int row, int column)
{
    if (!m_abPhase[row][column])
        for (int c = 0; c < 3; ++c)
            m_abPhase[row][c] = c == column;
    // Needed even when the flags did not change: a click on the ticked box clears it on screen,
    // and this puts the tick back. SetValue sends no event, so the handler is not entered again.
    UpdateData(false);
}

void CPhaseAssignDlg::ApplyFixedPattern()
{
    // Row 4 gets column 1, which is phase 2. This overwrites the map that was loaded or chosen
    // before.
    for (int row = 0; row < PHASE_ROWS; ++row)
        SelectPhase(row, row % 3);
    for (int row = 0; row < PHASE_ROWS; ++row)
        for (int c = 0; c < 3; ++c)
            if (wxWindow* box = FindControlWindow(this, BoxId(row, c)))
                box->Enable(c == row % 3);
}

void CPhaseAssignDlg::OnPhaseCheck(wxCommandEvent& event)
{
    // Id 1408 gives index 7, hence row 2 and column 1.
    const int index = event.GetId() - IDC_PHASE_FIRST_BOX;
    if (index < 0 || index >= 3 * PHASE_ROWS)
        return;
    SelectPhase(index / 3, index % 3);
}

void CPhaseAssignDlg::OnFixedMode(wxCommandEvent&)
{
    if (m_nMode == 1)
        return;
    // Must be set before the pattern is applied, since SelectPhase rewrites the radio buttons from
    // m_nMode and would switch back to free.
    m_nMode = 1;
    ApplyFixedPattern();
}

void CPhaseAssignDlg::OnFreeMode(wxCommandEvent&)
{
    if (m_nMode != 1)
        return;
    // The flags stay as they are, so free editing starts from the fixed pattern.
    m_nMode = 0;
    for (int id = BoxId(0, 0); id <= BoxId(PHASE_ROWS - 1, 2); ++id)
        if (wxWindow* box = FindControlWindow(this, id))
            box->Enable();
}

BOOL CPhaseAssignDlg::ConfirmModeChange()
{
    CMainFrameState* frame = GetMainFrame();
    // The answer travels through this frame flag. It stays 1 when the mode is unchanged and is
    // cleared before the question, so a dialog that leaves it untouched counts as a refusal.
    frame->m_bUserConfirmed = 1;
    if (m_nMode + 1 != g_pInstrument->m_nPhaseMapMode) {
        frame->m_bUserConfirmed = 0;
        MessageBeep();
        CMessageDlg dlg(this);
        dlg.m_nMode = 3;
        dlg.m_nIconKind = 2;
        dlg.m_strText = LoadLangString(60242);
        dlg.DoModal();
    }
    return frame->m_bUserConfirmed;
}

void CPhaseAssignDlg::OnOK()
{
    UpdateData(true);
    CMainFrameState* frame = GetMainFrame();
    if (!frame || !ConfirmModeChange())
        return;
    frame->PrepareCommandQueue();
    CString parameter;
    if (m_nMode == 1) {
        // The same pattern ApplyFixedPattern shows, followed by the instrument's mode number. Free
        // assignment with phase 1 everywhere would send "111111111111,1".
        parameter = "123123123123,2";
    } else {
        for (int row = 1; row <= PHASE_ROWS; ++row)
            parameter += GetRowPhaseChar(row);
        parameter += ",1";
    }
    frame->m_astrCommandText[CMD_W83] += parameter;
    if (!frame->SetQueuedCommands({CMD_W83}))
        return;
    // The progress window is attached to the programming dialog because this window destroys
    // itself below.
    wxWindow* parent = GetParent();
    auto* progress = new CProgressDlg;
    frame->m_pProgressDlg = progress;
    progress->m_strLine2 = LoadLangString(60150);
    if (progress->Create(IDD_PROGRESS, parent)) {
        progress->Show();
        frame->StartQueuedJob();
    }
    // The progress window keeps the programming dialog disabled until the
    // job ends.
    Destroy();
}
