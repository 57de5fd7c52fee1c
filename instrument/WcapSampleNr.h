#pragma once
// The sample counts per mains period a waveform capture can be set up with,
// by setup index, shared by the capture page and the capture converters.
#include "platform/CString.h"

// "8", "16", "32", "64".
extern const CString g_astrWcapSampleNr[4];
// The highest valid index.
extern int g_nWcapSampleNrLast;
