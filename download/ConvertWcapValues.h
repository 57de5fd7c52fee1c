#pragma once
// Raw values of waveform captures as engineering values, with the
// transformer constants of the connected instrument, and the sample counts
// per mains period a capture can be set up with.
#include "instrument/WcapSampleNr.h"
#include "platform/CString.h"

// The count of the index text; an index outside the list gives "8".
CString WcapSampleNrIndexToText(const CString& index);
// Unsigned hexadecimal text in 32 bits (0 when it starts with no digit).
int HexTextToInt(const CString& text);
// Four hex digits as a signed 16-bit sample.
int HexTextToSampleInt(const CString& text);
// Volts and amperes of a raw sample (single precision).
float WcapVoltageSample(int raw);
float WcapCurrentSample(int raw);
// "%.01f" volts and "%.03f" amperes of a raw level.
CString WcapVoltageLevelText(int raw);
CString WcapCurrentLevelText(int raw);
// Seconds of a period count (hex text).
float WcapPeriodSeconds(const CString& text);
