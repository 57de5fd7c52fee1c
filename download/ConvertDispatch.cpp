// Turns a finished download item's raw file into its text table: the save
// dialog, the header, the converter of the item's memory type, the time
// ordering through temporary files in the output folder, and the settings
// that remember where the table went. The raw file is never touched, so a
// failed conversion can be tried again.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "instrument/StampGate.h"
#include "download/ConvertCommon.h"
#include "instrument/DownloadTableEnd.h"
#include "download/ConvertDaily.h"
#include "download/ConvertEvents.h"
#include "download/ConvertHarmonics.h"
#include "download/ConvertHeader.h"
#include "download/ConvertInterval.h"
#include "download/ConvertMinMax.h"
#include "download/ConvertPeriodic.h"
#include "download/ConvertSort.h"
#include "download/ConvertType11.h"
#include "download/ConvertType7.h"
#include "download/ConvertVdrop.h"
#include "download/ConvertWcap.h"
#include "instrument/DownloadClass.h"
#include "instrument/FileUtils.h"
#include "instrument/Release.h"
#include "instrument/SharedText.h"
#include "platform/LangStrings.h"
#include "platform/Paths.h"
#include "state/DownloadFolder.h"
#include "platform/Profile.h"
#include "state/Instrument.h"
#include "state/MainFrameState.h"

namespace {

constexpr UINT IDS_ONE_RECORD_LEFT_OUT = 63943;
constexpr UINT IDS_RECORDS_LEFT_OUT = 63944;
constexpr UINT IDS_DOWNLOAD_CAPTION = 60255;
constexpr UINT IDS_NO_TABLE_MADE = 63981;
constexpr UINT IDS_TABLE_AS_IT_WAS = 63982;

// The KDX 7300/7140S and KDX 9300 below release 2.00 and the KDX 9201 and
// KDX 9200 from 5.00 count their energy; the others show display digits.
bool CountsEnergy(CInstrument* p)
{
    if (!p)
        return false;
    const CString& r = p->m_strRelease;
    return ((p->IsKdx7300OrKdx7140S() || p->IsKdx9300()) && IsReleaseBelow(2.00f, r))
        || p->IsKdx9201OrKdx9200Rel500();
}

// Types whose converter writes the whole table without the common header.
bool WritesWholeTable(int type, bool area)
{
    return type == 6 || type == 9 || type == 10 || type == 13 || type == 14 || type == 15 || (type == 11 && area);
}

// "DD/MM/YY" and "hh:mm:ss" of a row (any separators) as one number that
// grows with time; -1 when the row starts with no time stamp.
long long RowTimeKey(const std::string& row)
{
    int digits[12];
    int n = 0;
    size_t i = 0;
    for (int field = 0; field < 2; ++field) {
        int inField = 0;
        for (; i < row.size() && row[i] != '\t' && row[i] != '\r' && row[i] != '\n'; ++i) {
            if (row[i] >= '0' && row[i] <= '9') {
                if (n == 12)
                    return -1;
                digits[n++] = row[i] - '0';
                ++inField;
            }
        }
        if (inField != 6)
            return -1;
        if (i < row.size() && row[i] == '\t')
            ++i;
    }
    const int day = digits[0] * 10 + digits[1], month = digits[2] * 10 + digits[3];
    const int year = digits[4] * 10 + digits[5];
    long long key = (year < 90 ? 2000 + year : 1900 + year);
    key = key * 100 + month;
    key = key * 100 + day;
    for (int k = 6; k < 12; k += 2)
        key = key * 100 + digits[k] * 10 + digits[k + 1];
    return key;
}

std::vector<std::string> FileLines(const CString& path)
{
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return lines;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        line += static_cast<char>(c);
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    std::fclose(f);
    return lines;
}

// Converts into the scratch file (never the table), then adds to the table
// the rows newer than its last one: in the order converted, or (ordered)
// in time order. FALSE when a file cannot be written; *result is the
// converter's.
bool AppendNewerPeriodicRows(const CString& table, const CString& scratch, bool ordered,
    const std::function<ConvertResult(std::FILE*)>& convert, ConvertResult* result)
{
    long long last = -1;
    for (const std::string& line : FileLines(table))
        last = std::max(last, RowTimeKey(line));
    std::FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f)
        return false;
    *result = convert(f);
    const bool closed = std::fclose(f) == 0;
    const std::vector<std::string> rows = FileLines(scratch);
    std::remove(scratch.c_str());
    if (!closed)
        return false;
    if (*result != ConvertResult::Done)
        return true;
    std::string added;
    for (const std::string& row : rows)
        if (RowTimeKey(row) > last)
            added += row;
    if (added.empty())
        return true;
    if (!ordered)
        return AppendToFile(table, added.c_str());
    std::FILE* newer = std::fopen(scratch.c_str(), "wb");
    if (!newer)
        return false;
    const bool written = std::fwrite(added.data(), 1, added.size(), newer) == added.size();
    if (std::fclose(newer) != 0 || !written) {
        std::remove(scratch.c_str());
        return false;
    }
    return SortUnorderedFile(scratch, table, 5) == ConvertResult::Done;
}

