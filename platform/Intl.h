#pragma once
// The user's regional separators ("sDecimal", "sDate", "sTime"): section
// "intl" of the settings file when it holds the key, else the user's locale,
// else the given default.
#include "platform/CString.h"

CString GetIntlSetting(const char* key, const char* defaultValue);
