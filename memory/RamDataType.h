#pragma once
// How full the memory of a KDX 520 / 526 family instrument is, from its
// memory-list answer (hexadecimal counters B at 0-3, A at 4-9, C at 10-13,
// D at 14-17), as the data-type dialog shows it ("12.34%").
#include "platform/CString.h"

class CInstrument;

CString RamMemoryUsedText(CInstrument* p, const CString& counters);
