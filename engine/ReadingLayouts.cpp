// Cutting readings answers into the value texts by layout tables.
#include "engine/ReadingLayouts.h"

#include "engine/Dispatch.h"
#include "engine/HexReadings.h"
#include "state/Instrument.h"
#include "link/Frame.h"
#include "link/LinkGlobals.h"

namespace {

// Codes 0 to 319 are valid; m_astrValue must have at least this many entries.
constexpr int kValueCount = 320;
const char* const kPlaceholder = "#########";

CString& Slot(int code)
{
    // A shared dummy that takes writes to invalid codes or without an instrument, so callers need
    // no check. It is emptied on each such call, so no earlier text shows through.
    static CString none;
    if (!g_pInstrument || code < 0 || code >= kValueCount) {
        none.Empty();
        return none;
    }
    return g_pInstrument->m_astrValue[code];
}

CString TrimLeadingBlanksAndPlus(CString text)
{
    // The order matters: " +12.5" becomes "12.5", while a blank behind the plus would stay.
    text.TrimLeft(' ');
    text.TrimLeft('+');
    return text;
}

} // namespace

FieldLayout CodeRuns(std::initializer_list<int> codes, int width, FieldRule rule)
{
    FieldLayout layout;
    for (int code : codes)
        layout.push_back({code, 1, width, rule});
    return layout;
}

void Append(FieldLayout& layout, const FieldLayout& more) { layout.insert(layout.end(), more.begin(), more.end()); }

CString NativeField(const AnswerContext& ctx, int pos, int width)
{
    const int payload = ctx.nEtx - ctx.nStx - 1;
    // A start before the payload loses the part in front: position -2 with width 5 gives the first
    // 3 characters.
    if (pos < 0) {
        width += pos;
        pos = 0;
    }
    if (pos >= payload || width <= 0)
        return CString();
    // The width is cut to what is left: from a payload of 10, position 8 with width 5 gives 2
    // characters.
    return g_strAnswer.Mid(ctx.nStx + 1 + pos, width < payload - pos ? width : payload - pos);
}

void ApplyTrailingPointRule(CString& text)
{
    // Only the first point counts: "12345." becomes "12345 ", but "12.345" stays as it is.
    if (text.Find('.') == 5)
        text.SetAt(5, ' ');
}

CString StatusDashText(const CString& field)
{
    // A short field gives what it has; no character is made up.
    const auto at = [&field](int i) { return i < field.GetLength() ? CString(field[i]) : CString(); };
    return " " + at(1) + "-" + at(2) + "-" + at(3);
}

void StoreReadingText(int code, CString text, FieldRule rule)
{
    switch (rule) {
    case FieldRule::Skip:
        return;
    case FieldRule::Placeholder:
        text = kPlaceholder;
        break;
    case FieldRule::TrailingPoint:
        ApplyTrailingPointRule(text);
        break;
    case FieldRule::Status:
        if (!text.IsEmpty())
            text = StatusDashText(text);
        break;
    case FieldRule::StatusLong:
        if (text.GetLength() > 3)
            text = StatusDashText(text);
        break;
    case FieldRule::Frequency:
        // The blank is added to a short or empty text as well, so "50.0" becomes "50.0 ".
        text = text.Left(5) + " ";
        break;
    case FieldRule::FirstFour:
        text = text.Left(4) + " ";
        break;
    case FieldRule::Plain:
        break;
    }
    Slot(code) = text;
}

int StoreNativeLayout(const AnswerContext& ctx, int pos, const FieldLayout& layout)
{
    for (const FieldRun& run : layout) {
        for (int i = 0; i < run.count; ++i) {
            if (run.rule == FieldRule::Placeholder) {
                StoreReadingText(run.firstCode + i, CString(), run.rule);
                continue;
            }
            StoreReadingText(run.firstCode + i, NativeField(ctx, pos, run.width), run.rule);
            // Moves on by the full width even if the field was cut short or skipped, so later
            // fields keep their places and the returned position can lie beyond the payload. Two
            // fields of width 7, a placeholder and one field of width 4 end at 18 from a start of
            // 0.
            pos += run.width;
        }
    }
    return pos;
}

CString HexField(const CString& rest, int k)
{
    // The rest may still carry the ETX and what follows it; a field that runs into the ETX is cut
    // there.
    const int end = rest.Find(ETX) >= 0 ? rest.Find(ETX) : rest.GetLength();
    const int pos = 16 * k;
    if (pos >= end)
        return CString();
    return rest.Mid(pos, 16 < end - pos ? 16 : end - pos);
}

CString HexFieldText(const CString& field, HexForm form)
{
    switch (form) {
    case HexForm::Display:
        return HexReadingToDisplayText(field, 3);
    case HexForm::Unsigned:
        return TrimLeadingBlanksAndPlus(HexReadingToDisplayText(field, 3));
    case HexForm::Temperature:
        // Any scale code but 3 means tenths, so a field of 00000000000000FA is 25.0 here and 0.250
        // in the forms above.
        return TrimLeadingBlanksAndPlus(HexReadingToDisplayText(field, 2));
    case HexForm::Status: {
        // The last three digits are flags of which a zero shows as a dash: a field ending in 0102
        // gives "1-2 ".
        CString text = field.Right(3) + " ";
        text.Replace('0', '-');
        return text;
    }
    }
    return CString();
}

void StoreHexRuns(const CString& rest, std::initializer_list<HexRun> runs)
{
    for (const HexRun& run : runs) {
        // Each run names its own first field, so leaving one out does not shift the others.
        if (run.firstCode < 0)
            continue;
        // A field beyond the end of the answer is empty but still converted, so the number forms
        // show it as zero instead of leaving the old text.
        for (int i = 0; i < run.count; ++i)
            Slot(run.firstCode + i) = HexFieldText(HexField(rest, run.firstField + i), run.form);
    }
}

CString JoinDecodingRead(AnswerContext& ctx)
{
    g_strJoinedAnswer += ctx.Payload() + CString(ETX);
    g_strAnswer = g_strJoinedAnswer;
    // Must be cut with the old nStx, before FindFrameSpan replaces it with the position in the
    // joined text. The text grows with every call, so whoever starts a new sequence has to reset
    // g_strJoinedAnswer.
    const CString rest = g_strAnswer.Mid(ctx.nStx + 1);
    FindFrameSpan(g_strAnswer, &ctx.nStx, &ctx.nEtx);
    // Without an ETX behind the STX the length is 0, not negative.
    ctx.nPayloadLength = ctx.nEtx > ctx.nStx ? ctx.nEtx - ctx.nStx - 1 : 0;
    return rest;
}
