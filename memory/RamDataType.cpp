/*
 * Turns the hexadecimal counters of a memory-list answer into a percentage: a capacity is picked
 * by serial number letter and family, the counters are added up, and newer releases then replace
 * the capacity by one worked out from the block count.
 */
#include "memory/RamDataType.h"

#include "instrument/Release.h"
#include "instrument/ValueParse.h"
#include "state/Instrument.h"

namespace {

int Counter(const CString& counters, int at, int length)
{
    return TextToInt(HexToDecimalText(counters.Mid(at, length), 0));
}

} // namespace

CString RamMemoryUsedText(CInstrument* p, const CString& counters)
{
    double capacity = 121568.0;
    int blocks = 256;
    const BOOL letterL = p->m_strSerialNumber.GetLength() > 3 && p->m_strSerialNumber[3] == 'L';
    if (letterL && p->IsKdx520Fam()) {
        capacity = 2122200.0;
        blocks = 4074;
    } else if (letterL && p->IsKdx526Fam()) {
        capacity = 2083424.0;
        blocks = 3976;
    }
    if (p->m_strModel == "KDX 481" && letterL)
        capacity = 524000.0;
    const double a = Counter(counters, 4, 6), b = Counter(counters, 0, 4);
    const double c = Counter(counters, 10, 4), d = Counter(counters, 14, 4);
    // Every area the answer reports counts, on older releases too: the
    // first counter alone showed 0 % while the energy area held records.
    double used = a + b + c;
    if (p->IsKdx526Fam())
        used += d;
    // The block count chosen above still counts here: 3976 blocks give 3976 * 524 + 62200 =
    // 2145624, the default 256 blocks give 196344.
    if (p->IsKdx526Fam() && IsReleaseAtLeast(2.00f, p->m_strRelease))
        capacity = blocks * 524.0 + 62200.0;
    if (p->IsKdx520Fam() && IsReleaseAtLeast(2.10f, p->m_strRelease))
        capacity = blocks * 524.0 + 11000.0;
    return FormatC("%.2f%%", used * 100.0 / capacity);
}
