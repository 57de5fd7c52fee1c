#pragma once
// The sampled variables of the RAM samples area ("SamVars" of "RAM SETUP"):
// a check list of the instrument's variables (template 1571, KDX 9200
// family and KDX 7110 family), or 35 fixed check buttons, one per sample
// number (template 1557, other models). OK makes the RAM setup dialog that
// opened them recalculate its durations.
#include "platform/ui/PackDialog.h"

constexpr int IDD_SAMPLE_VARS = 1571;
constexpr int IDD_SAMPLE_VARS2 = 1557;
constexpr int IDC_SAMPLE_VAR_LIST = 1060;
constexpr int IDC_SELECT_ALL = 1000;
constexpr int IDC_SAMPLE_VAR_FIRST = 1145;
constexpr int SAMPLE_VAR_COUNT = 35;

class CTestListBox;

class CSampleVarsDlg : public CPackDialog {
public:
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_SAMPLE_VARS, parent); }

    const CString m_strSection = "RAM SETUP";
    BOOL m_bSelectAll = FALSE;
    CTestListBox* m_listVariables = nullptr;
    // The variable code of each list item, as filled.
    std::vector<int> m_anItemCodes;

    void OnSelectAll();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void UpdateSelectAllCaption();
};

class CSampleVarsDlg2 : public CPackDialog {
public:
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_SAMPLE_VARS2, parent); }

    const CString m_strSection = "RAM SETUP";

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void UncheckAndDisable(int number);
};

// After a sub-dialog's OK: the RAM setup dialog (its parent) recalculates.
void RefreshRamSetupParent(wxWindow* dlg);
