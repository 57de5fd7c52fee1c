#pragma once
// The small family's pulse output dialog (template 225): pulses of an energy
// counter, or a high or low alarm, or switched off; OK stores and sends.
#include "platform/ui/PackDialog.h"
#include "setup/PulseOutModel.h"

class wxCommandEvent;

class CPulseOutDlg : public CPackDialog, public CPulseOutModel {
public:
    ~CPulseOutDlg() override;
    bool Create(wxWindow* parent);

    void UpdateData(BOOL save) override;
    void EnableItem(int id, BOOL on) override;
    void ShowItem(int id, BOOL on) override;
    void LabelItem(int id, const CString& text) override;
    void OnOK() override;
    void OnRatioInfo();

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    void OnText(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnRatioButton(wxCommandEvent& event);
};
