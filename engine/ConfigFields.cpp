// Parsers of the configuration answer fields.
#include "engine/ConfigFields.h"

#include <cstdlib>
#include <cstring>

#include "instrument/Identity.h"
#include "instrument/ValueParse.h"
#include "platform/Profile.h"
#include "state/Instrument.h"

namespace {

// The value text after a key (the key's own text included in `key`), or
// after the key and one more character (the '=' that follows the keys
// written without it). -1 when the key is absent.
int ValueStart(const CString& text, const char* key, int skip = 0)
{
    // Find takes the first match anywhere in the text, so the '=' inside a key matters: "FSA="
    // cannot match "FSA3=", and the two can stand in any order.
    const int at = text.Find(key);
    return at < 0 ? -1 : at + static_cast<int>(std::strlen(key)) + skip;
}

// The result of ParseValueText is not looked at; a text from which it stores nothing counts as 0.
float ValueOf(const CString& text)
{
    float value = 0.0f;
    ParseValueText(text, &value);
    return value;
}

// Up to the next ';'; empty when none follows.
CString SemicolonValue(const CString& text, int start)
{
    const int end = text.Find(';', start);
    return end < 0 ? CString() : text.Mid(start, end - start);
}

// The part after the point is read as a whole number of thousandths, so it needs three digits:
// "0005.250" gives 5 + 250 / 1000 = 5.25. Without a point the whole field is one number.
float SplitValue(const CString& field)
{
    const int point = field.Find('.');
    if (point < 0)
        return ValueOf(field);
    return ValueOf(field.Left(point)) + ValueOf(field.Mid(point + 1)) / 1000.0f;
}

// Fixed positions: characters 0-3 are the whole part, character 4 is skipped whatever it is, and
// up to four characters from position 5 count as thousandths. "0005.250" gives 5.25.
float FourThreeValue(const CString& field) { return ValueOf(field.Left(4)) + ValueOf(field.Mid(5, 4)) / 1000.0f; }

// How the end of a value is found: at the next ';', or by a fixed count of 7, 8 or 9 characters.
// The split forms and FourThree also add up the two sides of the point separately.
enum class Form { Semicolon, Fixed7, Split8, Split9, FourThree };

float ReadForm(const CString& text, int start, Form form)
{
    switch (form) {
    case Form::Semicolon:
        return ValueOf(SemicolonValue(text, start));
    case Form::Fixed7:
        return ValueOf(text.Mid(start, 7));
    case Form::Split8:
        return SplitValue(text.Mid(start, 8));
    case Form::Split9:
        return SplitValue(text.Mid(start, 9));
    case Form::FourThree:
        return FourThreeValue(text.Mid(start, 9));
    }
    return 0.0f;
}

// A key that is absent leaves the field as it was, so an answer carrying only some of the scales
// updates just those.
void ReadScale(const CString& text, const char* key, float* field, Form form)
{
    const int start = ValueStart(text, key);
    if (start >= 0)
        *field = ReadForm(text, start, form);
}

// Reads one character only: "VER=12" gives 1. A character that is not a digit gives 0, while -1 is
// kept for an absent key so that callers can tell the two apart.
int DigitValue(const CString& text, const char* key)
{
    const int start = ValueStart(text, key);
    return start < 0 ? -1 : std::atoi(text.Mid(start, 1));
}

} // namespace

void StoreOutputsSummary()
{
    // g_pInstrument is used without a test here, so an instrument must exist before the call;
    // BuildIoCodeFromConfig checks that first.
    WriteProfileString("VELMORO", "Outputs", g_pInstrument->m_ioModules.BuildSummary());
}

// The code is a comma-separated row of two-character fields in fixed order. "OA=02;OD=04;ID=08;"
// gives "02,04,08,00,00", and "MC=01;" in the same text would add ",01" at the end.
CString BuildIoCodeFromConfig(CString text)
{
    if (text.IsEmpty() || !g_pInstrument)
        return CString();
    CInstrument& inst = *g_pInstrument;
    auto two = [&text](const char* key, const char* absent) {
        const int start = ValueStart(text, key);
        return start < 0 ? CString(absent) : text.Mid(start, 2);
    };
    CString code = two("OA=", "00") + ",";
    // For these instruments the second field is fixed at "02", and an "OD=" in the text is not
    // read.
    if (inst.m_strSerialNumber[1] == 'E' && inst.HasMemoryLettersRDNoF())
        code += "02,";
    else
        code += two("OD=", "00") + ",";
    code += two("ID=", "00") + ",";
    // The fourth field has no key in the text and is constant; it holds the place so that "SP="
    // stays fifth.
    code += "00";
    code += "," + two("SP=", "00");
    // The sixth field exists only when the key does, so the code has five or six fields.
    if (ValueStart(text, "MC=") >= 0)
        code += "," + two("MC=", "00");
    // The list must be rebuilt before the summary is stored, because the summary is made from the
    // instrument's module list.
    BuildIoListFromCode(code);
    StoreOutputsSummary();
    return code;
}

