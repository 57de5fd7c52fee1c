#pragma once
// What the variable fillers need of a combo box or list box: items in
// insertion order (no sorting, the code list is indexed by item position)
// and a current selection. The windows adapt wxChoice/wxListBox to it;
// tests use the plain list below.
#include <vector>

#include "platform/CString.h"

class IVariableItemList {
public:
    virtual ~IVariableItemList() = default;
    virtual void ResetContent() = 0;
    // Returns the new item's index.
    virtual int AddString(const CString& text) = 0;
    // index <= count; returns the index.
    virtual int InsertString(int index, const CString& text) = 0;
    virtual int GetCount() const = 0;
    // An index outside the items clears the selection.
    virtual void SetCurSel(int index) = 0;
    // -1 when nothing is selected.
    virtual int GetCurSel() const = 0;
    virtual void SetItemData(int /*index*/, long /*data*/) {}
};

// Items held in memory.
class CVariableItemList : public IVariableItemList {
public:
    void ResetContent() override
    {
        m_astrItems.clear();
        m_anData.clear();
        m_nSel = -1;
    }
    int AddString(const CString& text) override
    {
        m_astrItems.push_back(text);
        m_anData.push_back(0);
        return static_cast<int>(m_astrItems.size()) - 1;
    }
    int InsertString(int index, const CString& text) override
    {
        if (index < 0 || index > GetCount())
            index = GetCount();
        m_astrItems.insert(m_astrItems.begin() + index, text);
        m_anData.insert(m_anData.begin() + index, 0);
        return index;
    }
    int GetCount() const override { return static_cast<int>(m_astrItems.size()); }
    void SetCurSel(int index) override { m_nSel = (index >= 0 && index < GetCount()) ? index : -1; }
    int GetCurSel() const override { return m_nSel; }
    void SetItemData(int index, long data) override
    {
        if (index >= 0 && index < GetCount())
            m_anData[index] = data;
    }

    std::vector<CString> m_astrItems;
    std::vector<long> m_anData;
    int m_nSel = -1;
};
