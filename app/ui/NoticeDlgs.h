#pragma once
// Four small modeless notices whose closing acts on the link. Each is
// created on the heap by the code that starts the situation, is reached
// through its main-frame member while it exists, disables its parent while
// shown and clears that member when its window goes.
#include "platform/ui/PackDialog.h"

constexpr int IDD_CONNECT_WAIT = 261;
constexpr int IDD_DOWNLOAD_PROGRESS = 1547;
constexpr int IDD_ALARM_WARN = 124;
constexpr int IDD_LINK_LOST = 1560;
constexpr int IDD_LINK_LOST_TOP = 284;

constexpr int IDC_CONNECT_TEXT_A = 1192;
constexpr int IDC_CONNECT_TEXT_B = 1193;
constexpr int IDC_ALARM_LINE1 = 1079;
constexpr int IDC_ALARM_LINE2 = 1078;
constexpr int IDC_DOWNLOAD_AREA = 1196;
constexpr int IDC_DOWNLOAD_TEXT = 1197;
constexpr int IDC_DOWNLOAD_DATE = 1164;
constexpr int IDC_DOWNLOAD_TIME = 1165;
constexpr int IDC_DOWNLOAD_LEVEL = 1166;
constexpr int IDC_LINK_LOST_TEXT1 = 1078;
constexpr int IDC_LINK_LOST_TEXT2 = 1080;
constexpr int IDC_LINK_LOST_TOP = 1401;
constexpr int IDC_LINK_LOST_IGNORE = 1444;
// Icon of the download notice before its first animation step.
constexpr int IDI_DOWNLOAD_START = 189;

// The connecting notice (template 261): its OK gives up the attempt.
class CConnectWaitDlg : public CPackDialog {
public:
    ~CConnectWaitDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_CONNECT_WAIT, parent); }
    // Ends the search for link parameters and takes the notice down.
    void Close();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // Esc and the close box give up too: a hidden notice would leave its
    // parent disabled.
    void OnCancel() override { OnOK(); }
    void PostNcDestroy() override;
};

// The memory-download notice (template 1547): Abort (also Esc) stops the
// download chain.
class CDownloadProgressDlg : public CPackDialog {
public:
    CDownloadProgressDlg();
    ~CDownloadProgressDlg() override;
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_DOWNLOAD_PROGRESS, parent); }
    void StepAnimation();
    // The end of a download (or of the link) closes the notice: nothing was
    // aborted, so neither the abort flag nor the log's "Abort" line.
    void Close();

    int m_nAnimFrame = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override;
};

// The waiting window (template 124): its stop button ends the search; Esc
// and the close box only beep.
class CAlarmWarnDlg : public CPackDialog {
public:
    ~CAlarmWarnDlg() override;
    bool Create(UINT nIDTemplate, wxWindow* parent);
    void StepAnimation();
    // Ends the search for link parameters; the window goes unless one of the
    // main frame's keep flags holds it.
    void Close();
    void CloseUnlessKept();

    UINT m_nTemplateId = 0;
    int m_nAnimFrame = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    void OnStop(wxCommandEvent& event);
};

// The connection-lost notice (template 1560, or 284 when [General]
// "TopScreenDisconect" is 1): marks the instrument as not connected.
class CLinkLostDlg : public CPackDialog {
public:
    CLinkLostDlg();
    ~CLinkLostDlg() override;
    bool Create(wxWindow* parent);
    void Close();

    BOOL m_bTopScreen = FALSE;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // Esc and the close box acknowledge, as OK does.
    void OnCancel() override { OnOK(); }
    void PostNcDestroy() override;

private:
    void OnIgnore(wxCommandEvent& event);
    void OnTopScreenCheck(wxCommandEvent& event);
};

// Shows icon 205 + frame on control 1179 and steps the frame 0..3.
void StepAnimationIcon(wxWindow* dlg, int* pFrame);
