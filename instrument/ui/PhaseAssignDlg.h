#pragma once
// The instrument's phase map (setup register 0x83): which phase each of the
// twelve measuring positions belongs to, freely assigned (mode 1) or fixed
// to 1,2,3,1,2,3,... (mode 2). OK writes it through the command queue with a
// progress window (template 1552, modeless over the programming dialog).
#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_PHASE_ASSIGN = 1552;
constexpr int IDC_PHASE_FREE = 1394;
constexpr int IDC_PHASE_FIXED = 1395;
constexpr int IDC_PHASE_FIRST_BOX = 1401; // row r, phase column c: 1401 + 3 r + c
constexpr int PHASE_ROWS = 12;

class CPhaseAssignDlg : public CPackDialog {
public:
    // Takes the map and its mode from the instrument record.
    CPhaseAssignDlg();
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_PHASE_ASSIGN, parent); }

    // '1', '2' or '3' of row 1..12; '0' outside.
    char GetRowPhaseChar(int row) const;

    int m_nMode = 0; // 0 free assignment, 1 fixed
    BOOL m_abPhase[PHASE_ROWS][3] = {};

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    void UpdateData(bool fromControls);
    void ApplyFixedPattern();
    void OnFreeMode(wxCommandEvent& event);
    void OnFixedMode(wxCommandEvent& event);
    void OnPhaseCheck(wxCommandEvent& event);
    void SelectPhase(int row, int column);
    // Asks before the mode changes; FALSE when the user refused.
    BOOL ConfirmModeChange();
};
