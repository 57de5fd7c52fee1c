#pragma once
// The progress window of every long operation (template 1546): three text
// lines, a percentage bar, a four-frame animation and a stop button. Its
// parent is disabled while it is open. Whoever ends the operation calls
// Close(); the window's end always cancels what is left of the queued job.
//
// Callers: allocate with new, store the pointer in the main frame's
// m_pProgressDlg at once, set the lines, Create(1546, parent), Show().
#include <wx/window.h>

#include "platform/ui/PackDialog.h"

constexpr int IDD_PROGRESS = 1546;
constexpr int IDC_PROGRESS_LINE1 = 1079;
constexpr int IDC_PROGRESS_LINE2 = 1078;
constexpr int IDC_PROGRESS_LINE3 = 1080;
constexpr int IDC_ANIMATION = 1179;
constexpr int IDC_STOP = 1198;
constexpr int IDC_PERCENT_BAR = 101;
// First of the four animation icons (205 to 208).
constexpr int IDI_ANIMATION_FIRST = 205;

// The bar's drawing: a raised edge, a sunken well, a blue fill and the
// value in bold, black below 50 and light grey from 50 on.
class wxDC;
void PaintPercentBar(wxDC& dc, const wxSize& size, int percent);

class CPercentBar : public wxWindow {
public:
    CPercentBar() = default;
    bool Create(wxWindow* parent, int id);
    // Stores the value and repaints the whole bar; an equal value does nothing.
    void SetPos(int percent);
    int GetPos() const { return m_nPercent; }

private:
    void OnPaint(wxPaintEvent& event);
    int m_nPercent = 0;
};

class CProgressDlg : public CPackDialog {
public:
    CProgressDlg();
    ~CProgressDlg() override;

    // FALSE when the template is missing. Then the dialog also drops out of
    // the main frame and ends the job, as its closing would, and deletes
    // itself later: the caller's pointer stays valid until it returns to the
    // event loop, but the window never appears.
    BOOL Create(UINT nIDTemplate, wxWindow* pParent);
    bool Show(bool show = true) override;

    // Moves the bar and repaints what is waiting to be painted, without
    // letting input or timers in.
    void SetProgress(int percent);
    void StepAnimation();
    // Re-enables the parent and takes the window down; do not touch the
    // object afterwards.
    void Close();
    // Puts the three line members on their controls (after changing them).
    void UpdateTexts();

    int m_nAnimFrame = 0;
    CString m_strLine1;
    CString m_strLine2;
    CString m_strLine3;
    CPercentBar* m_wndPercentBar = nullptr;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    void PostNcDestroy() override;

private:
    void OnStop(wxCommandEvent& event);
};

// Repaints every window of the program that waits for it; nothing else runs.
void RepaintPendingWindows();
