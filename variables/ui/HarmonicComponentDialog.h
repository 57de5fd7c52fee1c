#pragma once
// The harmonic component picker: one radio button per harmonic order. On OK
// it stores the order (and, outside the harmonics memory, the full harmonic
// code) under the section of the slot and variable, then refreshes the
// calling dialog's variable combos so their harmonic items show the order.
#include "platform/CString.h"
#include "platform/ui/PackDialog.h"

enum HARMPICK_PURPOSE : UINT {
    HARMPICK_PRINT_NUMERIC = 1,
    HARMPICK_PRINT_GRAPHIC = 2,
    HARMPICK_ANALOG_OUTPUT = 3,
    HARMPICK_DIGITAL_OUTPUT = 4,
    HARMPICK_HARMONIC_MEMORY = 5,
    HARMPICK_SETPOINT = 6,
};

// First button of the radio group; button i is order i + 1.
constexpr int kHarmonicRadioFirst = 1205;

class CHarmonicComponentDialog : public CPackDialog {
public:
    // nSlot: trace, channel or memory slot number as the section names it;
    // nVar: variable index 1..7 (the harmonic group).
    CHarmonicComponentDialog(UINT nPurpose, int nSlot, int nVar, wxWindow* pParent, UINT nIDTemplate);

    int DoModal() { return CPackDialog::DoModal(static_cast<int>(m_nTemplate), m_pParentWnd); }

    // The highest component index the connected instrument takes.
    static int ComponentLimit();

    CString m_strSection;
    CString m_strCaption;
    int m_nVar;
    // Selected button index; after OK the full harmonic code.
    int m_nComponent;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    // The pick has no full code on this instrument (the seventh group where
    // the code forms stop at six).
    virtual void ReportRefusedPick();

private:
    int ButtonCount() const;
    void LoadRadioGroup();
    int SaveRadioGroup() const;
    void RefreshCombo(int controlId, int purpose, int slot);

    UINT m_nTemplate;
    wxWindow* m_pParentWnd;
    int m_nSlot;
};