// A temporary file left by an earlier conversion whose ordering failed
// holds rows found nowhere else: it goes aside under a free name, never
// into this conversion. FALSE when it stays in the way; *kept is where it
// went (empty when there was none).
bool MoveLeftoverAside(const CString& path, CString* kept)
{
    kept->Empty();
    if (!FileExists(path))
        return true;
    for (int n = 1; n < 1000; ++n) {
        const CString aside = path + FormatC(".%d", n);
        if (FileExists(aside))
            continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0)
            return false;
        *kept = aside;
        return true;
    }
    return false;
}

// What the user is told when a conversion brought no record: the table is
// none or left as it was. Empty when records came.
CString ConvertedTableEndText(RamTableOutcome outcome, int type, int leftOut, const CString& output)
{
    if (outcome == RAM_TABLE_NEW_RECORDS || outcome == RAM_TABLE_NOT_RESTORED)
        return CString();
    RamDownloadEnd end;
    end.kindName = GetFileTypeDescription(type);
    end.leftOut = leftOut;
    // The records left out are counted in a box of their own, which names
    // the raw file.
    return DescribeRamDownloadEnd(end, outcome, output, false);
}

} // namespace

CString RecordsLeftOutText(int count, const CString& rawPath)
{
    // The count goes in without printf, so a pack's text cannot misuse it;
    // the path, which may hold '%', goes in last.
    CString text = FormatLangIntegers(LoadLangString(count == 1 ? IDS_ONE_RECORD_LEFT_OUT : IDS_RECORDS_LEFT_OUT),
                                      {count});
    InsertAtPlaceholder(text, rawPath);
    return text;
}

