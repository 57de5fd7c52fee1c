#pragma once
// The analog input (template 158) and counter input (template 170) channel
// dialogs: OK stores the channel's settings and sends its write command.
#include "platform/ui/PackDialog.h"
#include "setup/InputChannelModels.h"

class wxCommandEvent;

class CAnalogInDlg : public CPackDialog, public CAnalogInModel {
public:
    ~CAnalogInDlg() override;
    bool Create(wxWindow* parent);
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }
};

class CCounterDlg : public CPackDialog, public CCounterModel {
public:
    ~CCounterDlg() override;
    bool Create(wxWindow* parent);
    void OnOK() override;
    void OnSelChangeVariable();

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }

private:
    void OnChoice(wxCommandEvent& event);
    void FillResolutionCombo(int code, int selection);
    int SelectedCode() const;
};
