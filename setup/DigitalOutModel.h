#pragma once
// The digital output and set-point channel dialog's data without its window:
// the members read from the settings when it is made, the output function,
// the control states by function and variable, the set-point scaling, the
// parameter text and the command. The window binds members and controls
// through the seams below; tests answer them directly and read the states
// the model gave each control.
#include <map>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "setup/ChannelModelShared.h"

// Output functions, in the order of the function list.
enum DIGITAL_OUT_FUNCTION : int {
    OUTFN_NONE = -1,
    OUTFN_PULSE = 0,
    OUTFN_HIGH = 1,
    OUTFN_LOW = 2,
    OUTFN_MODULE = 3,
    OUTFN_BAND_I = 4,
    OUTFN_BAND_E = 5,
};

class CDigitalOutModel : public CChannelDlgModel {
public:
    // Reads the channel ("INOUT" "Ord", "SetPoint", "bBand") and its keys.
    CDigitalOutModel();
    virtual ~CDigitalOutModel() = default;
    CDigitalOutModel(const CDigitalOutModel&) = delete;
    CDigitalOutModel& operator=(const CDigitalOutModel&) = delete;

    CString KeyPrefix() const { return m_bSetPoint ? "SetPoint " : ""; }
    CString Key(const char* base) const;

    // --- model groups ---
    static BOOL IsOutputPtFamily();
    static BOOL IsDelayListModel();
    static BOOL IsPtOutputModel();
    static BOOL IsTimeVariable(int code);
    static BOOL HasModuleChannels();

    // --- variable and function ---
    // Code-list position of the selected variable item (delay-list models
    // show a shorter list).
    int GetSelectedVariableIndex() const;
    static int VariableIndexOfItem(int item);
    int CurrentCode() const;
    // The function of the chosen position; OUTFN_NONE when it has none.
    int DigitalOutFunction() const;
    BOOL SetCounterCaption(int code);
    void FillModeCombo();
    CString UnitLabelText(int code) const;

    // --- control states ---
    void InitControls();
    void OnSelChangeMode();
    void OnSelChangeVariable();
    void OnVariableChosen(int newCode, int oldCode);
    void UpdateControlStates(BOOL resetValues);
    void ShowVariableControls(BOOL noVariable);
    void UpdateCounterLayout();
    void OnChangeHyst3();
    void OnChangeDelay();

    // --- set-point values ---
    double GetSetPointFullScale(int code);
    void FillPrefixCombos();
    void OnChangeSetPercent() { OnChangePercent(FALSE); }
    void OnChangeSetPercentNew() { OnChangePercent(TRUE); }
    void OnChangeSetAbs() { OnChangeAbs(FALSE); }
    void OnChangeSetAbsNew() { OnChangeAbs(TRUE); }
    void OnSelChangeSetPrefix() { OnChangeSetAbs(); }
    void OnSelChangeSetPrefixNew() { OnChangeSetAbsNew(); }

    // --- storing and sending ---
    CString BuildSetPointText();
    void StoreSettings();
    // The write command and the job's own caption (empty for the command's
    // description); 0 when the channel has no command.
    int ChooseCommand(CString* ownCaption) const;
    // The progress window's second line.
    CString ProgressLine(const CString& ownCaption) const;

    // --- window seams ---
    virtual void UpdateData(BOOL /*saveAndValidate*/) {}
    virtual void EnableItem(int id, BOOL on) { m_enabled[id] = on; }
    virtual void ShowItem(int id, BOOL on) { m_shown[id] = on; }
    virtual void LimitItem(int id, int length) { m_limits[id] = length; }
    virtual void LabelItem(int id, const CString& text) { m_labels[id] = text; }
    virtual void RunHarmonicPicker(int /*code*/) {}

    // --- members ---
    CString m_strSection;
    BOOL m_bCounterVariable = FALSE;
    BOOL m_bInitializing = TRUE;
    int m_nLastVariableIndex = -1;
    BOOL m_bCounterLayout = FALSE;
    int m_nPulseIntDigits = 1;
    int m_nPulseDecDigits = 3;
    BOOL m_bBand = FALSE;
    BOOL m_bSetPoint = FALSE;
    CString m_strDelay;
    CString m_strHyst;
    CString m_strSetDU;
    CString m_strSetDUNew;
    int m_nDelayIndex = 0;
    CString m_strHyst3;
    int m_nMode = 0;
    int m_nVariable = -1;
    CString m_strSetC;
    CString m_strSetCNew;
    CString m_strSetAbs;
    CString m_strSetAbsNew;
    // What the lists hold and select, as the window exchanges them.
    int m_nVariableItem = -1;
    std::vector<CString> m_astrModeItems;
    BOOL m_bModeListDisabled = FALSE;
    std::vector<CString> m_astrPrefixItems;
    std::vector<CString> m_astrPrefixItemsNew;
    int m_nSetPrefix = 0;
    int m_nSetPrefixNew = 0;
    // Control states the model set last.
    std::map<int, BOOL> m_enabled;
    std::map<int, BOOL> m_shown;
    std::map<int, int> m_limits;
    std::map<int, CString> m_labels;

private:
    int DecimalLimit() const;
    void PrepareSingle();
    void PrepareBand(BOOL both);
    CString VariableField(int code) const;
    void OnChangePercent(BOOL second);
    void PercentToAbs(BOOL second);
    void OnChangeAbs(BOOL second);
    void AbsToPercent(BOOL second);
    void SetRow(int row, BOOL on);
    // A set-point has one blank mode, locked.
    void LockSetPointMode();
    // Code 62 takes the value controls and the second row away (the mode
    // stays on the newer KDX 52x releases).
    void DisableForCode62();
    // The values a newly chosen variable starts from (PT output models, others).
    void ResetPtValues();
    void ResetValues();
};
