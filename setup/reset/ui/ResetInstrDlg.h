#pragma once
// The instrument reset dialog (templates 154, 300, 801, 30724): one check
// box per reset the model has; the ticks are kept in "PROGR INSTR" and, after
// a confirmation, the chosen resets go out as one queued job. Modeless; the
// opener chooses the template.
#include "platform/ui/PackDialog.h"
#include "setup/reset/ResetChoice.h"

constexpr int IDD_RESET_INSTRUMENT = 154;
constexpr int IDD_RESET_INSTRUMENT_DMD = 300;
constexpr int IDD_RESET_INSTRUMENT_KDX52X = 801;
constexpr int IDD_RESET_INSTRUMENT_MEMORY = 30724;

class CResetInstrDlg : public CPackDialog {
public:
    CResetInstrDlg();
    ~CResetInstrDlg() override;

    bool Create(int templateId, wxWindow* parent);
    int GetTemplateId() const { return m_nTemplateId; }

    CString m_strSection;
    int m_bInitEn = 0;
    int m_bResetMin = 0;
    int m_bResetTBands = 0;
    int m_bResetInput = 0;
    int m_bResetPavSav = 0;
    int m_bResetHour = 0;
    int m_bResetIav = 0;
    int m_bDeleteAll = 0;
    int m_bResetEn50160 = 0;
    int m_bResetDmd = 0;
    int m_bResetDmdPeak = 0;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // A box of the template that the user sees enabled.
    bool IsBoxUsable(int id) const;
    bool IsBoxTicked(int id) const;
    void ShowMembers();
    void ReadMembers();

    ResetBindings m_bind {};
    int m_nTemplateId = 0;
};

// Opens the reset dialog on a template over the parent.
CResetInstrDlg* OpenResetInstrDialog(int templateId, wxWindow* parent);
// The template button 1044 of the programming dialog opens for the model.
int ChooseResetTemplate(CInstrument& inst);
