/*
 * Shows one wiring picture in a bordered child window of a modeless dialog. The dialog copies its
 * picture number and set flag into the child after creating it. On every paint the child turns the
 * two into a bitmap id, loads that bitmap from the language pack and stretches it over its client
 * area. The same number picks the title text from a comma list.
 */
#include "instrument/ui/BmpViewDlg.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "platform/LangStrings.h"
#include "platform/ui/LanguagePack.h"
#include "state/Instrument.h"

namespace {

// Every picture is drawn from this part of its bitmap.
constexpr int kSourceWidth = 128;
constexpr int kSourceHeight = 112;

// Comma field n of a list (field 0 is the text before the first comma).
CString CommaField(const CString& list, int n)
{
    // Each pass moves start just behind the next comma: "a,b,c" with n = 1 ends at 2 and yields
    // "b". A list with too few commas yields an empty string.
    int start = 0;
    for (int i = 0; i < n; ++i) {
        start = list.Find(',', start);
        if (start < 0)
            return CString();
        ++start;
    }
    int end = list.Find(',', start);
    return end < 0 ? list.Mid(start) : list.Mid(start, end - start);
}

} // namespace

int WiringPictureId(int picture, BOOL alternate)
{
    // Pictures 8 and 9 look the same in both sets and must be caught before the sum, which would
    // give 110 and 111 in the normal set. Picture 3 becomes 105, or 114 in the alternate set.
    if (picture == 8)
        return 119;
    if (picture == 9)
        return 110;
    return (alternate ? 111 : 102) + picture;
}

bool CBmpViewWnd::Create(wxWindow* parent, const wxRect& rect, int id)
{
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_SIMPLE))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBmpViewWnd::OnPaint, this);
    return true;
}

void CBmpViewWnd::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    CLanguagePack* pack = GetLanguagePack();
    wxBitmap bitmap = pack ? pack->LoadBitmap(GetPictureId()) : wxBitmap();
    if (!bitmap.IsOk())
        return;
    wxMemoryDC memory(bitmap);
    dc.StretchBlit(0, 0, client.x, client.y, &memory, 0, 0, kSourceWidth, kSourceHeight);
}

CBmpViewDlg::CBmpViewDlg(int nPicture, BOOL bAlternate, wxWindow*)
    : m_bAlternate(bAlternate), m_nPicture(nPicture)
{
}

bool CBmpViewDlg::Create(UINT nIDTemplate, wxWindow* pParent)
{
    if (!CreateFromTemplate(static_cast<int>(nIDTemplate), pParent))
        return false;
    // The picture's place in the dialog, as the template leaves it free.
    m_wndBmp = new CBmpViewWnd;
    if (!m_wndBmp->Create(this, wxRect(wxPoint(12, 11), wxPoint(230, 234)), IDC_BMP_VIEW_WND)) {
        delete m_wndBmp;
        m_wndBmp = nullptr;
        return false;
    }
    m_wndBmp->m_bAlternate = m_bAlternate;
    m_wndBmp->m_nPicture = m_nPicture;
    m_wndBmp->Show();
    DisableParentWindow(this);
    return true;
}

bool CBmpViewDlg::OnInitDialog()
{
    CenterOnParentWindow(this);
    DisableParentWindow(this);
    CInstrument& inst = *g_pInstrument;
    const CString list = LoadLangString(inst.IsKdx7300OrKdx7140S() || inst.IsKdx9300() ? 105 : 96);
    // Picture 0 takes field 1, since field 0 is skipped.
    SetTitle(LoadLangStringW(60104) + " = " + FromLatin1(CommaField(list, m_nPicture + 1)));
    return true;
}
