#pragma once
// The memory-file dialog (template 276): the recording files of the
// instrument's memory with their marks, the summary fields and the file
// operations. Modeless; the main frame's m_pFlashMemoryDlg points at it
// while it is open.
#include <functional>

#include <wx/timer.h>
#include <wx/vlbox.h>

#include "platform/ui/PackDialog.h"
#include "memory/files/FlashMemoryModel.h"

class wxMenu;
class CFlashMemoryDlg;

// The file list (control 1029): a check bitmap and six columns per line,
// 16 pixels high; its own keys and clicks.
class CFListBox : public wxVListBox {
public:
    CFListBox(wxWindow* parent, CFlashMemoryDlg* owner);

    // The lines of the model, again.
    void Reload();
    // Left edge, in client pixels, of text column 1..6 of every line.
    int ColumnLeft(int column) const;
    // Mark area of a line: 4 <= x <= 16.
    static bool IsMarkArea(int x) { return x >= 4 && x <= 16; }

    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t) const override { return 16; }

    void OnKeyDown(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void SelectLine(int line);

    CFlashMemoryDlg* m_pOwner;
    wxBitmap m_bmpMarked;
    wxBitmap m_bmpUnmarked;
};

class CFlashMemoryDlg : public CPackDialog, public CFlashMemoryModel {
public:
    explicit CFlashMemoryDlg(BOOL panelMode);
    ~CFlashMemoryDlg() override;

    // Builds template 276 over the parent with the directory in
    // m_strDirectory, loads it and shows the window.
    bool Create(wxWindow* parent);
    // A new directory answer.
    void Reload(const CString& directory);

    CFListBox* GetFileList() { return m_pList; }
    wxTimer& GetRefreshTimer() { return m_timer; }
    // Closes like button 1447.
    void OnClose();
    // m_strRemainingTime from the records, shown.
    void ShowRemainingTime();

    // Tracks the mode menu; tests answer it (the chosen id, 0 dismissed).
    static std::function<int(wxMenu& menu, wxWindow* owner, const wxPoint& at)> s_trackMenu;
    // Replaces the opening of the recording-file setup dialog in new-file
    // mode (tests).
    static std::function<void(CFlashMemoryDlg* parent, const CString& title)> s_openNewFile;

    void SelectionChangedByUser();

protected:
    bool OnInitDialog() override;
    void OnOK() override { OnClose(); }
    void OnCancel() override { OnClose(); }
    void PostNcDestroy() override;

    void EnableItem(int id, bool enable) override;
    void ShowItem(int id, bool show) override;
    void SetItemText(int id, const CString& text) override;
    void ShowMembers() override;
    BOOL AskQuestion(const CString& text) override;
    void ShowLimitMessage(const CString& text) override;
    int ChooseFileMode() override;
    void StartJobWindow(const CString& line2) override;
    void OpenNewFileDialog(const CString& title) override;
    wxWindow* ModelWindow() override { return this; }

private:
    void OnButton(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    CFListBox* m_pList = nullptr;
    wxTimer m_timer;
};

// The memory-file list of the program: loads a directory answer into the
// open dialog or opens one over the command panel (the main window when
// none is open), then runs what waited for the directory.
void ShowFlashDirectory(const CString& directory, wxWindow* parent);
