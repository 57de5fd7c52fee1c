#pragma once
// The digital output and set-point channel dialog (templates 223, 226 and
// the band layout 700): variable, output function, set-points in per cent
// and absolute form, hysteresis and delay; OK stores and sends the channel.
#include "platform/ui/PackDialog.h"
#include "setup/DigitalOutModel.h"

class wxCommandEvent;
class wxFocusEvent;

class CDigitalOutDlg : public CPackDialog, public CDigitalOutModel {
public:
    CDigitalOutDlg() = default;
    ~CDigitalOutDlg() override;
    // Builds the template over the parent (the channel list) and shows it.
    bool Create(int templateId, BOOL band, wxWindow* parent);

    void UpdateData(BOOL saveAndValidate) override;
    void EnableItem(int id, BOOL on) override;
    void ShowItem(int id, BOOL on) override;
    void LimitItem(int id, int length) override;
    void LabelItem(int id, const CString& text) override;
    void OnOK() override;
    void OnRatioInfo();

protected:
    bool OnInitDialog() override;
    void OnCancel() override { EnableParentAndDestroy(this); }
    void RunHarmonicPicker(int code) override;

private:
    void OnText(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnDelayFocusLost(wxFocusEvent& event);
    void OnRatioButton(wxCommandEvent& event);
    int m_nTemplate = 0;
};
