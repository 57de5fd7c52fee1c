/*
 * Decodes what recorded memory packs into numbers: dates, harmonic variable numbers and full
 * scales, and tells apart empty and damaged records with a zero date. The date code shares
 * g_anDaysInMonth, whose February entry AppendPackedDate sets for its own year and leaves that
 * way. The harmonic and full-scale functions depend on the current instrument and fall back to
 * fixed values when there is none.
 */
#include "download/ConvertUtils.h"

#include <cstdint>

#include "download/ConvertCommon.h"
#include "instrument/StampGate.h"
#include "state/Instrument.h"
#include "instrument/Release.h"

int g_anDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

void AppendPackedDate(std::string& out, std::string_view packed, char dateSep)
{
    uint32_t value;
    int len = static_cast<int>(packed.size());
    // Eight hex digits fill 32 bits; an empty, longer or irregular text goes to the lenient
    // reader.
    if (len == 0 || len > 8 || !ParseHexExact(packed.data(), len, value))
        value = ReadHexLikeScanf(packed);
    int year = static_cast<int>(value >> 11);
    int day = static_cast<int>(value & 0x7FF);
    int fullYear = year + 2000;
    // Must precede the loop, which reads this entry directly and through DaysInMonth. "C03C" is
    // year 24, day 60: a leap year, so 60 - 31 = 29, the 29th of February.
    g_anDaysInMonth[1] = (fullYear % 4 == 0 && (fullYear % 100 != 0 || fullYear % 400 == 0)) ? 29 : 28;
    int month = 0, sum = 0;
    // December takes whatever is left: the table ends there.
    while (month < 11 && day - sum > g_anDaysInMonth[month]) {
        sum += DaysInMonth(year, month);
        ++month;
    }
    // Day 0 passes no month and comes out as day 00 of January.
    AppendZeroFilled(out, static_cast<unsigned>(day - sum), 2);
    out += dateSep;
    AppendZeroFilled(out, static_cast<unsigned>(month + 1), 2);
    out += dateSep;
    AppendZeroFilled(out, static_cast<unsigned>(year), 2);
}

CString PackedDateToText(const CString& packed, char dateSep)
{
    std::string out;
    AppendPackedDate(out, packed.str(), dateSep);
    return CString(std::move(out));
}

CString PackedDateToText(const CString& packed) { return PackedDateToText(packed, StampStyle::Frame().date); }

int DaysInMonth(int /*year*/, int month)
{
    if (month < 0 || month > 11)
        return 0;
    return g_anDaysInMonth[month];
}

// Call it once per number: in the shorter numbering a result such as 121 lies inside a block
// itself and would be split again. A return of 0 can also mean the first order, so only a changed
// number proves a match.
int SplitHarmonicVariableNumber(int* number)
{
    if (!number)
        return 0;
    CInstrument* inst = g_pInstrument;
    bool extended = inst
        && ((inst->IsKdx526Fam() && IsReleaseAtLeast(1.3f, inst->m_strRelease))
            || (inst->IsKdx520Fam() && IsReleaseAtLeast(2.1f, inst->m_strRelease)));
    int first = extended ? 257 : 64;
    int orders = extended ? 50 : 31;
    // Extended blocks leave one number free between them: 257 to 306, then 308 to 357. So 310
    // becomes 122 with index 2, and 307 stays as it is.
    int stride = extended ? 51 : 31;
    for (int block = 0; block < 6; ++block) {
        int start = first + block * stride;
        if (*number >= start && *number < start + orders) {
            int index = *number - start;
            *number = 121 + block;
            return index;
        }
    }
    return 0;
}

float GetMemoryFullScale(int code)
{
    CInstrument* inst = g_pInstrument;
    if (!inst)
        return 100.0f;
    switch (code) {
    case 0: case 4: case 5: case 6:
        return inst->m_fMsv3 * inst->m_fKtv;
    case 1: case 2: case 3:
        return inst->m_fMsv * inst->m_fKtv;
    case 7: case 8: case 9: case 10: case 36: case 59: case 90: case 91: case 92: case 94:
        return inst->m_fMsa * inst->m_fKta;
    case 11: case 12: case 13: case 14: case 51: case 52: case 53: case 54:
        return inst->m_fFsPowerFactor;
    case 15: case 19: case 23: case 35: case 80: case 81: case 93:
        return inst->m_fMsw3 * inst->m_fKta * inst->m_fKtv;
    case 16: case 17: case 18: case 20: case 21: case 22: case 24: case 25: case 26:
        return inst->m_fMsw * inst->m_fKta * inst->m_fKtv;
    case 31: case 32: case 33: case 34: case 48: case 49: case 50: case 237: case 238: case 239:
        return 1.0f;
    case 241: case 242: case 243:
        // m_fKta enters squared: 100 gives 0.2. Kdx52xValue multiplies the raw count by this
        // directly, without dividing by 32768.
        return static_cast<float>(inst->m_fKta * 0.00002 * inst->m_fKta);
    default:
        return 100.0f;
    }
}

bool ZeroDateRecordMayBeWritten(std::string_view record)
{
    // A text of fewer than four characters has no date to judge and passes too.
    if (record.size() < 4 || record.substr(0, 4) != "0000")
        return true;
    return record.find_first_not_of('0') == std::string_view::npos;
}
