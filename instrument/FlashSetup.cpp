/*
 * Turns the instrument's answers about its flash files into settings keys, in two stages. The
 * directory answer is split into entries, stored under numbered keys, and its identifiers are
 * returned run together. The header stage takes one identifier per answer from the front of the
 * frame's m_strFlashSetup, stores that file's header and queues the read for the next identifier.
 * When none is left it closes the waiting window and ends the chain.
 */
#include "instrument/FlashSetup.h"

#include <vector>

#include "state/MainFrameState.h"
#include "state/Instrument.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "instrument/ValueFormat.h"
#include "instrument/ValueParse.h"
#include "instrument/Variables.h"
#include "platform/LangStrings.h"
#include "platform/Profile.h"

namespace {

const char kSection[] = "FLASH SETUP";
// The header read of one recording file ("R81_" + identifier).
constexpr int kFileHeaderCommand = 154;
// Operation the engine goes on with when a waiting window is kept open.
constexpr int kKeepAlarmOperation = 274;

// An empty answer splits into one empty entry, so it counts as a list of no files.
bool IsEndEntry(const CString& entry) { return entry.IsEmpty() || entry.Left(4) == "E004"; }

// Newer instruments report the size in hundredths of a unit.
bool SizeInHundredths()
{
    CInstrument* i = g_pInstrument;
    return i && (i->IsKdx9300() || i->IsKdx7300OrKdx7140S()) && IsReleaseAtLeast(2.00f, i->m_strRelease);
}

CString SizeText(const CString& fields)
{
    if (SizeInHundredths()) {
        CString text;
        FormatValueWithSiPrefix(TextToInt(ExtractListItem(fields, 7, ',')) / 100.0, text, 2, TRUE);
        text.TrimLeft("+-");
        return text;
    }
    // The part after the point is the remainder in bytes, not a decimal fraction: 5125 gives 5 and
    // 5, padded to "5.005". Without the padding it would read "5.5".
    long long n = AtollC(ExtractListItem(fields, 4, ','));
    CString rest = LongToString(static_cast<long>(n % 1024));
    PadLeftWithZeros(rest, 3);
    return LongToString(static_cast<long>(n / 1024)) + "." + rest;
}

// "DD/MM/YY hh:mm:ss" of six hex byte pairs YYMMDDhhmmss.
CString HexMoment(const CString& pairs)
{
    // "18050C0E1E00" gives "12/05/24 14:30:00": the pairs are hexadecimal, unlike the decimal
    // moments of the file list.
    auto pair = [&pairs](int at) { return HexToDecimalText(pairs.Mid(at, 2), 2); };
    return pair(4) + "/" + pair(2) + "/" + pair(0) + " " + pair(6) + ":" + pair(8) + ":" + pair(10);
}

} // namespace

CString StoreFlashFileList(const CString& answer)
{
    CProfileBatch batch;
    batch.WriteString(kSection, "Count", "0");

    // The entries, split once: a list of thousands is not walked again
    // from its start for every entry.
    std::vector<CString> entries;
    for (int start = 0;;) {
        const int end = answer.Find(';', start);
        entries.push_back(end < 0 ? answer.Mid(start) : answer.Mid(start, end - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    int count = 0;
    // Whatever follows the first end entry is ignored, so the files are numbered from 1 without
    // gaps.
    while (count < static_cast<int>(entries.size()) && !IsEndEntry(entries[static_cast<size_t>(count)]))
        ++count;
    batch.WriteString(kSection, "Count", IntToString(count));

    CString ids;
    for (int n = 1; n <= count; ++n) {
        // The leading comma makes item 1 the identifier, the entry's first field.
        CString fields = "," + entries[static_cast<size_t>(n - 1)];
        ids += ExtractListItem(fields, 1, ',');

        int type = TextToInt(ExtractListItem(fields, 3, ','));
        CString typeName = type < 13 ? GetMemoryFileTypeName(type + 1) : CString("? ");
        int state = TextToInt(ExtractListItem(fields, 5, ','));
        CString stateWord = state == 1 ? LoadLangString(77) : state == 0 ? LoadLangString(76) : CString("WAIT");
        CString key = "File" + IntToString(n);
        batch.WriteString(kSection, key, typeName + "," + stateWord);

        CString moment = ExtractListItem(fields, 2, ',');
        // Date and time are joined without a space into 16 characters, which Left(8) and Right(8)
        // cut apart again: "240512143000" gives "12/05/2414:30:00".
        CString text = moment.Mid(4, 2) + "/" + moment.Mid(2, 2) + "/" + moment.Mid(0, 2) + moment.Mid(6, 2) + ":"
            + moment.Mid(8, 2) + ":" + moment.Mid(10, 2);
        batch.WriteString(kSection, key + "Date", text.Left(8));
        batch.WriteString(kSection, key + "Time", text.Right(8));
        batch.WriteString(kSection, key + "Size", SizeText(fields));
    }
    batch.Commit();
    return ids;
}

void StoreFlashFileHeader(const CString& answer, CMainFrameState* frame)
{
    if (!frame)
        return;
    CString fields = "," + answer;
    CString next;
    if (!frame->m_strFlashSetup.IsEmpty()) {
        CString id = frame->m_strFlashSetup.Left(2);
        // Removed before anything is stored, so the next answer is matched to the next file even
        // when this one lacks fields.
        frame->m_strFlashSetup = frame->m_strFlashSetup.Mid(2);
        // The number comes from the identifier itself, "03" giving "File3", while the list stage
        // numbers by position.
        CString key = "File" + IntToString(TextToInt(id));

        CProfileBatch batch;
        batch.WriteString(kSection, key + "IntTime", HexToDecimalText(ExtractListItem(fields, 3, ','), 0));
        batch.WriteString(kSection, key + "Cont/Clock", ExtractListItem(fields, 4, ','));
        CString moments = ExtractListItem(fields, 5, ',');
        // Start is the first 12 characters and Stop the last 12; a shorter field writes neither
        // key.
        if (moments.GetLength() >= 12) {
            batch.WriteString(kSection, key + "Start", HexMoment(moments.Left(12)));
            batch.WriteString(kSection, key + "Stop", HexMoment(moments.Right(12)));
        }
        next = frame->m_strFlashSetup.Left(2);

        CString variables = ExtractListItem(fields, 6, ',');
        CString names;
        // Two hex digits per variable; an odd last digit is ignored.
        for (int at = 0; at + 2 <= variables.GetLength(); at += 2) {
            int number = TextToInt(HexToDecimalText(variables.Mid(at, 2), 3));
            names += GetVariableShortName(FlashVariableToVariableCode(number)) + ",";
        }
        batch.WriteString(kSection, key + "Variables", names);
        batch.Commit();
    }

    if (!next.IsEmpty()) {
        // The table is filled anew first because the identifier is appended: on a text still
        // holding the last one, identifiers would pile up.
        frame->FillCommandTable();
        frame->m_astrCommandText[kFileHeaderCommand] += next;
        frame->m_nCurrentOperation = kFileHeaderCommand;
    } else {
        frame->CloseAlarmWnd();
        frame->m_nCurrentOperation = (frame->m_bKeepAlarmWnd2 || frame->m_bKeepAlarmWnd) ? kKeepAlarmOperation : -1;
        frame->m_nMemoryListMode = 0;
    }
}
