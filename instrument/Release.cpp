#include "instrument/Release.h"

#include <cstdlib>
#include <string>

#include "instrument/Identity.h"
#include "platform/CLocale.h"
#include "state/Instrument.h"

namespace {

// Reads the leading number of the text as a single-precision float in the
// "C" locale. FALSE when the text does not start with a number: such a text
// compares as neither at least, below nor equal.
bool ReadReleaseNumber(const CString& text, float* pValue)
{
    // The same release is asked about many times an answer: the last text
    // read is remembered (at first the empty text, which reads as no number).
    thread_local std::string lastText;
    thread_local bool lastValid = false;
    thread_local float lastValue = 0.0f;
    if (lastText != text.str()) {
        const char* begin = text.c_str();
        char* end = nullptr;
        const float value = strtof_l(begin, &end, CLocaleHandle());
        lastText = text.str();
        lastValid = end != begin;
        lastValue = value;
    }
    if (!lastValid)
        return false;
    *pValue = lastValue;
    return true;
}

} // namespace

BOOL IsReleaseAtLeast(float release, CString text)
{
    if (text.GetLength() < 4)
        return FALSE;
    int point = text.Find('.');
    CString cut = point >= 0 ? text.Left(point + 3) : text.Left(2);
    float value;
    if (!ReadReleaseNumber(cut, &value))
        return FALSE;
    return value >= release ? TRUE : FALSE;
}

BOOL IsReleaseBelow(float release, CString text)
{
    if (text.GetLength() < 4)
        return FALSE;
    float value;
    if (!ReadReleaseNumber(text.Left(4), &value))
        return FALSE;
    return value < release ? TRUE : FALSE;
}

BOOL IsReleaseEqual(float release, CString text)
{
    if (text.GetLength() < 4)
        return FALSE;
    float value;
    if (!ReadReleaseNumber(text.Left(4), &value))
        return FALSE;
    return value == release ? TRUE : FALSE;
}

BOOL IsKnownModelName(const CString& name)
{
    static const char* const kNames[] = {
        "KDX 500", "KDX 530", "RZV 514", "KDX 7100", "KDX 7101", "KDX 9200", "KDX 9201", "KDX 7110",
        "KDX 8400", "KDX 520", "RZV 6040", "KDX 526", "KDX 7140", "KDX 481", "KDX 7160", "KDX 472",
        "KDX 504", "RZV 6030", "KDX 507", "KDX 505", "RZV 430", "KDX 503", "RZV 7102", "BQJ 7100",
        "RZV 7100", "HVL 7100", "HVL 2400", "KDX 58X", "KDX 50", "HVL 500", "KDX 40", "HVL 400",
    };
    for (const char* known : kNames) {
        if (name == known)
            return TRUE;
    }
    return FALSE;
}

BOOL IsSupportedIdCode(const CString& code)
{
    CString name = ModelNameFromIdCode(code);
    if (!g_pInstrument)
        return IsKnownModelName(name);
    // Stored whatever the answer: the capability tests see the new code from now on.
    g_pInstrument->m_strSerialNumber = code;
    if (g_pInstrument->IsKdx7300OrKdx7140S())
        return TRUE;
    if (g_pInstrument->IsKdx9300())
        return TRUE;
    return IsKnownModelName(name);
}
