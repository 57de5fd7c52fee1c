#pragma once
// The harmonics memory dialogs, opened by the instrument's answer to the
// harmonics memory setup read: up to eight recorded variables (a harmonic
// variable at one component), the record mode, the storage interval and a
// time restriction: two daily bands (CHarmMemoryDlg, template 802, old
// harmonic numbering) or one start and stop date-time (CHarmMemoryDlg2,
// template 804, new numbering). OK sends the setup as one job.
#include <wx/combobox.h>

#include "memory/HarmMemory.h"
#include "platform/ui/PackDialog.h"

constexpr int IDD_HARM_MEMORY = 802;
constexpr int IDD_HARM_MEMORY2 = 804;
constexpr int IDC_HARM_RECORD_MODE = 1018;
constexpr int IDC_HARM_INTERVAL = 1200;
constexpr int IDC_HARM_DURATION = 1079;
constexpr int IDC_HARM_MEMORY_USE = 1270;
constexpr int IDC_HARM_SEND = 163;
extern const int g_anHarmSlotIds[HARM_SLOT_COUNT];

class CHarmMemoryBase : public CPackDialog {
public:
    // "," + the data text of the setup answer, set before Create.
    CString m_strSetupAnswer;
    CString m_astrVariableText[HARM_SLOT_COUNT];
    wxComboBox* m_acmbVariable[HARM_SLOT_COUNT] = {};
    CString m_strInterval;
    CString m_strDuration;
    CString m_strMemoryUse;

    bool IsVariant2() const { return m_bVariant2; }
    void UpdateRecordingTime();
    // The list of slot n (1..8) was closed.
    void OnCloseupVariable(int slot);
    // The variable code selected in slot n (1..8); -1 for none.
    int SlotCode(int slot) const;
    // The text of the setup write (without "W95=").
    CString BuildSetupText();

protected:
    explicit CHarmMemoryBase(bool variant2) : m_bVariant2(variant2) {}
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // The component picker of slot n: IDOK when confirmed.
    virtual int RunComponentPicker(int slot, int variable);

    // Fields 11 to 14 of the answer into the members.
    virtual void ReadTimeRestriction() = 0;
    // The time controls' states (after the members are shown).
    virtual void ApplyTimeControls() = 0;
    virtual void BindTimeHandlers() = 0;
    virtual void UpdateTimeData(bool save) = 0;
    // Pads the time texts to two characters and checks them; false after
    // the message (nothing is sent).
    virtual bool CheckTimes() = 0;
    virtual CString TimeRestrictedRecordingTime(double capacity, int variables, int recordMode) = 0;
    void UpdateData(bool save);
    void SetText(int id, const CString& text);
    CString GetText(int id) const;
    void EnableSend();
    void PickHarmonicComponent(int slot);
    int RecordModeItem() const;

    bool m_bVariant2;
    bool m_bLoading = false;
    bool m_bPickerCancelled = false;
};

class CHarmMemoryDlg : public CHarmMemoryBase {
public:
    CHarmMemoryDlg() : CHarmMemoryBase(false) {}
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_HARM_MEMORY, parent); }

    BOOL m_bBand1 = FALSE;
    BOOL m_bBand2 = FALSE;
    // Band 1 start hour, minute, stop hour, minute; band 2 the same.
    CString m_astrBand[8];

protected:
    void ReadTimeRestriction() override;
    void ApplyTimeControls() override;
    void BindTimeHandlers() override;
    void UpdateTimeData(bool save) override;
    bool CheckTimes() override;
    CString TimeRestrictedRecordingTime(double capacity, int variables, int recordMode) override;

private:
    void EnableBand(int band);
};

class CHarmMemoryDlg2 : public CHarmMemoryBase {
public:
    CHarmMemoryDlg2();
    bool Create(wxWindow* parent) { return CreateFromTemplate(IDD_HARM_MEMORY2, parent); }

    BOOL m_bTimed = FALSE;
    // Year, month, day, hour, minute, second.
    CString m_astrStart[6];
    CString m_astrStop[6];

protected:
    void ReadTimeRestriction() override;
    void ApplyTimeControls() override;
    void BindTimeHandlers() override;
    void UpdateTimeData(bool save) override;
    bool CheckTimes() override;
    CString TimeRestrictedRecordingTime(double capacity, int variables, int recordMode) override;

private:
    void UpdateTimedControls();
    void OnNow(bool start);
};

// Opens the dialog of the connected instrument's numbering on the answer's
// data text, modeless over parent; nullptr when the template is missing.
CHarmMemoryBase* OpenHarmMemoryDialog(const CString& answerData, wxWindow* parent);
