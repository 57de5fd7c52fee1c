#pragma once
// What the min/max memory of an HVL 2400 records (templates 101 and 210):
// a grid of check buttons, one row per quantity and one column per value,
// the three-phase columns in phase-map mode 2, eight further flags and a
// time, kept in "RAM SETUP" ("MMMVar", "MMMI" ... "MMMIAV", their "_3PH"
// twins, "MMMTime").
#include "platform/ui/PackDialog.h"

constexpr int IDD_MINMAX_MEMORY = 101;
constexpr int IDD_MINMAX_MEMORY_3PH = 210;
constexpr int IDC_MMM_FLAG_FIRST = 1000;
constexpr int IDC_MMM_GRID_FIRST = 1295;
constexpr int IDC_MMM_3PH_FIRST = 1438;
constexpr int IDC_MMM_ROW_FIRST = 1469;
constexpr int IDC_MMM_TIME = 1109;

class CMinMaxMemoryDlg : public CPackDialog {
public:
    CMinMaxMemoryDlg();
    bool Create(int templateId, wxWindow* parent) { return CreateFromTemplate(templateId, parent); }

    const CString m_strSection = "RAM SETUP";
    CString m_strTime;

    void ToggleRow(int first, int first3Ph);
    void ToggleColumn(int first);
    void ToggleColumn3Ph(int first);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool IsChecked(int id) const;
    void Check(int id, bool on);
    // Flags "1"/"0" of count buttons from first, step apart.
    CString Flags(int first, int count) const;
};
