#pragma once
// Stand-in for the conversion of a downloaded item until the conversion
// dispatch is built: it converts nothing and records which raw files it
// was handed, so the chain's behaviour can be checked.
#include <vector>

#include "platform/CString.h"

std::vector<CString>& ConvertedRawFiles();
