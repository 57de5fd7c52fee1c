#pragma once
// The start-up picture: "cover.bmp" of the program directory in a small
// topmost window centred on the main frame. A click or a key closes it; the
// application closes it on an idle pass once its time is over. When it goes,
// the connection dialog opens unless the command line named the link.
#include <functional>

#include <wx/bitmap.h>
#include <wx/frame.h>

#include "app/BmpReader.h"

class CCoverWnd : public wxFrame {
public:
    // Reads the picture at once; no window exists yet.
    CCoverWnd();
    ~CCoverWnd() override;

    // Creates the window (hidden) over the main frame. FALSE when the picture
    // was not loaded or the window cannot be made.
    BOOL Create();
    // Releases the pointer and takes the window down.
    void CloseCover();
    bool Destroy() override;

    bool ShouldPreventAppExit() const override { return false; }

    BOOL m_bBitmapLoaded = FALSE;
    // The file's picture block until the window is made; then decoded once
    // into m_picture, which every paint draws, and released.
    CBitmapBlock m_hBitmap;
    wxBitmap m_picture;
    wxSize m_sizeBitmap;

    // Shows the reader's messages; replaceable so tests can read them.
    static std::function<void(const wxString& text, const wxString& caption)> s_messageHook;

private:
    void LoadCover();
    BOOL ReadBitmapFile(const CString& path);
    void InitBitmapData();
    void FreeBitmap();
    void ShowMessage(const wxString& text);

    void OnPaint(wxPaintEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxWindow* m_pCanvas = nullptr;
};
