#pragma once
// What the program knows about the connected instrument, fixed when the
// window opens (template 136, modeless over the main frame).
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_INSTRUMENT_INFO = 136;
constexpr int IDC_INFO_MODEL = 1080;
constexpr int IDC_INFO_IO = 1081;
constexpr int IDC_INFO_MEMORY = 1082;
constexpr int IDC_INFO_YEAR = 1083;
constexpr int IDC_INFO_RELEASE = 1084;
constexpr int IDC_INFO_SERIAL = 1085;
constexpr int IDC_INFO_ADDRESS = 1086;
constexpr int IDC_INFO_ICON = 1087;
constexpr int IDC_INFO_CONNECTION = 1088;
constexpr int IDC_INFO_MODES = 1089;
constexpr int IDC_INFO_HIDDEN = 161;
constexpr int IDC_INFO_HARMONICS = 1443;
constexpr int IDC_INFO_MODES_LABEL = 1492;

class CInstrumentInfoDlg : public CPackDialog {
public:
    // Takes every text from the instrument record; the connection text is
    // the main frame's ("COM<n>/<baud>" or the TCP address).
    explicit CInstrumentInfoDlg(const CString& connectionText = CString());
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_INSTRUMENT_INFO, parent); }

    CString m_strAddressText;
    CString m_strIoText;
    CString m_strMemoryText;
    CString m_strSerialText;
    CString m_strReleaseText;
    CString m_strModelText;
    CString m_strYearText;
    CString m_strHarmonicsText;
    CString m_strConnectionText;

protected:
    bool OnInitDialog() override;
    void OnOK() override { EnableParentAndDestroy(this); }
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    CString m_strFrameConnection;
};

// The highest harmonic order text of the instrument ("25", "31", " 50", ...).
CString HarmonicOrderText();
