#pragma once
// The small family's pulse output channel without its window: pulses of an
// energy counter with a chosen weight and duration, or a high or low alarm
// with a threshold in per cent and as an absolute value, or switched off.
// The window binds the members to its controls through the seams below.
#include <map>
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "setup/ChannelModelShared.h"

// Digits and scale of an energy reading ("0001234.56 k": 7, 2, 1000).
void ParseReadingFormat(const CString& reading, int* integerDigits, int* fractionDigits, double* scale);
CString FormatScaledRatio(float a, float b);

class CPulseOutModel : public CChannelDlgModel {
public:
    CPulseOutModel();
    virtual ~CPulseOutModel() = default;
    CPulseOutModel(const CPulseOutModel&) = delete;
    CPulseOutModel& operator=(const CPulseOutModel&) = delete;

    int CurrentCode() const;

    BOOL SetCounterVariable(int code);
    void UpdateOutputKind();
    void FillModeAndTimeLists();
    void UpdateValueLayout();
    void LoadValueFields();
    void StoreValueFields();
    void LoadTimeText();
    void StoreTimeText();
    void DisableValueControls(BOOL disable);
    void PadFields();
    void FillPulseWeightList();
    void InitControls();
    void OnSelChangeVariable();
    void OnSelChangeMode();
    void OnSelChangeTime();
    void StoreSettings();
    CString BuildOutputText();
    // The command and the pending read-back; 0 for a channel above 3.
    int ChooseCommand(int* readBack) const;
    // A pulse output needs a weight list to send anything.
    BOOL LacksPulseWeights() const;

    // threshold scaling
    double GetSetPointFullScale(int code);
    void FillPrefixCombo();
    void OnChangeSetPercent();
    void SetPercentToAbs();
    void OnChangeSetAbs();
    void OnSelChangeSetPrefix() { OnChangeSetAbs(); }
    void SetAbsToPercent();
    // Ratios and full scales the ratio window shows.
    void RatioInfoValues(float* ct, float* vt, float* current, float* voltage);

    // seams
    virtual void UpdateData(BOOL /*save*/) {}
    virtual void EnableItem(int id, BOOL on) { m_enabled[id] = on; }
    virtual void ShowItem(int id, BOOL on) { m_shown[id] = on; }
    virtual void LabelItem(int id, const CString& text) { m_labels[id] = text; }

    CString m_strSection = "VELMORO";
    BOOL m_bCounterVariable = FALSE;
    int m_nVariableIndex = -1;
    int m_nLastAlarmMode = 0;
    int m_nOutputKind = 0;
    CString m_strPulseCodes;
    CString m_strImpCoefU;
    CString m_strImpCoefD;
    CString m_strIntPercU;
    CString m_strIntPercD;
    CString m_strDelay;
    CString m_strDuration;
    float m_fCounterResolution = 0.0f;
    CString m_strSetDU;
    CString m_strSetC;
    int m_nMode = 0;
    int m_nVariable = 0;
    CString m_strTimeText;
    BOOL m_bDisabled = FALSE;
    int m_nPulseWeightIndex = 0;
    CString m_strSetAbs;
    int m_nSetPrefix = 0;
    // list contents as the window shows them
    std::vector<CString> m_astrModeItems;
    std::vector<CString> m_astrTimeItems;
    std::vector<CString> m_astrPulseItems;
    std::vector<CString> m_astrPrefixItems;
    std::map<int, BOOL> m_enabled;
    std::map<int, BOOL> m_shown;
    std::map<int, CString> m_labels;
};
