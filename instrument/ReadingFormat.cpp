/*
 * Learns how the instrument writes its readings and checks that an answer keeps the expected
 * layout. Learn takes digit counts and prefix from a sample text and files them by variable code,
 * and by harmonic order where one is given; the getters read them back. CheckReadingAnswerFormat
 * walks an answer as a row of fixed-width fields whose widths depend on the connected model.
 */
#include "instrument/ReadingFormat.h"

#include <cstring>

#include "state/Instrument.h"
#include "instrument/Release.h"
#include "platform/Profile.h"
#include "state/ReportedValues.h"

const char FIELD_PREFIX_CHARS[] = " mkMG";

namespace {

bool ValidCode(int code) { return code >= 0 && code < CReadingFormat::kEntries; }
bool ValidOrder(int order) { return order >= 0 && order < CReadingFormat::kOrders; }

// Width of the optional field: the clamp field on instruments in wiring 9
// that carry it, 8 wide when the clamps are the 10 A type.
int OptionalFieldWidth(CInstrument* inst)
{
    if (!inst)
        return 7;
    // From release 2.00 this model has the wide field whatever its wiring or clamp setting.
    if (inst->IsKdx9300() && IsReleaseAtLeast(2.00f, inst->m_strRelease))
        return 8;
    bool family = inst->IsKdx9201OrKdx9200Rel500() || inst->IsKdx9300();
    if (family && inst->m_nWiringMode == 9) {
        // From 5.63 the clamp field needs both options absent; from 6.05 they no longer matter.
        // Release 5.70 with the Vdrop option therefore gives 7 even when the setting is "10".
        bool clamp = inst->IsKdx9300() || IsReleaseAtLeast(6.05f, inst->m_strRelease)
            || (IsReleaseAtLeast(5.63f, inst->m_strRelease) && !inst->HasVdropOption() && !inst->HasMmavgOption());
        if (clamp)
            return GetInstrumentString("PROGR INSTR", "Clamp FS", "00") == "10" ? 8 : 7;
    }
    return 7;
}

} // namespace

CReadingFormat::CReadingFormat() : m_nCount(kEntries)
{
    std::memset(m_aEntry, 0, sizeof m_aEntry);
    std::memset(m_abOrderPrefix, 0, sizeof m_abOrderPrefix);
    std::memset(m_abOrderIntegerDigits, 0, sizeof m_abOrderIntegerDigits);
}

// "12.34k" gives 4 digits, 2 integer digits and prefix 'k'. Without a point Find returns -1 and
// the integer digits stay 0. The prefix is not reset, so a text without one keeps the prefix
// learned before.
void CReadingFormat::Learn(int code, int order, CString text)
{
    if (!ValidCode(code) || text.IsEmpty())
        return;
    ReadingFormatEntry& e = m_aEntry[code];
    e.digits = 0;
    e.integerDigits = 0;
    int point = text.Find('.');
    for (int i = 0; i < text.GetLength(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            ++e.digits;
        else if (c == ' ' || c == 'k' || c == 'M' || c == 'G')
            e.prefix = c;
        if (i < point)
            e.integerDigits = e.digits;
    }
    // Any other order, such as -1, updates just the code's own entry.
    if (ValidOrder(order)) {
        int row = OrderRowOf(code);
        m_abOrderPrefix[row][order] = e.prefix;
        m_abOrderIntegerDigits[row][order] = e.integerDigits;
    }
}

unsigned char CReadingFormat::GetDigitCount(int code) const
{
    return ValidCode(code) ? m_aEntry[code].digits : 0;
}

// Order -1 asks for the code's latest prefix; a code or order out of range gives 0.
char CReadingFormat::GetPrefix(int code, int order) const
{
    if (!ValidCode(code))
        return 0;
    if (order == -1)
        return m_aEntry[code].prefix;
    return ValidOrder(order) ? m_abOrderPrefix[OrderRowOf(code)][order] : 0;
}

unsigned char CReadingFormat::GetIntegerDigits(int code, int order) const
{
    if (!ValidCode(code))
        return 0;
    if (order == -1)
        return m_aEntry[code].integerDigits;
    return ValidOrder(order) ? m_abOrderIntegerDigits[OrderRowOf(code)][order] : 0;
}

// Codes outside both sets, including invalid ones, get 10000.
float CReadingFormat::GetDivisor(int code) const
{
    if (code >= 0 && code <= 6)
        return 100.0f;
    if (code == 12 || code == 16 || code == 20 || code == 24 || code == 31 || code == 35)
        return 1000.0f;
    return 10000.0f;
}

// Row 0 is shared by the codes not listed, so the last one learned for an order overwrites the
// others; code 12 has row 1 and code 47 row 12.
int CReadingFormat::OrderRowOf(int code)
{
    static const int kCodes[] = {12, 16, 20, 24, 35, 36, 42, 43, 44, 45, 46, 47};
    for (int i = 0; i < 12; ++i)
        if (kCodes[i] == code)
            return i + 1;
    return 0;
}

BOOL EndsWithUnitPrefix(const CString& field)
{
    if (field.IsEmpty())
        return FALSE;
    char last = field[field.GetLength() - 1];
    // The NUL test is needed because strchr also matches the terminator. A blank counts as a
    // prefix, so "230.1 " passes.
    return last != '\0' && std::strchr(FIELD_PREFIX_CHARS, last) != nullptr;
}

// Each checked field must end in a prefix character. The field order is fixed, and a wrong width
// shifts all later fields.
BOOL CheckReadingAnswerFormat(const CString& answer, int harmonicWidth, BOOL extraPairs, int extraPairCount,
                              BOOL optionalField, int lastWidth)
{
    int pos = 0;
    // Checks `count` fields of `width` characters from pos on.
    auto fields = [&answer, &pos](int count, int width) {
        for (int k = 0; k < count; ++k) {
            // Fields beyond the end of the answer pass, so a short answer is not rejected for its
            // length. A width of zero or less checks nothing and does not advance.
            if (width > 0 && pos < answer.GetLength() && !EndsWithUnitPrefix(answer.Mid(pos, width)))
                return false;
            pos += width > 0 ? width : 0;
        }
        return true;
    };
    CInstrument* inst = g_pInstrument;

    if (!fields(23, 7) || !fields(12, harmonicWidth))
        return FALSE;
    if (extraPairs) {
        if (!fields(2, 11))
            return FALSE;
        // A count of 4 takes four fields, 44 characters; any other takes 22.
        if (extraPairCount == 4 && !fields(2, 11))
            return FALSE;
    }
    if (!fields(8, 9) || !fields(4, 7))
        return FALSE;
    if (inst && (inst->IsKdx7300OrKdx7140S() || inst->IsKdx9300())) {
        // These models have seven characters here that are stepped over unchecked.
        pos += 7;
    } else if (!fields(1, harmonicWidth)) {
        return FALSE;
    }
    if (!fields(1, 6))
        return FALSE;
    if (optionalField && !fields(1, OptionalFieldWidth(inst)))
        return FALSE;
    if (inst && (inst->IsKdx9201OrKdx9200Rel500() || inst->IsKdx9300()) && inst->HasMemoryLetterFOrRD()
        && !fields(1, lastWidth))
        return FALSE;
    return TRUE;
}
