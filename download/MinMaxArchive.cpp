// The min/max archive file of a RAM download: the description answer
// becomes the archive setup and the header block, the block answers become
// record lines in one of three formats (the HVL 2400's hexadecimal records,
// fixed-width values stamped by the interval, and the streamed records with
// their own time heads).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/MainFrameState.h"
#include "platform/HexDigit.h"
#include "link/CaptureLog.h"
#include "download/MinMaxArchive.h"
#include "instrument/ArchiveSetup.h"
#include "instrument/DateTimeText.h"
#include "instrument/StampGate.h"
#include "download/RamFiles.h"
#include "instrument/FileUtils.h"
#include "instrument/ReadingFormat.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "state/Instrument.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"

// The five variables here hold the place of the streamed reader between two answers, since a
// record may be cut anywhere. This one counts the head digits already received, 1 to 9 while a
// head waits for its rest and 0 otherwise.
int g_nArchiveHeadLength = 0;
// TRUE while the first value of a pair has been read and its second is due at the start of the
// next answer.
BOOL g_bArchivePairOpen = FALSE;
// TRUE from the end of a head until the last value pair of its record, so that an answer starting
// with values is not searched for a marker.
BOOL g_bArchiveRecordOpen = FALSE;
// Index of the quantity whose pair is read next; it goes back to 0 when the record is complete.
int g_nArchiveQuantity = 0;
CString g_strArchiveRecordHead;

