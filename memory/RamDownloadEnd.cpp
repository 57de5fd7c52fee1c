#include "memory/RamDownloadEnd.h"

#include <sys/stat.h>
#include <unistd.h>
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

CString KindName(int dataType)
{
    return dataType >= 1 && dataType <= 4 ? LoadLangString(IDS_KIND_FIRST + static_cast<UINT>(dataType - 1))
                                          : CString();
}

} // namespace

long long RamTableSizeBefore(const CString& path)
{
    struct stat st;
    return path.IsEmpty() || stat(path.c_str(), &st) != 0 ? -1 : static_cast<long long>(st.st_size);
}

RamTableOutcome FinishRamTable(const CString& path, long long sizeBefore)
{
    FILE* f = path.IsEmpty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f)
        return sizeBefore < 0 ? RAM_TABLE_NONE : RAM_TABLE_UNCHANGED;
    const long long from = sizeBefore < 0 ? 0 : sizeBefore;
    bool record = false;
    if (std::fseek(f, static_cast<long>(from), SEEK_SET) == 0) {
        // The appended part starts on a line of its own: rows and blocks end
        // with their line end.
        bool lineStart = true;
        for (int c; !record && (c = std::fgetc(f)) != EOF;) {
            record = lineStart && c >= '0' && c <= '9';
            lineStart = c == '\n';
        }
    }
    std::fclose(f);
    if (record)
        return RAM_TABLE_NEW_RECORDS;
    if (sizeBefore < 0) {
        std::remove(path.c_str());
        return RAM_TABLE_NONE;
    }
    if (RamTableSizeBefore(path) != sizeBefore)
        (void)truncate(path.c_str(), static_cast<off_t>(sizeBefore));
    return RAM_TABLE_UNCHANGED;
}

CString FillPlaceholders(const CString& format, std::initializer_list<CString> values)
{
    CString out;
    auto next = values.begin();
    for (int i = 0; i < format.GetLength(); ++i) {
        if (format[i] == '@' && next != values.end())
            out += *next++;
        else
            out += format[i];
    }
    return out;
}

CString DescribeRamDownloadEnd(const RamDownloadEnd& end, RamTableOutcome outcome, const CString& path)
{
    CString text;
    if (end.unanswered) {
        text = FillPlaceholders(LoadLangString(IDS_NO_ANSWER), {KindName(end.dataType), end.command});
        text += "\n";
        text += LoadLangString(outcome == RAM_TABLE_NEW_RECORDS ? IDS_RECORDS_BEFORE
                               : outcome == RAM_TABLE_UNCHANGED ? IDS_TABLE_AS_IT_WAS
                                                                : IDS_NO_TABLE_MADE);
    } else if (outcome == RAM_TABLE_NEW_RECORDS) {
        text = LoadLangString(IDS_DOWNLOAD_ENDED);
    } else if (outcome == RAM_TABLE_UNCHANGED) {
        text = LoadLangString(IDS_NO_NEW_RECORDS);
    } else {
        text = end.code.IsEmpty()
                   ? FillPlaceholders(LoadLangString(IDS_NO_RECORDS), {KindName(end.dataType)})
                   : FillPlaceholders(LoadLangString(IDS_NO_RECORDS_CODE), {KindName(end.dataType), end.command, end.code});
        text += "\n";
        text += LoadLangString(IDS_NO_TABLE_MADE);
    }
    if (outcome != RAM_TABLE_NONE && !path.IsEmpty())
        text += "\n" + path;
    return text;
}
