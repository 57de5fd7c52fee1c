#pragma once
// The analog output channel's data without its window: the members the
// dialog shows, read from the settings when it is made, the scale editing
// (per-cent of full scale and absolute value, each end), the parameter text
// and the one-command job. The window binds the members to its controls
// through UpdateData; tests set them directly.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "setup/ChannelModelShared.h"

class CAnalogOutModel : public CChannelDlgModel {
public:
    // Reads the channel ("INOUT" "Ord") and its stored scale.
    CAnalogOutModel();
    virtual ~CAnalogOutModel() = default;
    CAnalogOutModel(const CAnalogOutModel&) = delete;
    CAnalogOutModel& operator=(const CAnalogOutModel&) = delete;

    // Digits of a per-cent's integer part: 3 on the newer I/O models, else 2.
    static int IntWidth();

    // --- scale editing ---
    double GetOutputFullScale(int code);
    void FillPrefixCombos();
    void OnChangeMinPercent() { OnChangePercent(FALSE); }
    void OnChangeMaxPercent() { OnChangePercent(TRUE); }
    void MinPercentToAbs() { PercentToAbs(FALSE); }
    void MaxPercentToAbs() { PercentToAbs(TRUE); }
    void OnChangeMinAbs() { OnChangeAbs(FALSE); }
    void OnChangeMaxAbs() { OnChangeAbs(TRUE); }
    void MinAbsToPercent() { AbsToPercent(FALSE); }
    void MaxAbsToPercent() { AbsToPercent(TRUE); }
    void OnSelChangeMinPrefix() { OnChangeMinAbs(); }
    // The limit of a typed value applies here too: a maximum must not
    // reach the instrument beyond what typing allows.
    void OnSelChangeMaxPrefix() { OnChangeMaxAbs(); }

    // --- variable and mode ---
    // Mode items offered for the variable.
    std::vector<CString> ModeItems(int code) const;
    // Refills the modes, resets the scale after a change, refills the
    // prefixes and recomputes both absolute values. The window opens the
    // harmonic picker first (HarmonicPickerTemplate).
    void OnVariableChosen(int code);
    // Template of the harmonic picker on this model.
    static int HarmonicPickerTemplate();

    // --- settings and sending ---
    void StoreSettings();
    CString BuildOutputText();
    // The write command of the channel and its parameter text and caption
    // suffix; 0 when the channel has none (outputs "None", a single channel
    // above 4).
    int ChooseCommand(const CString& text, CString* params, CString* captionSuffix) const;

    // --- window seams ---
    // TRUE: controls to members; FALSE: members to controls.
    virtual void UpdateData(BOOL /*saveAndValidate*/) {}

    // --- members ---
    CString m_strSection;
    BOOL m_bInitializing = TRUE;
    CString m_strMaxFrac;
    CString m_strMaxInt;
    CString m_strMinFrac;
    CString m_strMinInt;
    CString m_strMinAbs;
    CString m_strMaxAbs;
    int m_nMode = 0;
    // Stored code, the list's selection when it opens.
    int m_nVariable = -1;
    // What the lists hold and select, as the window exchanges them.
    int m_nVarCode = -1;
    std::vector<CString> m_astrModeItems;
    std::vector<CString> m_astrPrefixItems;
    int m_nMinPrefix = 0;
    int m_nMaxPrefix = 0;

private:
    void OnChangePercent(BOOL max);
    void PercentToAbs(BOOL max);
    void OnChangeAbs(BOOL max);
    void AbsToPercent(BOOL max);
};