namespace {

// The type that names the RAM file. It differs from kMinMaxEntry, the file's index in
// m_astrDownloadName, so the two cannot be swapped.
constexpr int kMinMaxType = 3;
constexpr int kMinMaxEntry = 2;
constexpr int kQuantities = 12;
// The quantity whose digits carry a fixed three decimals; the full scale places the separator for
// the others.
constexpr int kPowerFactor = 10;
// Five two-digit numbers, passed to PassRamStamp in their order of arrival.
constexpr int kHeadDigits = 10;
constexpr int kMostHvlFlags = 84;
constexpr UINT IDS_TITLE_START = 60139;
constexpr UINT IDS_TOO_MANY_FLAGS = 60203;
constexpr UINT IDS_LEVEL = 60159;
constexpr UINT IDS_LEVEL_UNIT = 60164;
constexpr UINT IDS_NOT_AVAILABLE = 61368;
constexpr UINT IDS_DATE_PREFIX = 61369;
constexpr UINT IDS_TIME_PREFIX = 61370;
constexpr UINT IDS_READING = 61371;
constexpr int kDateControl = 1164;
constexpr int kTimeControl = 1165;
constexpr int kStateControl = 1166;
const char* const kHvlTitle = "HVL2400 Min/Med/Max Archive";
const char* const kStreamChars = "X";

// A head cut right after its marker: the next answer begins with the
// digits, and no marker is left to find there.
BOOL s_bArchiveHeadDue = FALSE;
// The open streamed record's stamp was left out: its values are read past.
BOOL s_bArchiveRecordLeftOut = FALSE;
// The archive's start time from the description cannot be a date and time:
// every fixed-width record stamped from it is left out.
BOOL s_bArchiveStartImpossible = FALSE;

// A numeric field: leading blanks and a sign, digits up to the first
// character that is not one; no digits read as 0.
int NumberField(const CString& payload, int pos, int count) { return AtoiC(payload.Mid(pos, count).c_str()); }


// Line ends as the file stores them.
CString WithCrLf(const CString& text)
{
    std::string out;
    for (char c : text.str()) {
        // A line feed that already follows a carriage return is kept as it is, so "a\nb\r\n"
        // becomes "a\r\nb\r\n" and text converted before is not changed again.
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return CString(out);
}

// Counts up to the first free slot. This holds as long as the slots are filled from the front
// without gaps, as ClearQuantities followed by AddQuantity does.
int RecordedCount(const ArchiveSetup& a)
{
    int n = 0;
    while (n < kQuantities && a.m_anQuantity[n] != ARCHIVE_NO_QUANTITY)
        ++n;
    return n;
}

void ClearQuantities(ArchiveSetup& a)
{
    for (int& q : a.m_anQuantity)
        q = ARCHIVE_NO_QUANTITY;
}

void AddQuantity(ArchiveSetup& a, int q)
{
    // The first free slot is taken, so the slots keep the order in which the description lists the
    // quantities. That order is also the order of the value pairs in the records.
    for (int& slot : a.m_anQuantity)
        if (slot == ARCHIVE_NO_QUANTITY) {
            slot = q;
            return;
        }
}

// The full scale of quantity q: the instrument's own for the models that
// report it, else from the archive's ratios.
float QuantityFullScale(CInstrument& inst, const ArchiveSetup& a, int q, bool withThousandths)
{
    if (inst.IsKdx9200FamRel519OrKdx7110Fam())
        return GetFullScale(QuantityIndexToVariableCode(q));
    // The scale line and the fixed-width values come here with true, the streamed values with
    // false and so with the whole-number ratios.
    if (withThousandths)
        return GetQuantityFullScale(q, a.GetCtRatio(), a.GetVtRatio());
    return GetQuantityFullScale(q, static_cast<float>(a.m_nCtRatio), static_cast<float>(a.m_nVtRatio));
}

CString Padded(const CString& text)
{
    CString out = text;
    // Titles shorter than seven characters are filled up with blanks; longer ones are not cut.
    while (out.GetLength() < 7)
        out += " ";
    return out;
}

// The progress texts of a record's date and time.
void ShowRecordTime(CMainFrameState& frame, const CString& date, const CString& time, const CString& state)
{
    frame.SetDownloadProgressText(kDateControl, LoadLangString(IDS_DATE_PREFIX) + date);
    frame.SetDownloadProgressText(kTimeControl, LoadLangString(IDS_TIME_PREFIX) + time);
    frame.SetDownloadProgressText(kStateControl, state);
}

CString ReadingStateText() { return LoadLangString(IDS_READING) + LoadLangString(IDS_NOT_AVAILABLE); }

// The memory level of the streamed-format models, when the status answer
// holds it.
CString LevelStateText(const CString& status)
{
    // The level has its fixed place only in an answer of exactly 35 characters; any other length
    // shows the "not available" text.
    if (status.GetLength() != 35)
        return ReadingStateText();
    CString level = status.Mid(15, 6);
    // One leading zero becomes a blank, which keeps the width: "012345" is shown as " 12345".
    if (!level.IsEmpty() && level[0] == '0')
        level = " " + level.Mid(1);
    return LoadLangString(IDS_LEVEL) + " " + level + LoadLangString(IDS_LEVEL_UNIT);
}

// The value text of quantity q for the fixed-width format.
CString FixedWidthValue(const CString& field, int width, int q, float fullScale, char sep)
{
    // The four-digit form codes the sign in the number itself. A five-character field brings its
    // own sign and is scaled like any other quantity.
    if (q == kPowerFactor && width == 4)
        return ArchivePowerFactorText(field, sep);
    return ArchiveValueText(field, ArchiveDecimals(fullScale), sep);
}

} // namespace

// Puts the separator in front of the last digits without changing any of them: "1234" with 2
// decimals gives "12.34", "+1234" with 3 gives "+1.234".
CString ArchiveValueText(const CString& field, int decimals, char decimalSep)
{
    const int width = field.GetLength();
    // With nothing to split off, or no digit left in front of the separator, the field is returned
    // unchanged. This also covers a field cut short by the end of an answer.
    if (decimals <= 0 || decimals >= width)
        return field;
    return field.Left(width - decimals) + CString(std::string(1, decimalSep)) + field.Right(decimals);
}

int ArchiveDecimals(float fullScale)
{
    // The factor's power of ten is the number of decimals: 100 gives 2 and 1000 gives 3, while any
    // other factor is treated as 10.
    switch (FourDigitScaleFactor(fullScale)) {
    case 100:
        return 2;
    case 1000:
        return 3;
    default:
        return 1;
    }
}

CString ArchivePowerFactorText(const CString& field, char decimalSep)
{
    const CString sep(std::string(1, decimalSep));
    // Up to 1000 the number is a positive value in thousandths, above it the last three digits are
    // a negative one: "0950" gives "+0.950", "1000" gives "+1.000" and "1950" gives "-0.950".
    if (AtoiC(field.c_str()) <= 1000)
        return "+" + field.Left(1) + sep + field.Right(3);
    return "-0" + sep + field.Right(3);
}

unsigned long long ArchiveHexValue(const CString& field)
{
    // 64 bits hold all 48 without loss.
    unsigned long long value = 0;
    // Six bytes of two hexadecimal digits, the highest first: "000000000100" gives 256. Digits
    // missing at the end of a short field count as 0.
    for (int k = 0; k < 6; ++k)
        value = value * 256 + static_cast<unsigned long long>(std::strtoul(field.Mid(2 * k, 2).c_str(), nullptr, 16));
    return value;
}

// Tells whether the streamed reader stands at a record boundary. The quantity index needs no test
// of its own, as it is above 0 only while a record is open.
BOOL CMainFrameState::ArchiveBetweenRecords()
{
    return !g_bArchiveRecordOpen && !g_bArchivePairOpen && g_nArchiveHeadLength == 0 && !s_bArchiveHeadDue;
}

// Prepares everything WriteArchiveBlock relies on, so it must have returned ARCHIVE_DONE before
// the first block is written. ARCHIVE_ASK_AGAIN means the answer was unreadable, ARCHIVE_ENDED
// that the operation was closed here, ARCHIVE_FILE_ERROR that the download was stopped for the
// file.
int CMainFrameState::ReadArchiveDescription(const CString& payload)
{
    CInstrument* p = g_pInstrument;
    ArchiveSetup* a = g_pArchiveSetup;
    if (!p || !a) {
        EndSpecialOperation();
        return ARCHIVE_ENDED;
    }
    // Filled further down only for models with the unit option, so the thousandths of an archive
    // read before must not remain for the others.
    a->m_nCtRatioMilli = 0;
    a->m_nVtRatioMilli = 0;
    m_bArchiveReadStarted = TRUE;
    // A read broken off in the middle of a record leaves its place behind; without this reset the
    // first digits of the new archive would be taken as the rest of the old record.
    if (p->HasReleaseLetterX()) {
        g_nArchiveHeadLength = 0;
        g_bArchivePairOpen = FALSE;
        g_bArchiveRecordOpen = FALSE;
        g_nArchiveQuantity = 0;
        g_strArchiveRecordHead.Empty();
        s_bArchiveHeadDue = FALSE;
    }
    s_bArchiveRecordLeftOut = FALSE;

    const CString name = RamFileName(kMinMaxType);
    const CString path = RamFilePath(name);
    // A file that cannot be named stops the read before any block is
    // acknowledged: the instrument would drop records never stored.
    if (path.IsEmpty()) {
        StopDownloadForFile(path, 0);
        return ARCHIVE_FILE_ERROR;
    }

    if (p->IsHvl2400()) {
        // The first character of the payload is no part of the description, whose length depends
        // on the release.
        const CString description = payload.Mid(1, p->IsHvl2400BeforeRel111() ? 120 : 152);
        if (!ContainsOnlyValueChars(description, ""))
            return ARCHIVE_ASK_AGAIN;
        int flags = 0;
        // A comparison adds 1 when true, so this counts the characters "1" in the description.
        for (char c : description.str())
            flags += c == '1';
        if (flags > kMostHvlFlags) {
            // The link rests while the question waits for its answer, and must be released before
            // either outcome is handled.
            m_bLinkPaused = TRUE;
            const BOOL ok = AskDownloadQuestion(PARENT_DOWNLOAD_NOTICE, LoadLangString(IDS_TOO_MANY_FLAGS), CString(), TRUE);
            m_bLinkPaused = FALSE;
            if (!ok) {
                EndSpecialOperation();
                return ARCHIVE_ENDED;
            }
        }
        const CString table = WithCrLf(BuildMinAvgMaxTable(description));
        if (table.IsEmpty()) {
            EndSpecialOperation();
            return ARCHIVE_ENDED;
        }
        // The title and table are written only when the file does not already match, so a repeated
        // read of the same setup continues below the existing header.
        if (!ArchiveMatchesInstrument(name, table)) {
            p->m_astrDownloadName[kMinMaxEntry] = FileNameOfPath(path);
            if (!AppendToFile(path, CString(kHvlTitle) + "\r\n" + table)) {
                StopDownloadForFile(path, errno);
                return ARCHIVE_FILE_ERROR;
            }
        }
        LearnReadingFormats();
    } else {
        const bool layoutB = p->IsKdx9200FamRel519OrKdx7110Fam();
        // The slots still hold the previous archive's quantities, and AddQuantity only fills free
        // ones.
        ClearQuantities(*a);
        if (layoutB) {
            // This layout has twelve digits from position 4, any non-zero digit marking a recorded
            // quantity. It brings no start time, ratios or interval.
            for (int i = 0; i < kQuantities; ++i)
                if (NumberField(payload, 4 + i, 1) != 0)
                    AddQuantity(*a, i);
        } else {
            // Six two-digit fields from position 1: "240315143000" there is 24, 03, 15 and 14, 30,
            // 00.
            int year = NumberField(payload, 1, 2), month = NumberField(payload, 3, 2), day = NumberField(payload, 5, 2);
            int hour = NumberField(payload, 7, 2), minute = NumberField(payload, 9, 2), second = NumberField(payload, 11, 2);
            {
                // The check works on copies, so that its month-end correction does not touch the
                // fields still to be normalized, and it comes before that normalization so that
                // the recorded values are judged.
                int y = year, mo = month, d = day;
                RollOverMonthEnd(y, mo, d);
                s_bArchiveStartImpossible = !StampGate::IsPossible(StampFields {y, mo, d, hour, minute, second});
            }
            // Kept for the stamps: -1 lets them take the year from the running time, any other
            // value is printed in its place.
            a->m_nYearOverride = NormalizeDate(year, month, day);
            NormalizeTime(hour, minute, second);
            a->m_timeStart = CTime(year, month, day, hour, minute, second);
            for (int i = 0; i < kQuantities; ++i)
                if (payload.Mid(13 + i, 1) == "1")
                    AddQuantity(*a, i);
        }
        const int n = RecordedCount(*a);
        // Without a quantity there are no columns to write, and the block loops could not tell
        // where a record ends.
        if (n == 0) {
            EndSpecialOperation();
            return ARCHIVE_ENDED;
        }
        if (!layoutB) {
            a->m_nCtRatio = NumberField(payload, 25, 4);
            a->m_nVtRatio = NumberField(payload, 29, 4);
            a->m_nIntervalMinutes = NumberField(payload, 33, 4);
            // No value of a record has been read yet; a count left from a broken-off read would
            // shift the columns of the first record.
            a->m_nRecordState = 0;
            if (p->HasKtUnitOption()) {
                a->m_nCtRatioMilli = NumberField(payload, 37, 4);
                a->m_nVtRatioMilli = NumberField(payload, 41, 4);
            }
        }

        // The full-scale line, the empty line and the column titles.
        CString scales = "          \t          \t";
        // The scale line above starts with two blank cells and the titles with their own start
        // text, so that both leave room for the date and time columns.
        CString titles = LoadLangString(IDS_TITLE_START);
        for (int i = 0; i < n; ++i) {
            const int q = a->m_anQuantity[i];
            const float fullScale = QuantityFullScale(*p, *a, q, true);
            const CString unit = FormatPrefixedQuantityUnit(fullScale, q);
            CString number = FormatC("%.2f", static_cast<double>(fullScale));
            number.Replace('.', m_chDecimalSep);
            // A quantity has two value columns but one scale, hence two tabs between scales and
            // one between titles. The last quantity ends the line instead.
            scales += unit + " FS=" + number + (i + 1 < n ? "\t\t" : "\r\n");
            titles += Padded(unit + " m") + "\t" + Padded(unit + " M") + (i + 1 < n ? "\t" : "\r\n");
        }
        // The scale line serves as the key of a file section: equal scales continue it, while a
        // changed ratio or set of quantities starts a new header.
        if (ReadLastKeyLine(name) != scales) {
            p->m_astrDownloadName[kMinMaxEntry] = FileNameOfPath(path);
            // The scale line already ends with its own line end, so the one added here makes the
            // empty line.
            if (!AppendToFile(path, scales + "\r\n" + titles)) {
                StopDownloadForFile(path, errno);
                return ARCHIVE_FILE_ERROR;
            }
        }
    }
    // Makes the first fixed-width block begin with a new stamp. The interval is added before
    // stamping, so a start at 10:00 with 15 minutes stamps the first record 10:15.
    a->m_bNewArchiveRead = TRUE;
    return ARCHIVE_DONE;
}

// Turns one answer into text and appends it to the archive file in a single step. The characters
// are checked before any reading state changes, so after ARCHIVE_ASK_AGAIN the same block can be
// read again from the same place.
int CMainFrameState::WriteArchiveBlock(const CString& answer, int stx, int etx)
{
    CInstrument* p = g_pInstrument;
    ArchiveSetup* a = g_pArchiveSetup;
    if (!p || !a || stx < 0 || etx <= stx)
        return ARCHIVE_ASK_AGAIN;
    const CString payload = answer.Mid(stx + 1, etx - stx - 1);
    const CString path = RamFilePathForType(kMinMaxType);
    const bool window = m_pDownloadProgressDlg != nullptr;
    CString text;
    // The formats share this ending. An empty path was never tried, so errno would describe some
    // earlier failure and 0 is passed instead.
    auto store = [&]() -> int {
        if (path.IsEmpty() || !AppendToFile(path, text)) {
            StopDownloadForFile(path, path.IsEmpty() ? 0 : errno);
            // No further request of the read: back to polling.
            if (!g_bMemoryDownloadActive)
                EndOperation();
            return ARCHIVE_FILE_ERROR;
        }
        return ARCHIVE_DONE;
    };

    if (p->IsHvl2400()) {
        if (!ContainsOnlyValueChars(payload, ""))
            return ARCHIVE_ASK_AGAIN;
        // Each record opens with its time stamp in hexadecimal digits: text
        // without them (a readings answer a faulty line repeated) is no
        // record of this archive, and the wait for the record goes on.
        for (int i = 1; i <= 24; ++i) {
            // The 24 digits after the first character are six numbers of four digits; a payload
            // that ends before them is refused as well.
            if (i >= payload.GetLength() || HexDigitValue(payload[i]) < 0) {
                AppendCaptureLog(" Answer refused: no archive record: " + payload.Left(40) + "\n");
                g_bAnswerOutOfStep = TRUE;
                return ARCHIVE_ASK_AGAIN;
            }
        }
        auto hex = [&payload](int pos) {
            return static_cast<int>(std::strtol(payload.Mid(pos, 4).c_str(), nullptr, 16));
        };
        // The gate judges the year as recorded (four digits); the row prints
        // its last two.
        const std::optional<GatedStamp> stamp = PassRamStamp(hex(1), hex(5), hex(9), hex(13), hex(17), hex(21));
        // The caller gets ARCHIVE_DONE although nothing is written: asking again would bring the
        // same stamp and hold up the read.
        if (!stamp)
            return ARCHIVE_DONE; // taken: left out and counted
        StampStyle style = StampStyle::Frame();
        style.twoDigitYear = true;
        const CString date = StampDateText(*stamp, style);
        const CString time = StampTimeText(*stamp, style);
        text = date + "\t" + time + "\t";
        if (window) {
            StepDownloadNoticeAnimation();
            ShowRecordTime(*this, date, time, ReadingStateText());
        }
        // The block can come without formats learned before. If there are still none afterwards,
        // the value cells hold just their sign.
        if (!p->m_pReadingFormat)
            LearnReadingFormats();
        const CReadingFormat* format = p->m_pReadingFormat;
        // Values of twelve digits start at position 29: a payload of 65 characters has (65 - 29) /
        // 12 = 3. An incomplete value at the end is not counted.
        const int count = (payload.GetLength() - 29) / 12;
        for (int i = 0; i < count; ++i) {
            // Three successive values share one column entry, so value 4 belongs to entry 1. The
            // entry gives a two-digit code, a two-digit index and one sign flag.
            const int j = i / 3;
            const int r = AtoiC(a->m_strColumnCodes.Mid(2 * j, 2).c_str());
            const int o = AtoiC(a->m_strColumnIndexes.Mid(2 * j, 2).c_str());
            // A double represents whole numbers up to 53 bits exactly, so the 48-bit value loses
            // nothing before the division.
            const double value = static_cast<double>(ArchiveHexValue(payload.Mid(29 + 12 * i, 12)));
            CString number;
            if (format)
                FormatValueFixedWidth(value / static_cast<double>(format->GetDivisor(r)), number,
                                      format->GetDigitCount(r), format->GetIntegerDigits(r, o), format->GetPrefix(r, o));
            number.Replace('.', m_chDecimalSep);
            text += (a->m_strColumnFlags.Mid(j, 1) == "1" ? "-" : "+") + number + "\t";
        }
        // The tab after the last value gives way to the line end.
        text = text.Left(text.GetLength() - 1) + "\r\n";
        return store();
    }

    if (p->HasReleaseLetterX()) {
        // The record markers contain the letter X, which has to be allowed besides the value
        // characters.
        if (!ContainsOnlyValueChars(payload, kStreamChars))
            return ARCHIVE_ASK_AGAIN;
        if (window)
            StepDownloadNoticeAnimation();
        // Indexes from STX; the stream ends before ETX.
        const CString f = answer.Mid(stx, etx - stx + 1);
        const int end = etx - stx;
        const int n = RecordedCount(*a);
        // The value width: from the first sign after the first marker (or
        // of the answer) to the next sign.
        int width = 5;
        {
            const int marker = f.Find(" XX");
            const int from = marker < 0 ? 0 : marker;
            // The head consists of digits, so the first sign found belongs to a value. A minus is
            // looked for only when no plus follows, as the distance between signs is the same for
            // either: "+1234+1250" gives 5.
            int sign = f.Find('+', from);
            if (sign < 0)
                sign = f.Find('-', from);
            if (sign >= 0) {
                int next = sign + 1;
                while (next < end && f[next] != '+' && f[next] != '-')
                    ++next;
                // The limit keeps a missing next sign from stretching the width; with no sign at
                // all the width stays 5.
                width = std::min(next - sign, 9);
            }
        }
        // Skips STX and the first character of the payload, which belongs to no record.
        int pos = 2;
        while (pos < end) {
            // A head is looked for only between records. With a record or pair still open, the
            // answer continues directly with values.
            if (g_nArchiveQuantity == 0 && !g_bArchiveRecordOpen && !g_bArchivePairOpen) {
                if (g_nArchiveHeadLength != 0 || s_bArchiveHeadDue) {
                    // The head began in the previous answer.
                    const int take = std::min(kHeadDigits - g_nArchiveHeadLength, end - pos);
                    g_strArchiveRecordHead += f.Mid(pos, take);
                    pos += take;
                    g_nArchiveHeadLength += take;
                    if (g_nArchiveHeadLength < kHeadDigits)
                        break;
                    g_nArchiveHeadLength = 0;
                    s_bArchiveHeadDue = FALSE;
                } else {
                    // The marker is searched from five characters before the expected place, over
                    // 15 characters, so that a small shift in the values before it does not lose
                    // the record.
                    const int from = std::max(pos - 5, 0);
                    const int found = f.Mid(from, 15).Find(" XX");
                    if (found >= 0)
                        pos = from + found;
                    pos += 3;
                    // The head reaches the end of the answer or is cut by it. With the end at 100,
                    // a head at 90 is complete, one at 94 keeps 6 digits for the next answer, and
                    // one at 100 has none yet and sets s_bArchiveHeadDue.
                    if (pos + kHeadDigits >= end) {
                        g_strArchiveRecordHead = pos < end ? f.Mid(pos, end - pos) : CString();
                        g_nArchiveHeadLength = g_strArchiveRecordHead.GetLength();
                        s_bArchiveHeadDue = g_nArchiveHeadLength == 0;
                        if (g_nArchiveHeadLength == kHeadDigits) {
                            // All ten arrived: the record opens now.
                            g_nArchiveHeadLength = 0;
                            // No values follow in this answer; the record is still opened below
                            // and left open for the next one.
                            pos = end;
                        } else {
                            break;
                        }
                    } else {
                        g_strArchiveRecordHead = f.Mid(pos, kHeadDigits);
                        g_nArchiveHeadLength = 0;
                        pos += kHeadDigits;
                    }
                }
                const CString& h = g_strArchiveRecordHead;
                const std::optional<GatedStamp> stamp =
                    PassRamStamp(AtoiC(h.Mid(0, 2).c_str()), AtoiC(h.Mid(2, 2).c_str()), AtoiC(h.Mid(4, 2).c_str()),
                                 AtoiC(h.Mid(6, 2).c_str()), AtoiC(h.Mid(8, 2).c_str()));
                // Opened even when the stamp was refused, because the values still have to be read
                // past to reach the next marker.
                g_bArchiveRecordOpen = TRUE;
                s_bArchiveRecordLeftOut = !stamp;
                if (stamp) {
                    const CString date = StampDateText(*stamp, StampStyle::Frame());
                    const CString time = StampTimeText(*stamp, StampStyle::Frame());
                    // No line end is written here, so the values complete this line even when they
                    // arrive with a later answer.
                    text += date + "\t" + time + "\t";
                    if (window)
                        ShowRecordTime(*this, date, time, LevelStateText(p->m_strDataType));
                }
            }
            if (pos >= end)
                break;
            CString line;
            while (g_nArchiveQuantity < n) {
                // Starts at the second value when the previous answer ended between the two, so
                // the column order is kept.
                for (int j = g_bArchivePairOpen ? 1 : 0; j <= 1; ++j) {
                    if (pos >= end) {
                        g_bArchivePairOpen = TRUE;
                        break;
                    }
                    // A value the end of the answer cuts keeps what arrived.
                    const CString field = f.Mid(pos, std::min(width, end - pos));
                    pos += width;
                    const int q = a->m_anQuantity[g_nArchiveQuantity];
                    // A power factor such as "+0950" is split after its sign and first digit and
                    // gives "+0.950".
                    const CString value = q == kPowerFactor
                        ? field.Left(2) + CString(std::string(1, m_chDecimalSep)) + field.Right(3)
                        : ArchiveValueText(field, ArchiveDecimals(QuantityFullScale(*p, *a, q, false)), m_chDecimalSep);
                    if (j == 1)
                        g_bArchivePairOpen = FALSE;
                    line += value + "\t";
                }
                // The quantity advances only with both its values read; otherwise the next answer
                // returns to the same one.
                if (!g_bArchivePairOpen)
                    ++g_nArchiveQuantity;
                if (pos >= end)
                    break;
            }
            // The record is complete: its last tab becomes the line end, and the cleared state
            // sends the loop back to the marker search.
            if (g_nArchiveQuantity >= n) {
                g_nArchiveQuantity = 0;
                g_bArchiveRecordOpen = FALSE;
                line = line.Left(line.GetLength() - 1) + "\r\n";
            }
            // The values of a left-out record are dropped only here, after they have moved the
            // reading position and the record state.
            if (!s_bArchiveRecordLeftOut)
                text += line;
        }
        // An answer can yield no text, for example when it holds just part of a head; the file is
        // then not touched.
        return text.IsEmpty() ? ARCHIVE_DONE : store();
    }

    // Fixed-width values, stamped by the interval.
    if (!ContainsOnlyValueChars(payload, ""))
        return ARCHIVE_ASK_AGAIN;
    const int end = payload.GetLength();
    // The first value decides for the whole answer: five characters with a sign, four without.
    const int width = payload.Mid(1, 1) == "-" || payload.Mid(1, 1) == "+" ? 5 : 4;
    const int n = RecordedCount(*a);
    // With no quantities the loop below would not advance, and its remainder by 2 * n would divide
    // by zero.
    if (n == 0)
        return ARCHIVE_DONE;
    int pos = 1;
    while (pos < end) {
        if (a->m_bNewArchiveRead) {
            // The time moves on by one interval even for a record that is left out, so that the
            // later ones keep their right time.
            a->m_timeStart += CTimeSpan(0, 0, a->m_nIntervalMinutes, 0);
            // Cleared at once, so that a record continued in the next answer is neither stamped
            // nor advanced twice.
            a->m_bNewArchiveRead = FALSE;
            const CTime& t = a->m_timeStart;
            const int year = a->m_nYearOverride == -1 ? t.GetYear() % 100 : a->m_nYearOverride;
            // Each record is stamped from the start time: when that is none,
            // neither is any record's.
            const std::optional<GatedStamp> stamp = s_bArchiveStartImpossible
                ? StampGate::Pass(StampFields {year, 0, 0, 0, 0, 0})
                : StampGate::Pass(
                      StampFields {year, t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond()});
            s_bArchiveRecordLeftOut = !stamp;
            if (stamp) {
                const CString date = StampDateText(*stamp, StampStyle::Frame());
                const CString time = StampTimeText(*stamp, StampStyle::Frame());
                text += date + "\t" + time + "\t";
                if (window) {
                    StepDownloadNoticeAnimation();
                    ShowRecordTime(*this, date, time, ReadingStateText());
                }
            }
        }
        // Counts the values of the record, going on from where the previous answer stopped. Two
        // values belong to one quantity, so value 5 is the second of slot 2.
        int c = a->m_nRecordState;
        CString values;
        while (pos < end && c < 2 * n) {
            const CString field = payload.Mid(pos, std::min(width, end - pos));
            const int q = a->m_anQuantity[c / 2];
            values += FixedWidthValue(field, width, q, QuantityFullScale(*p, *a, q, true), m_chDecimalSep);
            pos += width;
            ++c;
            // The tab is left out only after the record's last value. At a cut inside the record
            // it is written, so the next answer continues in the next column.
            if (c % (2 * n) != 0)
                values += "\t";
        }
        if (!s_bArchiveRecordLeftOut)
            text += values;
        if (c % (2 * n) == 0) {
            if (!s_bArchiveRecordLeftOut)
                text += "\r\n";
            a->m_bNewArchiveRead = TRUE;
            a->m_nRecordState = 0;
            // An abort is honoured only at the end of a record, so the file closes with a whole
            // line. What was collected is stored first, and the rest of the answer is dropped.
            if (m_bDownloadAbort) {
                const int stored = store();
                if (stored != ARCHIVE_DONE)
                    return stored;
                EndSpecialOperation();
                EndOperation();
                return ARCHIVE_ENDED;
            }
        } else {
            // The answer ended inside the record: the count is kept, and the next block adds its
            // values to the same line without a new stamp.
            a->m_bNewArchiveRead = FALSE;
            a->m_nRecordState = c;
        }
    }
    return text.IsEmpty() ? ARCHIVE_DONE : store();
}
