#pragma once
// The user's regional separators ("sDecimal", "sDate", "sTime"): section
// "intl" of the settings file when it holds the key, else the user's locale,
// else the given default.
#include "platform/CString.h"

CString GetIntlSetting(const char* key, const char* defaultValue);

// A number that changes whenever GetIntlSetting may answer differently (the
// settings file or the locale environment changed): what is derived from it
// can be kept until then.
unsigned long GetIntlGeneration();
