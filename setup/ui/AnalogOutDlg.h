#pragma once
// The analog output channel dialog (template 222): variable, output mode and
// the scale's two ends, each as a per-cent of full scale and as an absolute
// value; OK stores and sends the channel's setup.
#include "platform/ui/PackDialog.h"
#include "setup/AnalogOutModel.h"

class wxCommandEvent;

class CAnalogOutDlg : public CPackDialog, public CAnalogOutModel {
public:
    CAnalogOutDlg() = default;
    ~CAnalogOutDlg() override;
    // Builds template 222 over the parent (the channel list) and shows it.
    bool Create(wxWindow* parent);

    void UpdateData(BOOL saveAndValidate) override;
    void EnableValueControls(BOOL noVariable);

    void OnSelChangeVariable();
    void OnRatioInfo();
    void OnQueryModule();
    void OnOK() override;

    // Change events the scale edits raised, for tests.
    int m_nChangeEvents = 0;

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }
    // Runs the harmonic component picker for the variable code.
    virtual void RunHarmonicPicker(int code);

private:
    void OnText(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnOtherButton(wxCommandEvent& event);
    BOOL m_bExchanging = FALSE;
};
