/*
 * Builds short texts for captions, commands, file dialogs and port settings, mostly by cutting
 * items out of language strings that hold separated lists. ExtractListItem does the cutting for
 * the memory-type, file-filter and port functions and for the answer check, so its counting from 0
 * and its empty result for a missing item carry through to them. Several functions read the global
 * instrument, which may be null, and each of those has its own result for that case. The symbol
 * functions only compute coordinates.
 */
#include "instrument/SharedText.h"

#include "state/Instrument.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "platform/LangStrings.h"

namespace {

// Only A to Z change, whatever the locale, so accented letters still differ by case in both
// comparisons built on this.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const CString& a, const CString& b)
{
    if (a.GetLength() != b.GetLength())
        return false;
    for (int i = 0; i < a.GetLength(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

int WiringMode() { return g_pInstrument ? g_pInstrument->m_nWiringMode : 0; }

} // namespace

CString ExtractListItem(const CString& list, int index, char separator)
{
    if (index < 0)
        return CString();
    int start = 0;
    // Each pass moves start just past one separator. For "a,b,c" and index 1, start becomes 2, the
    // next separator is at 3, and Mid(2, 1) gives "b".
    for (int k = 0; k < index; ++k) {
        int next = list.Find(separator, start);
        if (next < 0)
            return CString();
        start = next + 1;
    }
    int end = list.Find(separator, start);
    return end < 0 ? list.Mid(start) : list.Mid(start, end - start);
}

int CountListItems(const CString& list, char separator)
{
    if (list.IsEmpty())
        return 0;
    // Empty items count too: "a,,b" has 3 items and "a," has 2.
    int n = 1;
    for (char c : list.str())
        if (c == separator)
            ++n;
    return n;
}

void ExpandCaptionPlaceholder(CString& caption, int wiringMode)
{
    int at = caption.Find('@');
    if (caption.IsEmpty() || at < 0)
        return;
    CString before = caption.Left(at);
    CString after = caption.Mid(at + 1);
    CString word;
    if (wiringMode == 6) {
        CInstrument* i = g_pInstrument;
        // Stops at the first true test: IsKdx507/IsKdx505 rename the model.
        bool ownWord = i
            && (i->IsKdx7300OrKdx7140S() || i->IsKdx9300() || i->IsSerialIXOrIAOrKdx472() || i->IsRzv430()
                || i->IsRzv6030() || i->IsKdx507() || i->IsKdx505());
        // On these models a caption containing "STEM" loses its "@" without getting a word.
        if (ownWord)
            word = caption.Find("STEM") >= 0 ? CString() : LoadLangString(329);
        else
            word = LoadLangString(60142);
    } else if (wiringMode == 7 || wiringMode == 8) {
        // The word stays empty in these modes; without the trim, blanks on both sides of "@" would
        // end up next to each other.
        after.TrimLeft();
    } else {
        word = LoadLangString(60143);
    }
    caption = before + word + after;
    caption.TrimLeft();
}

void InsertAtPlaceholder(CString& text, const CString& value)
{
    // An empty value leaves the "@" in the text, so a later call can still fill it.
    if (text.IsEmpty() || value.IsEmpty())
        return;
    int at = text.Find('@');
    if (at < 0)
        return;
    text = text.Left(at) + value + text.Mid(at + 1);
}

CString SpacesToUnderscores(CString text)
{
    text.Replace(' ', '_');
    return text;
}

// Codes outside the ranges give an empty field. In the last form code 133 becomes 33, hex 21, so
// "121,"; code 132 is one of those skipped.
CString VariableCodeToCommandField(int code)
{
    CInstrument* i = g_pInstrument;
    if (!i)
        return CString();
    // Here the field is the bare number, without the trailing comma of the two coded forms below.
    if (i->IsKdx8400())
        return IntToString(code);
    const CString& rel = i->m_strRelease;
    bool harmonicFamily = i->IsKdx9201OrKdx9200Rel500() || i->IsKdx9300() || i->IsKdx7300OrKdx7140S();
    // The length test must come first, since rel[10] is the eleventh character.
    if (harmonicFamily && rel.GetLength() >= 11 && (rel[10] == 'C' || rel[10] == 'D')) {
        int group = code / 100, order = code % 100;
        // Each group takes 51 numbers from 256 on. Code 312 is group 3, order 12: 256 + 102 + 12 =
        // 370, written in hex as "172,".
        if (code > 0 && group >= 1 && group <= 7 && order >= 1 && order <= 50)
            return FormatC("%X,", 256 + 51 * (group - 1) + order);
        return CString();
    }
    // Six blocks of 31 harmonic orders, each followed by one code without a field.
    if (code >= 101 && code <= 291 && (code - 101) % 32 != 31)
        return FormatC("1%02X,", code - 100);
    return CString();
}

BOOL IsCounterVariable(int c)
{
    return (c >= 27 && c <= 30) || c == 37 || c == 55 || c == 56 || c == 60 || c == 61 || (c >= 64 && c <= 79)
        || (c >= 234 && c <= 236) || (c >= 247 && c <= 250);
}

BOOL IsWiringModeZeroOrSixToEight()
{
    CInstrument* i = g_pInstrument;
    // No instrument gives FALSE here, although WiringMode() reports 0 in that case.
    if (!i)
        return FALSE;
    int w = i->m_nWiringMode;
    return w == 0 || w == 6 || w == 7 || w == 8 || i->IsKdx7300OrKdx7140SRel213NotWiring067();
}

BOOL IsAnswerFieldTwo(const CString& answer, int length)
{
    CInstrument* i = g_pInstrument;
    int part = (i && (i->HasVdropOption() || i->HasMmavgOption())) ? 2 : 1;
    CString text = ExtractListItem(answer, part, ';');
    // Items count from 0, so field 5 is the sixth one. A part of another length is rejected before
    // its field is parsed.
    return !text.IsEmpty() && text.GetLength() == length && TextToInt(ExtractListItem(text, 5, ',')) == 2;
}

CString GetMemoryFileTypeName(int n)
{
    return ExtractListItem(LoadLangString(60641), n + 1, ',');
}

// The position counts from the list's first item, so it is one above the n that
// GetMemoryFileTypeName takes: the name of type 3 sits at 4.
int FindMemoryFileType(const CString& name)
{
    CString list = LoadLangString(60641);
    int count = CountListItems(list, ',');
    for (int k = 0; k < count; ++k)
        if (EqualNoCase(ExtractListItem(list, k, ','), name))
            return k;
    return count;
}

CString GetRamMemoryFileTypeName(int choice)
{
    static const int kTypes[] = {1, 3, 4, 5};
    if (choice < 1 || choice > 4)
        return CString();
    return GetMemoryFileTypeName(kTypes[choice - 1]);
}

CString BuildFileDialogFilter(int index)
{
    // Indexes 0 and 1 both mean the first pair. Index 3 becomes 2 and reads items 4 and 5.
    int i = index > 0 ? index - 1 : index;
    CString list = LoadLangString(60666);
    return ExtractListItem(list, 2 * i, '|') + "|" + ExtractListItem(list, 2 * i + 1, '|') + "|";
}

CString GetFileTypeDescription(int index)
{
    int i = index > 0 ? index - 1 : index;
    CString description = ExtractListItem(LoadLangString(60666), 2 * i, '|');
    // The search is case-sensitive, and the cut drops the word and whatever follows it.
    int files = description.Find("files");
    if (files < 0)
        return CString();
    description = description.Left(files);
    description.TrimRight();
    return description;
}

int BuildGraphVariableCaptions(CString texts[], int capacity)
{
    if (!texts || capacity < 10)
        return 0;
    int wiring = WiringMode();
    CString suffix = " " + LoadLangString(125) + IntToString(wiring);
    // The lambda works on its own copy, because ExpandCaptionPlaceholder changes the text it is
    // given.
    auto expanded = [wiring](CString text) {
        ExpandCaptionPlaceholder(text, wiring);
        return text;
    };
    texts[0] = expanded(LoadLangString(61401)) + suffix;
    texts[1] = LoadLangString(61402) + suffix;
    texts[2] = LoadLangString(61403) + suffix;
    texts[3] = LoadLangString(61404) + suffix;
    texts[4] = LoadLangString(60299) + suffix;
    texts[5] = expanded(LoadLangString(62607) + suffix);
    texts[6] = expanded(LoadLangString(62608) + suffix);
    texts[7] = LoadLangString(62615);
    texts[8] = expanded(LoadLangString(61417)) + "-I" + suffix;
    texts[9] = expanded(LoadLangString(61417)) + "-C" + suffix;

    auto clear = [texts](int first, int last) {
        for (int k = first; k <= last; ++k)
            texts[k].Empty();
    };
    // Captions are blanked in place, so the others keep their index and the result stays 10. Mode
    // 8 keeps only 0 and 5, while mode 0 keeps all ten.
    switch (wiring) {
    case 1:
    case 2:
    case 4:
    case 5:
        clear(4, 4);
        break;
    case 3:
        clear(2, 4);
        break;
    case 6:
        clear(3, 3);
        break;
    case 7:
        clear(1, 4);
        break;
    case 8:
        clear(1, 4);
        clear(6, 9);
        break;
    default:
        break;
    }
    return 10;
}

CString BaudIndexToText(int index)
{
    static const int kBaud[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (index < 0 || index > 9)
        return CString();
    return IntToString(kBaud[index]);
}

CString ParityIndexToFrameText(int index)
{
    static const char kParity[] = "NOE";
    if (index < 0 || index > 2)
        return CString();
    return CString("8") + kParity[index] + "1";
}

CString GetPortOptionText(int index)
{
    switch (index) {
    case 0:
        return LoadLangString(146);
    case 1:
        return LoadLangString(147);
    case 2:
        return CString("COM");
    default:
        // Index 3 is the first numbered port and gets number 1.
        return ExtractListItem(LoadLangString(62617), 6, ',') + IntToString(index - 2);
    }
}

// Heights go in fourteenths of h, multiplied before dividing to keep integer truncation small.
// With h = 28 the horizontal strokes lie at t + 4, 10, 16 and 22, and the lower lead ends at t +
// 26.
std::vector<SymbolSegment> InductiveSymbolSegments(int r, int t, int w, int h)
{
    return {
        {r - 1 - w, t, r - 1 - w, t + 2 * h / 14},
        {r - 2 * w, t + 2 * h / 14, r - w, t + 2 * h / 14},
        {r - 1 - 2 * w, t + 1 + 2 * h / 14, r - 1 - 2 * w, t + 5 * h / 14},
        {r - 2 * w, t + 5 * h / 14, r - w, t + 5 * h / 14},
        {r - 1 - 2 * w, t + 1 + 5 * h / 14, r - 1 - 2 * w, t + 8 * h / 14},
        {r - 2 * w, t + 8 * h / 14, r - w, t + 8 * h / 14},
        {r - 1 - 2 * w, t + 1 + 8 * h / 14, r - 1 - 2 * w, t + 11 * h / 14},
        {r - 2 * w, t + 11 * h / 14, r - w, t + 11 * h / 14},
        {r - 1 - w, t + 11 * h / 14, r - 1 - w, t + 13 * h / 14},
    };
}

std::vector<SymbolSegment> CapacitiveSymbolSegments(int r, int t, int w, int h)
{
    // Puts both leads near the middle of the plates: with w = 10, x is r - 16 and the plates run
    // from r - 21 to r - 10.
    int x = r - 1 - static_cast<int>(1.5 * w);
    return {
        {x, t + 1, x, t + h / 3},
        {r - 1 - 2 * w, t + h / 3, r - w, t + h / 3},
        {r - 1 - 2 * w, t - 1 + 2 * h / 3, r - w, t - 1 + 2 * h / 3},
        {x, t + 2 * h / 3, x, t - 1 + h},
    };
}

int CompareDoubles(const void* first, const void* second)
{
    double a = *static_cast<const double*>(first);
    double b = *static_cast<const double*>(second);
    return a >= b ? 1 : -1;
}

int CompareTextsNoCase(const void* first, const void* second)
{
    const char* a = *static_cast<const char* const*>(first);
    const char* b = *static_cast<const char* const*>(second);
    // A null text sorts before a non-null one, and two nulls compare equal.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        // The cast to unsigned char makes bytes above 127 sort after ASCII whether or not char is
        // signed.
        int ca = static_cast<unsigned char>(LowerAscii(*a));
        int cb = static_cast<unsigned char>(LowerAscii(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}
