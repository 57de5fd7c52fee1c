#pragma once
// The analog input and counter input channels without their windows: what
// they read from the settings, what they store, and the write command each
// sends. The windows bind these members to their controls.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"
#include "setup/ChannelModelShared.h"

class CAnalogInModel : public CChannelDlgModel {
public:
    // Reads the channel ("INOUT" "Ord") and its stored constant.
    CAnalogInModel();
    // Digits of each part of the constant: 2 on the KDX 52x families, else 3.
    static int Width();
    // The unit list of the model (the position is what is stored and sent).
    static std::vector<CString> UnitItems();
    // The window title; the German text of a module input names its position.
    CString Title() const;
    // Reads mode and unit and corrects positions the lists do not hold.
    void ReadListPositions(int unitCount, int modeCount);
    // Pads both parts and stores the four keys.
    void StoreSettings();
    // The command and its parameter text; 0 for an input above 4.
    int ChooseCommand(CString* params) const;

    CString m_strSection = "VELMORO";
    CString m_strKeyPrefix = "AnalogIn ";
    int m_nMode = 0;
    int m_nUnit = 0;
    CString m_strSetDec;
    CString m_strSetUnit;
};

// Resolution text of a counter ("0.1", "1.0", ... or, on the small family,
// ten times the value with one decimal).
CString FormatCounterResolution(float r);

class CCounterModel : public CChannelDlgModel {
public:
    CCounterModel();
    static BOOL IsSmallFamily();
    // The two resolution texts from the instrument's energy reading.
    void BuildResolutionTexts();
    std::vector<CString> ResolutionItems(int code) const;
    // A stored resolution the list does not hold selects the first item.
    int ResolutionSelection() const { return m_nResolution == 0 || m_nResolution == 1 ? m_nResolution : 0; }
    // Whether the resolution list is offered (not for counter 2 outside "RZV 6040").
    BOOL ResolutionEnabled() const;
    // Stores variable and resolution (code = the chosen variable).
    void StoreSettings(int code);
    // The command and its parameter text; 0 for a counter without one.
    int ChooseCommand(int code, CString* params) const;

    CString m_strSection = "VELMORO";
    CString m_strResolution1;
    CString m_strResolution2;
    int m_nVariable = 27;
    int m_nResolution = 0;
};
