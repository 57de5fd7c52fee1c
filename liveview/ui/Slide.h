#pragma once
#include <wx/docview.h>
#include <wx/wx.h>

// The live readings view. Its pages come with the live view itself; until
// then it shows an empty panel in the maximised child window.
class CSlide : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override;
    bool OnClose(bool deleteWindow) override;

    // Redraws with the current scale; nothing while no instrument answers.
    void RecalcScale(bool rescale);

    wxDECLARE_DYNAMIC_CLASS(CSlide);

private:
    wxWindow* m_pCanvas = nullptr;
};
