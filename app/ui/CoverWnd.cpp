/*
 * Reads the cover picture into memory at construction, turns it into a drawable bitmap in Create
 * and frees the file data. A child canvas fills the frame, paints the bitmap and holds the mouse
 * and the focus, so that a click or a key reaches it. Clicks, keys and the close event end in
 * CloseCover and Destroy, and the destructor then opens the connection dialog.
 */
#include "app/ui/CoverWnd.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "platform/ui/ModalRuns.h"

#include "app/ui/MainFrame.h"
#include "app/ui/ZenthaApp.h"
#include "instrument/FileUtils.h"
#include "platform/Paths.h"

std::function<void(const wxString&, const wxString&)> CCoverWnd::s_messageHook;

CCoverWnd::CCoverWnd()
{
    LoadCover();
}

CCoverWnd::~CCoverWnd()
{
    if (m_pCanvas && m_pCanvas->HasCapture())
        m_pCanvas->ReleaseMouse();
    // Destroy has usually done this already; it is repeated for a window that is deleted without
    // passing through Destroy.
    if (auto* app = dynamic_cast<CZenthaApp*>(wxTheApp))
        if (app->m_pCoverWnd == this)
            app->m_pCoverWnd = nullptr;
    FreeBitmap();
    // During shutdown the frame is missing, hidden or being deleted, and no dialog may open on it.
    CMainFrame* frame = GetMainWindow();
    if (frame && frame->IsShown() && !frame->IsBeingDeleted() && !frame->m_bSkipConnectionDialog)
        frame->ShowConnectionDialog();
}

void CCoverWnd::LoadCover()
{
    m_bBitmapLoaded = ReadBitmapFile(JoinPath(GetProgramDirectory(), "cover.bmp"));
}

BOOL CCoverWnd::ReadBitmapFile(const CString& path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return FALSE;
    {
        wxBusyCursor wait;
        LoadBmpFromFile(file, m_hBitmap);
        std::fclose(file);
        InitBitmapData();
    }
    // InitBitmapData empties a block it refuses, so this one test covers both a failed read and a
    // refused picture.
    if (m_hBitmap.IsEmpty()) {
        ShowMessage("Couldn't load DIB");
        return FALSE;
    }
    return TRUE;
}

void CCoverWnd::InitBitmapData()
{
    if (m_hBitmap.IsEmpty())
        return;
    switch (CheckBitmapBlock(m_hBitmap)) {
    case BITMAP_OK:
        m_sizeBitmap = wxSize(static_cast<int>(BitmapPixelWidth(m_hBitmap)),
                              static_cast<int>(BitmapPixelHeight(m_hBitmap)));
        break;
    case BITMAP_TOO_LARGE:
        FreeBitmap();
        ShowMessage("DIB is too large");
        break;
    default:
        // A block whose sizes do not fit is never read.
        FreeBitmap();
        break;
    }
}

void CCoverWnd::FreeBitmap()
{
    // Clearing alone would keep the memory reserved.
    m_hBitmap.bytes.clear();
    m_hBitmap.bytes.shrink_to_fit();
}

void CCoverWnd::ShowMessage(const wxString& text)
{
    wxString caption = wxTheApp ? wxTheApp->GetAppName() : wxString();
    if (s_messageHook)
        s_messageHook(text, caption);
    else
        RunMessageBox(text, caption, wxICON_INFORMATION);
}

BOOL CCoverWnd::Create()
{
    if (!m_bBitmapLoaded)
        return FALSE;
    // Decoded once: a large picture decoded on every paint would stall the
    // window each time it is uncovered.
    std::vector<BYTE> rgb;
    if (!m_hBitmap.IsEmpty() && DecodeBitmapPixels(m_hBitmap, rgb)) {
        // wxImage takes the buffer over and frees it with free().
        if (auto* data = static_cast<unsigned char*>(std::malloc(rgb.size()))) {
            std::copy(rgb.begin(), rgb.end(), data);
            m_picture = wxBitmap(wxImage(m_sizeBitmap.x, m_sizeBitmap.y, data));
        }
    }
    FreeBitmap();
    CMainFrame* frame = GetMainWindow();
    wxRect r = frame ? frame->GetScreenRect() : wxRect();
    const int cx = m_sizeBitmap.x;
    const int cy = m_sizeBitmap.y;
    // With the frame at x 100, 800 wide, and a cover 300 wide, the left edge is 100 + 400 - 150 =
    // 350.
    const int left = r.x + r.width / 2 - cx / 2;
    const int top = r.y + r.height / 2 - cy / 2;
    if (!wxFrame::Create(nullptr, wxID_ANY, wxString(), wxPoint(left, top), wxSize(cx, cy),
                         wxBORDER_SIMPLE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR))
        return FALSE;
    SetName("KorvaneCover");
    SetMinSize(wxSize(cx, cy));
    m_pCanvas = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxWANTS_CHARS | wxBORDER_NONE);
    m_pCanvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pCanvas->Bind(wxEVT_PAINT, &CCoverWnd::OnPaint, this);
    m_pCanvas->Bind(wxEVT_LEFT_DOWN, &CCoverWnd::OnMouseDown, this);
    m_pCanvas->Bind(wxEVT_RIGHT_DOWN, &CCoverWnd::OnMouseDown, this);
    m_pCanvas->Bind(wxEVT_KEY_DOWN, &CCoverWnd::OnKeyDown, this);
    m_pCanvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCoverWnd::OnCaptureLost, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseCover(); });
    return TRUE;
}

void CCoverWnd::CloseCover()
{
    Destroy();
}

bool CCoverWnd::Destroy()
{
    if (m_pCanvas && m_pCanvas->HasCapture())
        m_pCanvas->ReleaseMouse();
    // wxFrame::Destroy puts off the deletion until idle time, so the application's pointer is
    // cleared now and not in the destructor only.
    if (auto* app = dynamic_cast<CZenthaApp*>(wxTheApp))
        if (app->m_pCoverWnd == this)
            app->m_pCoverWnd = nullptr;
    return wxFrame::Destroy();
}

void CCoverWnd::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(m_pCanvas);
    if (m_picture.IsOk())
        dc.DrawBitmap(m_picture, 0, 0);
    // A window on its way out must not take the mouse again. The capture test matters because
    // wxWidgets stacks captures, and a second one from a repeated paint would need a second
    // release.
    if (!IsBeingDeleted()) {
        if (!m_pCanvas->HasCapture())
            m_pCanvas->CaptureMouse();
        m_pCanvas->SetFocus();
    }
}

void CCoverWnd::OnMouseDown(wxMouseEvent&)
{
    CloseCover();
}

void CCoverWnd::OnKeyDown(wxKeyEvent&)
{
    CloseCover();
}

// The handler is empty but needed: wxWidgets asserts when a window that captured the mouse does
// not handle the loss.
void CCoverWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {}
