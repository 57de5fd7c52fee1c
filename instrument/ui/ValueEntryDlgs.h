#pragma once
// Small modal dialogs in which the instrument programming dialog asks for
// one value of a setup field. The caller fills the members, runs DoModal and
// on IDOK takes the members back; none of them knows what the field means.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_SINGLE_VALUE = 103;
constexpr int IDD_SCALED_VALUE = 110;
constexpr int IDD_CALIBRATION_VALUE = 111;
constexpr int IDD_TWO_DIGIT_CODE = 285;

constexpr int IDC_VALUE_EDIT1 = 1109;
constexpr int IDC_VALUE_EDIT2 = 1110;
constexpr int IDC_VALUE_EDIT3 = 1111;
constexpr int IDC_VALUE_EDIT4 = 1112;
constexpr int IDC_VALUE_COMBO = 1293;
constexpr int IDC_VALUE_COMBO2 = 1294;
constexpr int IDC_VALUE_LABEL = 1078;
constexpr int IDC_VALUE_UNIT_LABEL = 1493;

// Items of a list text: comma fields 1 to 4 (field 0 is not used), up to
// the first missing or empty one.
std::vector<CString> ValueListItems(const CString& listText);

// A value with a choice from a short list (template 103). The type comes
// from the parent's combo 1293: 1 voltage outputs, 2 current outputs,
// 3 flexible-probe ranges.
class CSingleValueDlg : public CPackDialog {
public:
    explicit CSingleValueDlg(wxWindow* parent);
    int DoModal() { return CPackDialog::DoModal(IDD_SINGLE_VALUE, m_pParentWnd); }

    CString m_strValue;
    int m_nChoice = 0;
    int m_nType = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int ComboId() const { return m_nType == 3 ? IDC_VALUE_COMBO2 : IDC_VALUE_COMBO; }
    wxWindow* m_pParentWnd;
};

// A three-part value with a unit prefix " ", "k" or "M" (template 110).
class CScaledValueDlg : public CPackDialog {
public:
    explicit CScaledValueDlg(wxWindow* parent) : m_pParentWnd(parent) {}
    int DoModal() { return CPackDialog::DoModal(IDD_SCALED_VALUE, m_pParentWnd); }

    CString m_strValue1;
    CString m_strValue2;
    CString m_strValue3;
    int m_nPrefix = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnValue3Change(wxCommandEvent& event);
    wxWindow* m_pParentWnd;
};

// A four-part calibration value with a prefix (" ", "k") and an
// inductive/capacitive sign ("L", "C") (template 111).
class CCalibrationValueDlg : public CPackDialog {
public:
    explicit CCalibrationValueDlg(wxWindow* parent) : m_pParentWnd(parent) {}
    int DoModal() { return CPackDialog::DoModal(IDD_CALIBRATION_VALUE, m_pParentWnd); }

    CString m_strValue1;
    CString m_strValue2;
    CString m_strValue3;
    CString m_strValue4;
    int m_nPrefix = 0;
    int m_nSign = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    wxWindow* m_pParentWnd;
};

// A two-digit code "00" to "10" chosen from the template's list (template 285).
class CTwoDigitCodeDlg : public CPackDialog {
public:
    explicit CTwoDigitCodeDlg(wxWindow* parent) : m_pParentWnd(parent) {}
    int DoModal() { return CPackDialog::DoModal(IDD_TWO_DIGIT_CODE, m_pParentWnd); }

    CString m_strCode;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    wxWindow* m_pParentWnd;
};
