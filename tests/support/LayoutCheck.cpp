#include "support/LayoutCheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "support/Toolkit.h"

namespace korvane::test {
namespace {

bool IsContainer(wxWindow* w)
{
    return dynamic_cast<wxPanel*>(w) || dynamic_cast<wxNotebook*>(w) || dynamic_cast<wxStaticBox*>(w);
}

std::string Describe(wxWindow* w)
{
    std::ostringstream out;
    out << wxString(w->GetClassInfo()->GetClassName()).utf8_str() << " " << w->GetId();
    const wxString label = w->GetLabel();
    if (!label.empty())
        out << " \"" << label.utf8_str() << "\"";
    return out.str();
}

// A window of our own made of toolkit controls (a calendar with its month
// list and year field): its parts must fit inside it.
bool IsComposite(wxWindow* w)
{
    if (IsContainer(w) || w->IsTopLevel())
        return false;
    for (wxWindow* child : w->GetChildren())
        if (!child->IsTopLevel() && child->IsShownOnScreen())
            return true;
    return false;
}

// The visible controls below w, not looking into other top-level windows.
void Collect(wxWindow* w, std::vector<wxWindow*>& out)
{
    for (wxWindow* child : w->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShownOnScreen())
            continue;
        out.push_back(child);
        if (IsContainer(child) || IsComposite(child))
            Collect(child, out);
    }
}

// Whether a control shows its whole text: a label or a box title its text
// extent; a check box, radio button, button or list box what GTK asks for
// it (the mark, the arrow and the widest item included); an edit field its
// value with the frame around it.
bool TextFits(wxWindow* w, std::string* why)
{
    const bool asksGtk = dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
                         dynamic_cast<wxButton*>(w) || dynamic_cast<wxChoice*>(w) || dynamic_cast<wxComboBox*>(w);
    wxString text;
    if (auto* st = dynamic_cast<wxStaticText*>(w))
        text = st->GetLabelText();
    else if (auto* box = dynamic_cast<wxStaticBox*>(w))
        text = wxControl::RemoveMnemonics(box->GetLabel());
    else if (auto* edit = dynamic_cast<wxTextCtrl*>(w); edit && !edit->IsMultiLine())
        text = edit->GetValue();
    else if (!asksGtk)
        return true;
    wxSize need;
    if (auto* list = dynamic_cast<wxItemContainer*>(w); list && list->IsEmpty())
        return true; // nothing to cut; GTK asks a fixed width for an empty list
    if (asksGtk) {
        need = w->GetBestSize();
    } else {
        if (text.empty())
            return true;
        wxClientDC dc(w);
        dc.SetFont(w->GetFont());
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(text, &width, &height);
        need = wxSize(width, height);
        if (dynamic_cast<wxStaticBox*>(w))
            need.y = 0;
        else if (dynamic_cast<wxTextCtrl*>(w))
            need = wxSize(width + 18, 0); // the frame and padding GTK draws inside
    }
    const wxSize size = w->GetSize();
    if (size.x + 1 >= need.x && size.y + 1 >= need.y)
        return true;
    std::ostringstream out;
    out << "needs " << need.x << "x" << need.y << ", has " << size.x << "x" << size.y;
    *why = out.str();
    return false;
}

} // namespace

std::vector<std::string> LayoutFaults(wxWindow* dlg)
{
    std::vector<std::string> faults;
    // GTK places the controls over a few frames: wait until they stay put.
    std::vector<wxRect> last;
    int still = 0;
    const bool settled = PumpUntil(
        [&] {
            std::vector<wxWindow*> now;
            Collect(dlg, now);
            std::vector<wxRect> rects;
            for (wxWindow* w : now)
                rects.push_back(w->GetScreenRect());
            still = rects == last ? still + 1 : 0;
            last = rects;
            return still >= 3;
        },
        20000);
    if (!settled)
        faults.push_back("the controls kept moving");
    // Screenshots of every checked window, for a look by eye.
    if (const char* shots = std::getenv("KORVANE_LAYOUT_SHOTS")) {
        static int count = 0;
        std::string name;
        for (char c : std::string(dlg->GetLabel().utf8_str()))
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        std::system(("import -window root '" + std::string(shots) + "/" + std::to_string(++count) + "-" + name +
                     ".png'").c_str());
    }
    std::vector<wxWindow*> controls;
    Collect(dlg, controls);
    const wxRect client(dlg->ClientToScreen(wxPoint(0, 0)), dlg->GetClientSize());
    for (wxWindow* w : controls) {
        const wxRect r = w->GetScreenRect();
        // A box's own rectangle starts below its title in GTK; its controls
        // are checked one by one.
        if (!dynamic_cast<wxStaticBox*>(w))
            if (!client.Contains(r)) {
                std::ostringstream out;
                out << Describe(w) << " at " << r.x - client.x << "," << r.y - client.y << " " << r.width << "x"
                    << r.height << " lies outside the client area " << client.width << "x" << client.height;
                faults.push_back(out.str());
            }
        // A part a composite window cuts off is as lost as one outside the dialog.
        if (wxWindow* owner = w->GetParent(); owner != dlg && IsComposite(owner)) {
            const wxRect inside(owner->ClientToScreen(wxPoint(0, 0)), owner->GetClientSize());
            if (!inside.Contains(r))
                faults.push_back(Describe(w) + " is cut off by " + Describe(owner));
        }
        std::string why;
        if (!TextFits(w, &why))
            faults.push_back(Describe(w) + " cuts its text: " + why);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        if (IsContainer(controls[i]) || IsComposite(controls[i]))
            continue;
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (IsContainer(controls[j]) || IsComposite(controls[j]))
                continue;
            const wxRect a = controls[i]->GetScreenRect();
            const wxRect b = controls[j]->GetScreenRect();
            if (a.Intersects(b))
                faults.push_back(Describe(controls[i]) + " and " + Describe(controls[j]) + " overlap");
        }
    }
    return faults;
}

void ExpectReadableLayout(wxWindow* dlg)
{
    for (const std::string& fault : LayoutFaults(dlg))
        ADD_FAILURE() << fault;
}

} // namespace korvane::test