BOOL CMainFrameState::ConvertDownloadedFile()
{
    BOOL saved = FALSE;
    CInstrument* p = g_pInstrument;
    const bool area = IsMemoryAreaInstrument(p);
    // The temporary name keeps the kind as the download list gave it.
    const CString tempName = "disorder.t" + m_strDownloadKind;
    CString kind = m_strDownloadKind;
    kind.MakeUpper();
    if (!area && kind == GetMemoryFileTypeName(1))
        kind = GetMemoryFileTypeName(2);
    m_strDownloadKind = kind;
    const CString defaultName = p ? p->MakeSerialFileName(kind) : CString();

    const BOOL wasPaused = m_bLinkPaused;
    m_bLinkPaused = TRUE;
    struct Resume {
        CMainFrameState* frame;
        BOOL paused;
        ~Resume() { frame->m_bLinkPaused = paused; }
    } resume{this, wasPaused};

    const int type = FindMemoryFileType(kind);
    const CString raw = m_strDownloadFile;
    CString output;
    MakeDefaultDownloadFolder(m_strDownloadPath);
    if (!AskConversionOutputPath(m_strDownloadPath, defaultName, kind, BuildFileDialogFilter(type), type != 5, &output)
        || output.IsEmpty())
        return saved;

    auto fail = [this, &raw](const CString& what, const CString& path) {
        CString text = what + path;
        if (errno)
            text += CString(" (") + std::strerror(errno) + ")";
        ShowLinkError(text + ". The downloaded file " + raw + " is kept.");
    };
    StampGate::TakeLeftOut();
    int leftOut = 0;
    auto report = [&](ConvertResult result) {
        // The converters tell the user themselves about a table they cannot
        // write; what they cannot read is said here.
        errno = 0;
        if (result == ConvertResult::RawFileUnreadable)
            fail("The downloaded file cannot be read: ", raw);
        else if (result == ConvertResult::DescriptorRefused)
            fail("The downloaded file does not describe its values: ", raw);
        leftOut = StampGate::TakeLeftOut();
        if (leftOut > 0)
            ShowDownloadMessage(PARENT_PROGRESS, RecordsLeftOutText(leftOut, raw), LoadLangString(IDS_DOWNLOAD_CAPTION));
    };

    // The temporary files live beside the table and are emptied and deleted
    // on the way: a table of their name would be lost.
    const bool ordered = p && p->HasMemoryLettersRDNoF();
    const bool usesTemp = !WritesWholeTable(type, area) && (ordered || type == 5 || type == 7 || type == 8);
    const CString outputName = FileNameOfPath(output);
    if ((usesTemp && outputName == tempName) || (type == 7 && outputName == "disorder1.tmp")) {
        errno = 0;
        fail("The conversion uses this name for its temporary files; choose another: ", output);
        return saved;
    }
    // A conversion that brings no record leaves no table of titles alone:
    // a new table goes again, one it wrote over or added to is put back as
    // it was. Every way out settles the table once; one that does not say
    // (a failure on the way) puts it back without a word.
    const TableBefore before = KeepTableBefore(output, type != 5);
    bool appended = false;
    struct Settle {
        std::function<RamTableOutcome()> finish;
        bool settled = false;
        ~Settle()
        {
            if (!settled)
                finish();
        }
    } settle{[&] { return FinishTable(output, before); }};
    // The end of a conversion whose converter ran: when it did its work,
    // the setting that remembers the table and what the user is told when
    // no record came.
    auto converted = [&](ConvertResult result) {
        settle.settled = true;
        const RamTableOutcome outcome = FinishTable(output, before);
        if (outcome == RAM_TABLE_NOT_RESTORED) {
            errno = 0;
            fail("The table could not be put back as it was: ", output);
            return;
        }
        if (result != ConvertResult::Done)
            return;
        // Every record read is in the table: new rows with none left out,
        // or a recording's table that already held them all.
        saved = leftOut == 0 && (outcome == RAM_TABLE_NEW_RECORDS || (outcome == RAM_TABLE_UNCHANGED && appended));
        if (outcome != RAM_TABLE_NONE)
            WriteProfileString("FLASH SETUP", kind.c_str(), output.c_str());
        const CString text = ConvertedTableEndText(outcome, type, leftOut, output);
        if (!text.IsEmpty())
            ShowDownloadMessage(PARENT_PROGRESS, text, LoadLangString(IDS_DOWNLOAD_CAPTION));
    };

    if (type != 5) {
        std::FILE* f = std::fopen(output.c_str(), "wb");
        if (!f || std::fclose(f) != 0) {
            fail("File cannot be written: ", output);
            return saved;
        }
    }
    const CString folder = DirectoryOfPath(output);
    m_strDownloadPath = folder;
    WriteProfileString("General", "DlPath", folder.c_str());
    const CString tempPath = JoinPath(folder, tempName);
    const CString orderedPath = JoinPath(folder, "disorder1.tmp");

    if (WritesWholeTable(type, area)) {
        ConvertResult result = ConvertResult::Done;
        if (type == 6)
            result = ConvertVdropFile(raw, output);
        else if (type == 9 || type == 10)
            result = ConvertWcapFile(raw, output);
        else if (type == 11)
            result = ConvertType11Records(raw, output);
        else
            result = ConvertWcapAvFile(raw, output);
        report(result);
        converted(result);
        return saved;
    }

    std::vector<CString> scratchFiles;
    if (usesTemp)
        scratchFiles.push_back(tempPath);
    if (type == 7)
        scratchFiles.push_back(orderedPath);
    for (const CString& scratch : scratchFiles) {
        CString kept;
        if (!MoveLeftoverAside(scratch, &kept)) {
            fail("A temporary table of an earlier conversion is in the way and cannot be moved aside: ", scratch);
            return saved;
        }
        if (!kept.IsEmpty())
            ShowLinkError("A temporary table left by an earlier conversion was kept as " + kept
                + ": its rows may be missing from their table.");
    }

    const CString streamPath = (ordered || type == 7) ? tempPath : output;
    bool continues = false;
    // A periodic table is added to: whether it continues the recording is
    // read from the table itself, whichever file the rows go through.
    const CString header = BuildConvertedFileHeader(kind, raw, type == 5 ? output : streamPath, &continues);
    if (header.IsEmpty() && continues && type == 5) {
        // The table already holds this recording: its newer records are
        // added under the header it has.
        ConvertResult result = ConvertResult::Done;
        appended = true;
        if (!AppendNewerPeriodicRows(output, tempPath, ordered, [&](std::FILE* f) {
                return p && p->IsNmOneOrKdx7300OrKdx7140S() ? ConvertType5DescribedRecords(raw, f)
                                                            : ConvertType5ScaledRecords(raw, f);
            }, &result)) {
            fail("File cannot be written: ", output);
            return saved;
        }
        report(result);
        converted(result);
        return saved;
    }
    if (header.IsEmpty()) {
        // The downloaded file did not say what its values are: no converter
        // ran.
        settle.settled = true;
        const RamTableOutcome outcome = FinishTable(output, before);
        errno = 0;
        fail(RamTableSizeBefore(raw) < 0 ? "The downloaded file cannot be read: "
                                         : "The downloaded file does not describe its values: ",
             raw);
        if (outcome == RAM_TABLE_NONE || outcome == RAM_TABLE_UNCHANGED)
            ShowDownloadMessage(PARENT_PROGRESS,
                outcome == RAM_TABLE_NONE ? LoadLangString(IDS_NO_TABLE_MADE)
                                          : LoadLangString(IDS_TABLE_AS_IT_WAS) + "\n" + output,
                LoadLangString(IDS_DOWNLOAD_CAPTION));
        return saved;
    }
    bool rowsConverted = false;
    ConvertResult result = ConvertResult::Done;
    {
        std::FILE* f = std::fopen(streamPath.c_str(), "ab");
        if (!f) {
            fail("File cannot be written: ", streamPath);
            return saved;
        }
        const size_t n = static_cast<size_t>(header.GetLength());
        bool written = std::fwrite(header.c_str(), 1, n, f) == n;
        auto closeStream = [&] {
            if (f && std::fclose(f) != 0)
                written = false;
            f = nullptr;
        };
        if (written) {
            rowsConverted = true;
            switch (type) {
            case 1:
            case 2:
                if (area) {
                    closeStream();
                    if (written)
                        result = ConvertDailyRecords(raw, streamPath);
                } else if (CountsEnergy(p)) {
                    result = ConvertCountRecords(raw, f, kind);
                } else {
                    result = ConvertDisplayRecords(raw, f, kind);
                }
                break;
            case 3:
                result = p && p->IsNmOneOrKdx7300OrKdx7140S() ? ConvertType3DescribedRecords(raw, f)
                                                              : ConvertType3ScaledRecords(raw, f);
                break;
            case 4:
                result = ConvertType4Records(raw, f);
                break;
            case 5:
                result = p && p->IsNmOneOrKdx7300OrKdx7140S() ? ConvertType5DescribedRecords(raw, f)
                                                              : ConvertType5ScaledRecords(raw, f);
                break;
            case 7:
                closeStream();
                if (written)
                    result = area ? ConvertType7Kdx52xRecords(raw, tempPath) : ConvertType7Records(raw, tempPath);
                break;
            case 8:
                closeStream();
                if (written && (area || (p && (p->IsKdx7300OrKdx7140S() || p->IsKdx9300()))))
                    result = ConvertType8Records(raw, tempPath);
                else
                    rowsConverted = false; // no rows on this model: the header alone
                break;
            default:
                rowsConverted = false; // no rows for this type: the header alone
                break;
            }
        }
        closeStream();
        if (!written) {
            fail("File cannot be written: ", streamPath);
            return saved;
        }
        report(result);
    }

    // Time order. A missing temporary file means there is nothing to add.
    // A table that could not be ordered stays as far as it got.
    if ((ordered || type == 8) && FileExists(tempPath)
        && SortUnorderedFile(tempPath, output, type) != ConvertResult::Done) {
        settle.settled = true;
        errno = 0;
        fail("The table could not be put in time order: ", output);
        return saved;
    }
    if (type == 7 && FileExists(tempPath)) {
        if (SortUnorderedFile(tempPath, orderedPath, 7) != ConvertResult::Done
            || !AppendTextFile(output, orderedPath)) {
            settle.settled = true;
            errno = 0;
            fail("The table could not be put in time order: ", output);
            return saved;
        }
    }
    if (rowsConverted) {
        converted(result);
    } else {
        // A kind this model's rows are not converted for: its table is the
        // header alone, as ever.
        settle.settled = true;
        WriteProfileString("FLASH SETUP", kind.c_str(), output.c_str());
    }
    return saved;
}
