#pragma once
// The graphic printout's traces without windows: the full scale of a
// trace's variable, its prefix list, the exchange between a limit in per
// cent and its value with a prefix, and the "WE2=" texts of both variants.
#include <vector>

#include "platform/CString.h"
#include "setup/printer/PrinterSetup.h"

class CInstrument;

// Full scale of a trace's variable from the model and the transformer
// ratios of "PROGR INSTR".
double GetTraceFullScale(CInstrument& inst, int code);
// Prefix items a trace offers (" ", "k", "M", "G"): every one a value up to
// 150 % of the full scale needs.
int TracePrefixCount(double fullScale);
// A percentage as "whole" and "decimals + prefix character" (1500 % gives
// "1" and "50k").
CString GetWholePart(double percent);
CString GetDecimalPart(double percent);

// One limit of a trace as its controls show it.
struct ScaleLimit {
    CString unit = "000";  // whole per cent
    CString dec = "00";    // decimals of the per cent
    CString value;         // value without prefix
    int prefixItem = -1;   // selected prefix item; -1 none
};

// The exchange of one limit. Each step writes the other form and, as the
// controls' change notifications would, runs the step that follows from
// what it changed until the texts agree.
class CScaleExchange {
public:
    CScaleExchange(CInstrument& inst, int code, double fullScale, bool max)
        : m_inst(inst), m_nCode(code), m_fFullScale(fullScale), m_bMax(max) {}

    void PercentToValue(ScaleLimit& limit);
    void ValueToPercent(ScaleLimit& limit);

private:
    bool IsCappedAt9999() const;
    int m_nDepth = 0;
    CInstrument& m_inst;
    int m_nCode;
    double m_fFullScale;
    bool m_bMax;
};

struct GraphicTrace {
    int code = -1;
    ScaleLimit min;
    ScaleLimit max;
    int percent = 0; // variant 2: "Percent" (selected item + 1, 0 for none)
};

// The "WE2=" field of a trace's variable (variant 1), "0FF," when the model
// has none for it.
CString GraphicVariableField(int code, int n);
// "WE2=" parameters of variant 1 (limits padded) and variant 2.
CString GraphicParameter(const std::vector<GraphicTrace>& traces, const CString& time, int continous);
CString GraphicParameter2(const std::vector<GraphicTrace>& traces, const CString& time, int continous);
// The jobs: variant 1 81 (+82); variant 2 WE0=00, WE0=02, 81 (+82).
std::vector<PrinterStep> GraphicJob(const std::vector<GraphicTrace>& traces, const PrintWindow& window, int variant);
