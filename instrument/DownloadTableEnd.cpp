/*
 * Compares a table with its state from before a download, undoes the writing when no record came,
 * and words the result for the user. The earlier size or bytes must be taken before the table is
 * opened for writing, because they decide where the search for records begins and what is put
 * back. After the writing, FinishTable turns that saved state into an outcome, and
 * DescribeRamDownloadEnd picks its texts by this outcome and the reason the download ended.
 */
#include "instrument/DownloadTableEnd.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "platform/LangStrings.h"

namespace {

constexpr UINT IDS_DOWNLOAD_ENDED = 63940;
constexpr UINT IDS_NO_NEW_RECORDS = 63942;
constexpr UINT IDS_NO_ANSWER = 63980;
constexpr UINT IDS_NO_TABLE_MADE = 63981;
constexpr UINT IDS_TABLE_AS_IT_WAS = 63982;
constexpr UINT IDS_RECORDS_BEFORE = 63983;
constexpr UINT IDS_NO_RECORDS_CODE = 63984;
constexpr UINT IDS_NO_RECORDS = 63985;
constexpr UINT IDS_KIND_FIRST = 63986; // energy, min/max, harmonics, samples
constexpr UINT IDS_ONE_LEFT_OUT = 63990;
constexpr UINT IDS_LEFT_OUT = 63991;
constexpr UINT IDS_NO_TABLE_WRITTEN = 63992;
constexpr UINT IDS_REFUSED = 63993;
constexpr UINT IDS_DAMAGED = 63995;

CString KindName(const RamDownloadEnd& end)
{
    if (!end.kindName.IsEmpty())
        return end.kindName;
    const int dataType = end.dataType;
    // The four kinds use consecutive text numbers, so data type 3 loads 63988. Any other data type
    // gives an empty name.
    return dataType >= 1 && dataType <= 4 ? LoadLangString(IDS_KIND_FIRST + static_cast<UINT>(dataType - 1))
                                          : CString();
}

} // namespace

long long RamTableSizeBefore(const CString& path)
{
    struct stat st;
    // An empty path and any failure of stat count as no table. An existing empty file gives 0,
    // which FinishTable treats differently: it keeps that file and removes one that was not there
    // before.
    return path.IsEmpty() || stat(path.c_str(), &st) != 0 ? -1 : static_cast<long long>(st.st_size);
}

RamTableOutcome FinishRamTable(const CString& path, long long sizeBefore)
{
    // The replaced flag stays false, so only the appended part is searched, and undoing it is a
    // plain truncation.
    TableBefore before;
    before.size = sizeBefore;
    return FinishTable(path, before);
}

bool CutUnfinishedRow(const CString& path, long long keepFrom)
{
    const long long size = RamTableSizeBefore(path);
    if (size <= 0 || size <= keepFrom)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Back from the end to the last line end after keepFrom.
    long long rowStart = std::max(keepFrom, 0LL);
    char buffer[4096];
    // Each pass reads the block of up to 4096 bytes that ends where the previous one began. If no
    // line end turns up, rowStart is still the lower limit and all that follows it is cut.
    for (long long end = size; end > rowStart;) {
        const long long from = std::max(rowStart, end - static_cast<long long>(sizeof buffer));
        const size_t n = static_cast<size_t>(end - from);
        // A failed seek or a short read gives up before anything is cut, since the row's start is
        // then unknown.
        if (std::fseek(f, static_cast<long>(from), SEEK_SET) != 0 || std::fread(buffer, 1, n, f) != n) {
            std::fclose(f);
            return false;
        }
        // Only the first block read reaches the end of the file, so only there does a closing line
        // end show that the last row is whole.
        if (end == size && buffer[n - 1] == '\n') {
            std::fclose(f);
            return false; // the last row is whole
        }
        bool found = false;
        for (size_t i = n; i > 0; --i) {
            if (buffer[i - 1] == '\n') {
                // The cut goes just behind the line end found. For "12\n34" with keepFrom 0 the
                // line end has index 2, so rowStart becomes 3 and the last two bytes go.
                rowStart = from + static_cast<long long>(i);
                found = true;
                break;
            }
        }
        if (found)
            break;
        end = from;
    }
    std::fclose(f);
    return truncate(path.c_str(), static_cast<off_t>(rowStart)) == 0;
}

TableBefore KeepTableBefore(const CString& path, bool replaced)
{
    TableBefore before;
    before.replaced = replaced;
    before.size = RamTableSizeBefore(path);
    // Only a table that is about to be written over needs its bytes in memory; for one that is
    // appended to, the size is enough to undo the writing.
    if (replaced && before.size > 0) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                before.bytes.append(buffer, n);
            std::fclose(f);
        }
        before.size = static_cast<long long>(before.bytes.size());
    }
    return before;
}

