#pragma once
// The instrument printer's setup without windows: the command texts of the
// print mode (WE0), the numeric list (WE1), the start/stop window (WE3) and
// the load profile (WE4), the printed line width, and the load profile's
// full scale with its per-cent <-> value exchange.
#include <vector>

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"

class CInstrument;
class CMainFrameState;

constexpr const char* kPrinterSection = "Printer Setup";
constexpr const char* kNumericSection = "Numeric Setup";
constexpr const char* kGraphicSection = "Graphic Setup";
constexpr const char* kProfileSection = "Profile Setup";
// Progress text of every printer job.
constexpr UINT IDS_PRINTER_JOB = 60119;

// One step of a printer job: the command number and the full text it sends.
struct PrinterStep {
    int command;
    CString text;
};

// Starts a queued job with these steps on the frame: the queue, the command
// texts, one text per step (a command may appear twice) and the captions
// (the commands' descriptions). FALSE when the queue refused the job.
BOOL QueuePrinterJob(CMainFrameState& frame, const std::vector<PrinterStep>& steps);

// ---- print mode ----
// "WE0=" parameters: the mode on two digits, ",", the status unpadded.
CString PrintModeParameter(int printMode, int profileStatus);

// ---- models ----
// The four harmonic families (KDX 9201/9200 rel. 5.00, 9300, 7110, 7300/7140S).
BOOL IsHarmonicPrintFamily(CInstrument& inst);

// ---- start/stop window and print time (numeric and graphic) ----
struct PrintWindow {
    CString m_strDayStart = "01";
    CString m_strDayStop = "01";
    CString m_strHourStart = "00";
    CString m_strHourStop = "00";
    CString m_strMinuteStart = "00";
    CString m_strMinuteStop = "00";
    CString m_strMonthStart = "01";
    CString m_strMonthStop = "01";
    CString m_strSecondStart = "00";
    CString m_strSecondStop = "00";
    CString m_strYearStart = "96";
    CString m_strYearStop = "96";
    CString m_strTime = "15";
    int m_nContinous = 0;

    void LoadSettings(const CString& section);
    void SaveSettings(const CString& section) const;
    // Each field on exactly two characters (zeros in front, a longer text cut).
    void PadFields();
    BOOL IsStartBeforeStop() const;
    // The twelve fields, start then stop, each year, month, day, hour,
    // minute, second (the "WE3=" parameters).
    CString WindowParameter() const;
    // The start or stop fields from a local time.
    void SetStart(const CTime& time);
    void SetStop(const CTime& time);
    // The field of edit controlId (1157..1168); nullptr for another id.
    CString* FieldOfControl(int controlId);
};

// The filter that applies to the date-time edit controlId (1157..1168).
void FilterWindowField(int controlId, CString& text);

// ---- numeric printout ----
// Printed width of a variable code in variant 1 (six variables) or 2 (KDX 8400).
int GetPrintWidth(int code, int variant);
// Width of the printed line: the variables' widths plus 6 for the time.
int PrintLineWidth(const std::vector<int>& codes, int variant);
constexpr int kPrintLineLimit = 42;

// The settings section of the harmonic component behind selector code
// (100..106) of list n: "PrintHarm_<kind>_Var<n>_Var<code-99>".
CString PrintHarmonicSection(const char* kind, int n, int code);
// The "WE1=" field (ending in ",") of the code chosen in combo n. A selector
// the connected model has no field for goes out as "0FF,", so the list keeps
// its field count.
CString NumericVariableField(int code, int n, int variant);
// "WE1=" parameters: the fields, the time on 4 digits, ",", the mode.
CString NumericVariableList(const std::vector<int>& codes, const CString& time, int continous, int variant);
// Whole numeric job: variant 2 starts with WE0=00 and WE0=01.
std::vector<PrinterStep> NumericJob(const std::vector<int>& codes, const PrintWindow& window, int variant);

// ---- load profile ----
// Power full scale text, e.g. "+69.2 kW" ("+500  W" below 1000), from the
// instrument and "CT Ratio"/"VT Ratio" of "PROGR INSTR".
CString ProfileFullScaleText(CInstrument& inst);
// The leading number of a full-scale text times its prefix letter.
double FullScaleTextValue(const CString& text);

// Prefix items: 0 " ", 1 "k", 2 "M", 3 "G".
double PrefixItemFactor(int item);
int PrefixItemOfText(const CString& prefix);
// How many prefix items a limit of the full scale offers: those the text's
// letter allows and every one a value up to 150 % needs.
int PrefixItemCount(const CString& fullScaleText, double fullScale);

// Per cent (whole "." decimals) -> value text with one decimal, unsigned,
// and its prefix item. FALSE (nothing set) with no full scale.
BOOL PercentToValue(const CString& unit, const CString& dec, double fullScale, int decimals, CString& value,
                    int& prefixItem);
// Value text and prefix item -> per cent as whole part (3) and decimals (2).
// FALSE (nothing set) with no full scale.
BOOL ValueToPercent(const CString& value, int prefixItem, double fullScale, CString& unit, CString& dec);
// A value text cut to one decimal; TRUE when it changed.
BOOL CutToOneDecimal(CString& value);

struct ProfileSetup {
    CString m_strMaxFSDec = "00";
    CString m_strMaxFSUnit = "100";
    CString m_strMinFSDec = "00";
    CString m_strMinFSUnit = "00";
    CString m_strSamplingTime = "10";

    void LoadSettings();
    // Pads the limits, stores all five keys (the time as typed).
    void SaveSettings();
    // "WE4=" parameters (every part padded to its width).
    CString Parameter() const;
};
