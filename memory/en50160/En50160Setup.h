#pragma once
// What the three EN50160 recording pages (voltage drops, min/max/average,
// waveform capture) share without a window: page numbers, the value texts of
// the voltage fields, the refused-character filter, the defaults written by a
// page switch, the queued send, and the setup texts of the voltage-drop and
// min/max/average functions.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class CMainFrameState;

enum En50160Page {
    EN50160_PAGE_NONE = 0,
    EN50160_PAGE_VDROP = 1,
    EN50160_PAGE_MMAVG = 2,
    EN50160_PAGE_WCAP = 3,
};

// Language texts of the pages.
constexpr UINT IDS_EN50160_PARAMETERS = 61490;   // comma list; item 1 the parameter item
constexpr UINT IDS_EN50160_CLOSE = 61491;        // button 163 of a view-only page
constexpr UINT IDS_EN50160_VIEW_CAPTION = 61492; // holds "VDROP"
constexpr UINT IDS_EN50160_VDROP_CONFIRM = 61494;
constexpr UINT IDS_EN50160_MMAVG_CONFIRM = 61499;
constexpr UINT IDS_EN50160_VDROP_PROGRESS = 61488;
constexpr UINT IDS_EN50160_MMAVG_PROGRESS = 61497;
constexpr UINT IDS_EN50160_MEMORY_TYPE_0 = 61501;
constexpr UINT IDS_EN50160_MEMORY_TYPE_1 = 61502;
constexpr UINT IDS_EN50160_ERASE_VDROP = 61511; // holds "Vdrop"
constexpr UINT IDS_EN50160_ERASE_MMAVG = 316;
constexpr UINT IDS_EN50160_RANGE_WARNING = 332;
constexpr UINT IDS_EN50160_MODE_TEXTS = 62603;
constexpr UINT IDS_EN50160_VALUE_TOO_LARGE = 63950;
constexpr UINT IDS_EN50160_VDROP_NAME = 62612;
constexpr UINT IDS_EN50160_MMAVG_NAME = 62613;
constexpr UINT IDS_EN50160_WCAP_NAME = 62614;

// "%f" of the value cut before its first "."; the six digits after it.
CString IntegerPartText(double value);
CString FractionDigitsText(double value);
// Per-cent text pair of a value: three integer characters, two decimals
// (truncated).
void SplitPercentText(double value, CString* integer, CString* decimals);

// A typed value text holding a letter or punctuation other than ".", blank
// and the double quote.
BOOL IsRefusedValueText(const CString& text);

// The recording function the instrument runs now: voltage drops, else
// waveform capture, else min/max/average, else none.
En50160Page CurrentEn50160Function();

// The question asked before a send replaces the function the instrument runs
// (not EN50160_PAGE_NONE), and the caption of the erase that goes with it.
void ReplaceFunctionTexts(En50160Page installed, CString* question, CString* eraseCaption);

// Defaults written before a switch opens that page.
void WriteVdropSwitchDefaults();
void WriteMmavgSwitchDefaults();

// Text of command 165 for that function code: "WF0=" on KDX 9300 / 7300 /
// 7140S, else "WA8=", followed by the code.
CString FunctionSelectText(int code);

// One step of an EN50160 send: command number, its full text and caption.
struct En50160Step {
    int nCommand;
    CString strText;
    CString strCaption;
};
// The erase of memory file "00" with its caption.
En50160Step EraseRecordingStep(const CString& caption);
// The selection of the recording function (caption: the command's description).
En50160Step FunctionSelectStep(const CMainFrameState& frame, int code);
// Starts a queue with these steps (texts and captions in place); FALSE when
// the queue refused it.
BOOL QueueEn50160Steps(CMainFrameState& frame, const std::vector<En50160Step>& steps);

// ---- voltage drops ----
// "NNN.nn,HHH.hh,LLL.ll,TT" from the stored key texts.
CString VdropSetupText(const CString& nominalVal, const CString& nominalDec, const CString& highVal,
                       const CString& highDec, const CString& lowVal, const CString& lowDec,
                       const CString& intTime);
// "%3.2f [kV]" of volts / 1000 from 999.99 V on, else "%3.2f [V]".
CString FormatFullScale(float volts);
// The voltage full scale of the voltage-drop page.
float VdropFullScale();

// ---- min/max/average ----
constexpr int MMAVG_VARIABLE_COUNT = 26;
constexpr int MMAVG_FIRST_BOX = 1582;
// Name of the variable of bit n (0..25): VA, VB, VC, V, AA, ...
const char* MmavgVariableName(int bit);
// Comma list of the variables offered in a wiring mode.
CString VariableListForWiringMode(int wiringMode);
BOOL IsVariableAvailable(const CString& name, int wiringMode);
// The 28 binary digits of stored flags (first seven hex digits).
CString FlagsToBinaryText(const CString& flags);
// Seven hex digits of the 26 variable bits with bits 26 and 27 set.
CString VariableBitsToFlags(const int bits[MMAVG_VARIABLE_COUNT]);

struct MmavgValues {
    CString strParam;
    int nAvgTime = 1;
    int nTrms = 1;
    int nMemoryType = 0;
    int nDelayHours = 0;
    int nDelayMinutes = 0;
    int nWiringMode = 0;
    int anVariable[MMAVG_VARIABLE_COUNT] = {};
};
// The text after "WA9="/"WF1=". FALSE (text untouched) when a value does not
// fit its hexadecimal field: negative, averaging time above FFF, TRMS count
// or a delay part above FF, memory type or wiring mode above F.
BOOL MmavgSetupText(const MmavgValues& values, CString* text);
