#pragma once
// Waveform captures (memory types 9 and 10): one heading line, then per
// captured event its time, duration, thresholds, summary values, the level
// of every recorded period and every sample, the periods from the oldest.
// The record layout comes from the capture setup of section "VELMORO".
#include "download/ConvertCommon.h"
#include "platform/CString.h"

ConvertResult ConvertWcapFile(const CString& rawPath, const CString& outputPath);
// Two-channel captures (memory types 13 to 15): both channels' levels and
// samples per event; the kind letter of the raw file's first line and each
// event's code choose channels and thresholds. "WCAP Mode" follows the
// instrument's capture options and is written back first.
ConvertResult ConvertWcapAvFile(const CString& rawPath, const CString& outputPath);
