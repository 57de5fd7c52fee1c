/*
 * Adapts a wx item control to the item list interface and keeps one long per item in m_anData,
 * beside the control. Entry i of the vector belongs to item i, so items must be added, inserted
 * and cleared through the same object, with ResetContent first if the control already holds items.
 */
#pragma once
// The variable fillers' item list on a wxChoice or wxListBox.
#include <vector>

#include <wx/ctrlsub.h>

#include "platform/ui/PackDialog.h"
#include "variables/VariableItemList.h"

class CWxVariableItemList : public IVariableItemList {
public:
    explicit CWxVariableItemList(wxControlWithItems* control) : m_pControl(control) {}

    static wxString ToWx(const CString& text) { return FromLatin1(text); }

    void ResetContent() override
    {
        m_pControl->Clear();
        m_anData.clear();
    }
    int AddString(const CString& text) override
    {
        m_anData.push_back(0);
        return m_pControl->Append(ToWx(text));
    }
    int InsertString(int index, const CString& text) override
    {
        const int count = GetCount();
        // Clamping comes before the vector insert, which needs a valid position: index 9 in a list
        // of 3 becomes 3 and appends.
        if (index < 0 || index > count)
            index = count;
        m_anData.insert(m_anData.begin() + index, 0);
        return index == count ? m_pControl->Append(ToWx(text)) : m_pControl->Insert(ToWx(text), index);
    }
    int GetCount() const override { return static_cast<int>(m_pControl->GetCount()); }
    void SetCurSel(int index) override
    {
        m_pControl->SetSelection((index >= 0 && index < GetCount()) ? index : wxNOT_FOUND);
    }
    int GetCurSel() const override { return m_pControl->GetSelection(); }
    void SetItemData(int index, long data) override
    {
        if (index >= 0 && index < static_cast<int>(m_anData.size()))
            m_anData[index] = data;
    }
    // An index out of range gives 0, the same value as an item whose data was never set.
    long GetItemData(int index) const
    {
        return (index >= 0 && index < static_cast<int>(m_anData.size())) ? m_anData[index] : 0;
    }

private:
    wxControlWithItems* m_pControl;
    std::vector<long> m_anData;
};
