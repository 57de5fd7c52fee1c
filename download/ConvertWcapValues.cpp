/*
 * Scales raw capture numbers by the connected instrument's transformer constants and formats them.
 * Levels and samples use different factors, and the constants are read on each call, so results
 * follow the instrument set at that moment.
 */
#include "download/ConvertWcapValues.h"

#include <string>

#include "download/ConvertCommon.h"
#include "instrument/ValueParse.h"
#include "state/Instrument.h"

namespace {

// Without an instrument the factors are 1, so values come out unscaled.
float Ktv() { return g_pInstrument ? g_pInstrument->m_fKtv : 1.0f; }
float KtaKti()
{
    float product = g_pInstrument ? g_pInstrument->m_fKta * g_pInstrument->m_fKti : 1.0f;
    return product;
}

CString Fixed(float value, int decimals)
{
    std::string text;
    AppendFixed(text, value, decimals);
    return CString(std::move(text));
}

} // namespace

CString WcapSampleNrIndexToText(const CString& index)
{
    int i = AtoiC(index.c_str());
    // Guards the array access; index 0 stands in for anything outside.
    if (i < 0 || i > g_nWcapSampleNrLast)
        i = 0;
    return g_astrWcapSampleNr[i];
}

int HexTextToInt(const CString& text)
{
    return static_cast<int>(ReadHexLikeScanf(text.str()));
}

int HexTextToSampleInt(const CString& text) { return static_cast<int>(HexTextToInt16(text)); }

// With a factor of 1, raw 1000 is 25 V.
float WcapVoltageSample(int raw) { return static_cast<float>(raw * 2.5 * Ktv() / 100); }

float WcapCurrentSample(int raw) { return static_cast<float>(raw * static_cast<double>(KtaKti()) * 1.131 / 10000); }

CString WcapVoltageLevelText(int raw)
{
    // Computed in single-precision steps, which can decide the last printed digit; 2300 gives
    // "23.0".
    float product = static_cast<float>(raw) * Ktv();
    float value = product / 100;
    return Fixed(value, 1);
}

CString WcapCurrentLevelText(int raw)
{
    float product = static_cast<float>(raw) * KtaKti();
    float value = product / 10000;
    return Fixed(value, 3);
}

float WcapPeriodSeconds(const CString& text)
{
    uint32_t count = static_cast<uint32_t>(HexTextToInt(text));
    if (count == 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(count) * 4 * 32 / 25170000.0);
}