RamTableOutcome FinishTable(const CString& path, const TableBefore& before)
{
    FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "rb");
    // With no table before and none that can be opened now, there is nothing to search or undo.
    if (!f && before.size < 0)
        return RAM_TABLE_NONE;
    bool record = false;
    // A new or rewritten table is searched from its first byte, an appended one from its old end,
    // so that older records do not count as new.
    const long long from = before.replaced || before.size < 0 ? 0 : before.size;
    if (f && std::fseek(f, static_cast<long>(from), SEEK_SET) == 0) {
        // What was added starts on a line of its own: rows and blocks end
        // with their line end.
        bool lineStart = true;
        for (int c; !record && (c = std::fgetc(f)) != EOF;) {
            // A digit counts only as the first character of a line: a title such as "Energy 15
            // min" is no record, while a row that begins "01/02" is. The search ends at the first
            // such row.
            record = lineStart && c >= '0' && c <= '9';
            lineStart = c == '\n';
        }
    }
    if (f)
        std::fclose(f);
    if (record)
        return RAM_TABLE_NEW_RECORDS;
    // The download created this table and brought no record, so the whole file goes, title lines
    // included.
    if (before.size < 0) {
        std::remove(path.c_str());
        return RAM_TABLE_NONE;
    }
    if (!before.replaced) {
        if (RamTableSizeBefore(path) != before.size)
            (void)truncate(path.c_str(), static_cast<off_t>(before.size));
        return RAM_TABLE_UNCHANGED;
    }
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        // Both the write and the close are checked, because buffered bytes may reach the disk only
        // in fclose and fail there.
        const bool written = std::fwrite(before.bytes.data(), 1, before.bytes.size(), out) == before.bytes.size();
        if (std::fclose(out) == 0 && written)
            return RAM_TABLE_UNCHANGED;
    }
    return RAM_TABLE_NOT_RESTORED;
}

CString FillPlaceholders(const CString& format, std::initializer_list<CString> values)
{
    CString out;
    auto next = values.begin();
    for (int i = 0; i < format.GetLength(); ++i) {
        // Placeholders beyond the last value stay in the text as "@", and surplus values are
        // ignored. "@: @" filled with "A" and "@" gives "A: @", as inserted text is not scanned.
        if (format[i] == '@' && next != values.end())
            out += *next++;
        else
            out += format[i];
    }
    return out;
}

CString DescribeRamDownloadEnd(const RamDownloadEnd& end, RamTableOutcome outcome, const CString& path, bool count)
{
    CString text;
    if (end.unanswered) {
        // Refusal is tested before damage, so it decides the text when both flags are set. The
        // second line then tells what became of the table.
        text = end.refused   ? FillPlaceholders(LoadLangString(IDS_REFUSED), {KindName(end), end.command, end.code})
               : end.damaged ? FillPlaceholders(LoadLangString(IDS_DAMAGED), {KindName(end), end.command})
                             : FillPlaceholders(LoadLangString(IDS_NO_ANSWER), {KindName(end), end.command});
        text += "\n";
        text += LoadLangString(outcome == RAM_TABLE_NEW_RECORDS   ? IDS_RECORDS_BEFORE
                               : outcome == RAM_TABLE_UNCHANGED   ? IDS_TABLE_AS_IT_WAS
                               : outcome == RAM_TABLE_NOT_WRITTEN ? IDS_NO_TABLE_WRITTEN
                                                                  : IDS_NO_TABLE_MADE);
    } else if (outcome == RAM_TABLE_NEW_RECORDS) {
        text = LoadLangString(IDS_DOWNLOAD_ENDED);
    } else if (end.leftOut > 0) {
        // Records came, but none could be written: neither "no records" nor
        // "no new records" would be true.
        text = LoadLangString(outcome == RAM_TABLE_UNCHANGED     ? IDS_TABLE_AS_IT_WAS
                              : outcome == RAM_TABLE_NOT_WRITTEN ? IDS_NO_TABLE_WRITTEN
                                                                 : IDS_NO_TABLE_MADE);
    } else if (outcome == RAM_TABLE_UNCHANGED) {
        text = LoadLangString(IDS_NO_NEW_RECORDS);
    } else {
        // An error code is shown with its command only when the instrument gave one; otherwise the
        // text names just the kind.
        text = end.code.IsEmpty()
                   ? FillPlaceholders(LoadLangString(IDS_NO_RECORDS), {KindName(end)})
                   : FillPlaceholders(LoadLangString(IDS_NO_RECORDS_CODE), {KindName(end), end.command, end.code});
        text += "\n";
        text += LoadLangString(outcome == RAM_TABLE_NOT_WRITTEN ? IDS_NO_TABLE_WRITTEN : IDS_NO_TABLE_MADE);
    }
    if (outcome != RAM_TABLE_NONE && outcome != RAM_TABLE_NOT_WRITTEN && !path.IsEmpty())
        text += "\n" + path;
    if (count && end.leftOut > 0)
        text += "\n" + FormatLangIntegers(LoadLangString(end.leftOut == 1 ? IDS_ONE_LEFT_OUT : IDS_LEFT_OUT), {end.leftOut});
    return text;
}