// The caller gets the four raw characters back, while the record and the profile get the readable
// size. Without the key both keep their earlier value.
CString ParseRamField(CString text)
{
    const int start = ValueStart(text, "RAM=");
    if (text.IsEmpty() || start < 0 || !g_pInstrument)
        return CString();
    const CString digits = text.Mid(start, 4);
    // atoi stops at the first character that is not a digit, so a shorter value such as "512;"
    // still reads as 512.
    const int value = std::atoi(digits);
    CString size;
    switch (value) {
    case 4096: size = "4 MB"; break;
    case 2048: size = "2 MB"; break;
    case 1024: size = "1 MB"; break;
    case 512: size = "512 kB"; break;
    case 256: size = "256 kB"; break;
    case 128: size = "128 kB"; break;
    case 32: size = "32 kB"; break;
    default: size = "None"; break;
    }
    // Sizes missing from the table but within 33 to 1024 are shown as they came: 640 becomes "640
    // k". Others, such as 16 or 3000, stay "None".
    if (size == "None" && value >= 33 && value <= 1024)
        size = FormatC("%d k", value);
    g_pInstrument->m_strRamSize = size;
    WriteProfileString("VELMORO", "Ram", size);
    return digits;
}

void ParseSpectrumField(CString text)
{
    // The option is appended once: a repeated answer finds "SPECT" already there.
    if (g_pInstrument && text.Find("SPECTRUM") >= 0 && g_pInstrument->m_strOptions.Find("SPECT") < 0)
        g_pInstrument->m_strOptions += "SPECT";
}

void ParseWinField(CString text)
{
    if (g_pInstrument && text.Find("WIN") >= 0 && g_pInstrument->m_strOptions.Find("WIN") < 0)
        g_pInstrument->m_strOptions += "WIN";
}

void ParseScaleFields(CString text)
{
    if (text.IsEmpty() || !g_pInstrument)
        return;
    CInstrument& inst = *g_pInstrument;
    const bool kdx52x = inst.IsKdx520Fam() || inst.IsKdx526Fam();
    const bool iz = inst.IsSerialIZ();
    // The model alone is not enough: these instruments use the ';' forms only while m_bOutputPT is
    // set.
    const bool letterPt = (inst.IsSerialIXOrIAOrKdx472() || inst.IsRzv430() || inst.IsRzv6030() ||
                              inst.IsKdx507() || inst.IsKdx505()) &&
                          inst.m_bOutputPT;
    const bool semi = kdx52x || iz || letterPt;
    ReadScale(text, "KTA=", &inst.m_fKta, semi ? Form::Semicolon : Form::FourThree);
    // The three groups of conditions are not interchangeable from key to key. Here iz and letterPt
    // are tested before kdx52x, which has its own eight-character form; "KTI=" below looks at
    // kdx52x alone.
    ReadScale(text, "KTV=", &inst.m_fKtv, (iz || letterPt) ? Form::Semicolon : kdx52x ? Form::Split8 : Form::Split9);
    ReadScale(text, "KTI=", &inst.m_fKti, kdx52x ? Form::Semicolon : Form::FourThree);
    ReadScale(text, "FSA=", &inst.m_fFsa, (iz || letterPt) ? Form::Semicolon : Form::Fixed7);
    ReadScale(text, "FSA3=", &inst.m_fFsa3, Form::Fixed7);
    ReadScale(text, "FSN=", &inst.m_fFsn, Form::Fixed7);
    ReadScale(text, "FSV=", &inst.m_fFsv, semi ? Form::Semicolon : Form::Fixed7);
    ReadScale(text, "FSV3=", &inst.m_fFsv3, semi ? Form::Semicolon : Form::Fixed7);
    ReadScale(text, "FSW=", &inst.m_fFsw, semi ? Form::Semicolon : Form::Fixed7);
    ReadScale(text, "FSW3=", &inst.m_fFsw3, kdx52x ? Form::Semicolon : Form::Fixed7);
    ReadScale(text, "FSLA=", &inst.m_fFsla, Form::Fixed7);
    // The "MS" keys end at ';' on every model.
    ReadScale(text, "MSA=", &inst.m_fMsa, Form::Semicolon);
    ReadScale(text, "MSA3=", &inst.m_fMsa3, Form::Semicolon);
    ReadScale(text, "MSN=", &inst.m_fMsn, Form::Semicolon);
    ReadScale(text, "MSV=", &inst.m_fMsv, Form::Semicolon);
    ReadScale(text, "MSV3=", &inst.m_fMsv3, Form::Semicolon);
    ReadScale(text, "MSW=", &inst.m_fMsw, Form::Semicolon);
    ReadScale(text, "MSW3=", &inst.m_fMsw3, Form::Semicolon);
    // Read last on purpose of order: "FA=" overrides what "FSA=", "FSA3=" and "FSN=" stored above.
    // "FA=100;" sets all three fields to 100.
    const int fa = ValueStart(text, "FA=");
    if (fa >= 0) {
        inst.m_fFsa = ReadForm(text, fa, Form::Semicolon);
        inst.m_fFsa3 = inst.m_fFsa;
        inst.m_fFsn = inst.m_fFsa;
    }
}

