#pragma once
// The wiring picture that belongs to a choice of the programming dialog: a
// bitmap of the language pack stretched over a child window (template 274,
// modeless).
#include <wx/window.h>

#include "platform/Types.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_BMP_VIEW = 274;
constexpr int IDC_BMP_VIEW_WND = 300;

// Bitmap id of picture 0..9, normal or alternate set.
int WiringPictureId(int picture, BOOL alternate);

class CBmpViewWnd : public wxWindow {
public:
    bool Create(wxWindow* parent, const wxRect& rect, int id);
    int GetPictureId() const { return WiringPictureId(m_nPicture, m_bAlternate); }

    BOOL m_bAlternate = FALSE;
    int m_nPicture = 0;

private:
    void OnPaint(wxPaintEvent& event);
};

class CBmpViewDlg : public CPackDialog {
public:
    CBmpViewDlg(int nPicture, BOOL bAlternate, wxWindow* pParent);
    // The caller passes 274 and the programming dialog, then shows it.
    bool Create(UINT nIDTemplate, wxWindow* pParent);

    BOOL m_bAlternate;
    int m_nPicture;
    // A child window: the dialog deletes it with itself.
    CBmpViewWnd* m_wndBmp = nullptr;

protected:
    bool OnInitDialog() override;
    // Closing the window gives the programming dialog back.
    void OnOK() override { EnableParentAndDestroy(this); }
    void OnCancel() override { EnableParentAndDestroy(this); }
};
