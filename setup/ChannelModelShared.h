#pragma once
// What the I/O channel dialogs' models have in common: the channel the list
// opened ("INOUT" "Ord"), the full scale from the stored ratios, the
// per-cent/absolute conversions with their SI prefix lists, and the write
// commands of the pulse and alarm outputs by channel number. Where the
// channels differ in detail the caller passes the difference in.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class IoChannel;

// The channel a channel dialog edits.
class CChannelDlgModel {
public:
    // Reads the channel ("INOUT" "Ord") and its number text.
    CChannelDlgModel();

    // The channel's entry in the instrument's list; nullptr when "Ord" names none.
    const IoChannel* Channel() const;
    // The channel's number; 0 without a channel.
    int ChannelNumber() const;

    int m_nChannelIndex = 0;
    // The number as the settings keys and texts carry it; empty without a channel.
    CString m_strChannelNumber;
};

// ---- full scale ----

// A "PROGR INSTR" ratio or scale text as a number.
double ReadProgrScaled(const char* key, const char* def);
// The secondary full-scale current (5 A, or the stored one on the models
// that have it) and voltage (750 V, 650 V on the small models).
double NominalCurrent();
double NominalVoltage();
// Full scale of a variable from the stored CT and VT ratios, for the models
// whose scale follows them; other variables take the code's own full scale.
// reduceOldVt: an older KDX 500 / KDX 530 release stores the VT ratio 1.5
// times larger.
double RatioFullScale(int code, BOOL reduceOldVt);
// The CT and VT ratios the ratio window shows: 1 on the models that scale
// by themselves.
void RatioWindowRatios(float* ct, float* vt);

// ---- per-cent and absolute value ----

// Codes 207 and 217, from release 2.00 on counted down from 100 % like power factors.
BOOL IsReversedRatioCode(int code);

// Factor of a prefix list item: 1, k, M, G.
double PrefixFactor(int item);
// Selects the prefix item of a prefix text: "k" 1, "M" 2, "G" 3, else 0.
int PrefixItemOf(const CString& prefix);
// Appends the prefixed units a value up to maximum needs (k only with withKilo).
void AppendPrefixItems(std::vector<CString>& items, double maximum, const CString& unit, BOOL withKilo);

// The per-cent the two edits hold ("int"."frac").
double PercentOf(const CString& intPart, const CString& frac);
// The absolute edit's value with its prefix.
double AbsoluteOf(const CString& abs, int prefixItem);
// Writes a value to the absolute edit and its prefix: unsigned, with an SI
// prefix and the decimals, or as a whole number without one.
void FormatAbsolute(double value, BOOL wholeNumber, int decimals, CString& abs, int& prefixItem);
// The absolute value of a per-cent of full scale in the edit and its prefix:
// power factors (counted down only where reversePowerFactor) and the
// reversed ratios with three decimals, the KDX 52x families with three,
// else two; code 237 as a whole number of full scales.
void PercentToAbsolute(double percent, double fullScale, int code, BOOL reversePowerFactor, CString& abs,
                       int& prefixItem);
// The per-cent of full scale of an absolute value (code 237: full scales);
// reverse counts power factors and reversed ratios down from 100 %.
double AbsoluteToPercent(double value, double fullScale, int code, BOOL reverse);
// Cuts an absolute text to the decimals; TRUE when it cut.
BOOL TrimDecimals(CString& abs, int decimals);
// Writes a per-cent to the two edits: the integer part padded to width
// digits (what they cannot hold is shown as the most they can), two decimals.
void SplitPercent(double percent, int width, CString& intPart, CString& frac);

// ---- commands ----

// The write command of a pulse or an alarm on output 1 to 6; 0 beyond.
int PulseOutputCommand(int channel);
int AlarmOutputCommand(int channel);
