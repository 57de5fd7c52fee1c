#pragma once
// The instrument programming dialog: one window class for every model, on
// the template the main frame picks. The data, the exchange table and the
// command texts live in CProgrInstrModel; this class binds them to the
// controls and adapts the template to the connected instrument.
#include <ctime>
#include <functional>
#include <map>
#include <utility>

#include "platform/ui/PackDialog.h"
#include "setup/ProgrInstrModel.h"

class wxChoice;
class wxCommandEvent;
class wxFocusEvent;

// The dialogs the programming dialog opens but does not own. The program
// sets the openers of its own windows at start-up; tests replace the value
// dialogs. A value dialog gets the members to edit and returns true on OK
// (then the members take its values); without an opener it is not run.
struct ProgrSubDialogs {
    std::function<void(wxWindow* parent)> openCommSettings;
    std::function<void(int templateId, wxWindow* parent)> openReset;
    std::function<void(wxWindow* parent)> openPhaseAssign;
    std::function<void(int picture, int kind, wxWindow* parent)> openWiringPicture;
    std::function<bool(CString& code)> runTwoDigitCode;
    std::function<bool(CString& range, int& output)> runSingleValue;
    std::function<bool(CString& primaryInt, CString& primaryFrac, CString& secondary, int& multiplier)>
        runScaledValue;
    std::function<bool(CString& vl1Int, CString& vl1Frac, CString& pfInt, CString& pfFrac, int& multVl1,
                       int& multPf1)>
        runCalibration;
    // The configuration byte of the Ethernet converter the link goes
    // through; a converter that does not answer counts as 0.
    std::function<int()> converterSettingByte;
};
ProgrSubDialogs& GetProgrSubDialogs();

class CProgrInstrDlg : public CPackDialog, public CProgrInstrModel {
public:
    CProgrInstrDlg();
    ~CProgrInstrDlg() override;

    // Creates the modeless window on the template and sets it up.
    bool Create(int templateId, wxWindow* parent);
    // Closes as Cancel does.
    void CancelOperation() { OnCancel(); }

    // formShown: the fields hold the user's text, read back first.
    void EnableModeControls(bool formShown = true);

    // --- model seams ---
    int GetComboSelection(int controlId) override;
    CString GetControlText(int controlId) override;
    void UpdateData(BOOL saveAndValidate) override;
    BOOL AskUser(UINT textId, int mode) override;

    // Programs the instrument with the whole setup and closes.
    void OnSendAll();
    // Programs only the settings that differ from the stored ones.
    void OnSendChanges();

    // --- instrument clock ---
    // Date ("yy/mm/dd") and time ("hh:mm:ss") read from the instrument;
    // ignored while the user edits the clock or for a short text.
    void SetDateFields(const CString& text);
    void SetTimeFields(const CString& text);
    void OnChangeDay();
    void OnChangeMonth();
    void OnChangeYear();
    void OnChangeHour();
    void OnChangeMinutes();
    void OnChangeSeconds();
    void OnDeltaPosAmPm();
    void OnSendClock();
    void OnSendPcClock();
    void SendClock();
    // The PC clock the send button takes (tests set a fixed one).
    static std::function<time_t()>& PcClock();

    // --- field handlers (public so the main frame and tests can run them) ---
    void OnKillFocusCtRatio();
    void OnSelChangeWeekDay();
    void OnAsciiModbus();
    void OnChangeLightOnTime();
    void OnCom1();
    void OnCom2();
    void OnSelChangeSyncSource();
    void OnSelChangeClampsMode();
    void UpdateClampControls();
    void OnClampsCheck();
    void OnSelChangeCurrInMode();
    void OnSelChangeVoltInMode();
    void OnSelChangeWiringMode();
    void OnChangeLogic();
    void OnKillFocusSync();

    // --- buttons ---
    void OnCommSettings();
    void OnReset();
    void OnPhaseAssign();
    void OnShowWiringPicture();
    void OnCurrentInputValue();
    void OnVoltageInputValue();

    // Template of the reset dialog for the connected instrument.
    static int ResetTemplateId();

    // Control helpers (nothing happens for a control the template lacks).
    bool HasControl(int id) const;
    void EnableControl(int id, bool enable);
    bool IsControlEnabled(int id) const;
    bool IsControlShown(int id) const;
    wxChoice* Choice(int id) const;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    // The focus left a field checked on leaving (synchronisation, CT ratio).
    void OnFieldFocusLost(wxFocusEvent& event);

    void BindHandlers();
    void SetPortControlsEnabled(bool enable);
    void FillWeekDays();
    void FillSyncSourceList();
    void LimitText(int id, int length);
    void ExchangeItem(const ProgrExchangeItem& item, BOOL save);
    void ReadInputModes();
    void ReadCalibrationValues();
    void ReadPrimaryValues();
    void SetIntegrationList(std::initializer_list<const char*> entries);
    void StartJobAndClose();
    void OnChangeClockField(CString CProgrInstrModel::*member, void (*filter)(CString&), bool dateField);

    // Radio groups by first button: a value with no button, and the button
    // the toolkit keeps on meanwhile.
    std::map<int, std::pair<int, int>> m_radioValuesWithoutButton;
};
