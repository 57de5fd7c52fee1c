#pragma once
// The texts a loader window shows: none of them may be empty, whatever
// language file is missing.
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

// Ids (and classes) of the labelled controls under window whose text is empty.
inline std::vector<std::string> EmptyLabels(wxWindow* window)
{
    std::vector<std::string> empty;
    wxString caption = window->GetLabel();
    if (window->IsTopLevel() && caption.Trim().Trim(false).empty())
        empty.push_back("caption");
    for (wxWindow* child : window->GetChildren()) {
        const bool labelled = dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxStaticBox*>(child) || dynamic_cast<wxStaticText*>(child);
        wxString label = child->GetLabel();
        if (labelled && label.Trim().Trim(false).empty())
            empty.push_back(std::to_string(child->GetId()) + " " + wxString(child->GetClassInfo()->GetClassName()).utf8_string());
        if (!child->IsTopLevel()) {
            std::vector<std::string> inner = EmptyLabels(child);
            empty.insert(empty.end(), inner.begin(), inner.end());
        }
    }
    return empty;
}

inline std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& i : items)
        out += i + "; ";
    return out;
}
