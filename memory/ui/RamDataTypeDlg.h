#pragma once
// The choice of the recorded memory to download from a KDX 520 / 526
// family instrument (template 803): how full its memory is, one radio per
// kind; OK starts the memory download of that kind.
#include "platform/ui/PackDialog.h"

constexpr int IDD_RAM_DATA_TYPE = 803;
constexpr int IDC_KIND_MAM = 1054;
constexpr int IDC_KIND_ENR = 1052;
constexpr int IDC_KIND_EVL = 1401;
constexpr int IDC_KIND_WFC = 1402;
constexpr int IDC_MEMORY_USED = 1270;

class CRamDataTypeDlg : public CPackDialog {
public:
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_RAM_DATA_TYPE, parent); }

    CString m_strUsedText;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};