void ParseCsdoField(CString text)
{
    const int start = ValueStart(text, "CSDO", 1);
    if (g_pInstrument && start >= 0)
        g_pInstrument->m_strCsdo = text.Mid(start, 3);
}

void ParseMemoField(CString text)
{
    // The value runs to the end of the text, with no cut at ';'.
    const int start = ValueStart(text, "Memo", 1);
    if (g_pInstrument && start >= 0)
        g_pInstrument->m_strMemoryTypes = text.Mid(start);
}

void ParseCpu2Field(CString text)
{
    const int start = ValueStart(text, "CPU2", 1);
    if (g_pInstrument && start >= 0)
        g_pInstrument->m_strCpu2Options = text.Mid(start, 6);
}

void ParseModeField(CString text)
{
    const int start = ValueStart(text, "MODE", 1);
    if (!g_pInstrument || start < 0)
        return;
    // A list without its closing ';' is not stored, and the earlier one stays.
    const int end = text.Find(';', start);
    if (end >= 0)
        g_pInstrument->m_strModeList = text.Mid(start, end - start);
}

void ParseCpu2RField(CString text)
{
    if (text.IsEmpty() || !g_pInstrument)
        return;
    const int start = ValueStart(text, "CPU2R", 1);
    // Unlike most parsers here, an absent key overwrites the field, with "NONE".
    g_pInstrument->m_strCpu2R = start < 0 ? CString("NONE") : text.Mid(start, 4);
}

void ParseWcasField(CString text)
{
    const int start = ValueStart(text, "WCAS", 1);
    if (!g_pInstrument || start < 0)
        return;
    const int comma = text.Find(',', start);
    if (comma < 0)
        return;
    // The first part is stored as soon as its comma is found; the second also needs a ';' after
    // it, otherwise it keeps its earlier value.
    g_pInstrument->m_strWcasFirst = text.Mid(start, comma - start);
    const int end = text.Find(';', comma + 1);
    if (end >= 0)
        g_pInstrument->m_strWcasSecond = text.Mid(comma + 1, end - comma - 1);
}

void ParseNmField(CString text)
{
    if (text.IsEmpty() || !g_pInstrument)
        return;
    const int start = ValueStart(text, "NM=");
    // An absent key is stored as "0", so an earlier value does not survive.
    g_pInstrument->m_strNmField = start < 0 ? CString("0") : text.Mid(start, 1);
}

void ParseVerField(CString text)
{
    // A negative result means the key is absent, and the stored number is then kept; the three
    // parsers below follow the same rule.
    const int v = DigitValue(text, "VER=");
    if (g_pInstrument && v >= 0)
        g_pInstrument->m_nVer = v;
}

void ParseEnhField(CString text)
{
    const int v = DigitValue(text, "ENH=");
    if (g_pInstrument && v >= 0)
        g_pInstrument->m_nEnh = v;
}

void ParsePfField(CString text)
{
    const int v = DigitValue(text, "PF=");
    if (g_pInstrument && v >= 0)
        g_pInstrument->m_nPf = v;
}

void ParseKFactField(CString text)
{
    const int v = DigitValue(text, "KFACT=");
    if (g_pInstrument && v >= 0)
        g_pInstrument->m_nKFactor = v;
}
