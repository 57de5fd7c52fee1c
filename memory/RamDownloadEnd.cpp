#include "memory/RamDownloadEnd.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "instrument/SharedText.h"
#include "link/LinkGlobals.h"
#include "platform/LangStrings.h"
#include "state/DownloadEndNote.h"
#include "state/MainFrameState.h"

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
constexpr UINT IDS_DOWNLOAD_CAPTION = 60255;

CString KindName(const RamDownloadEnd& end)
{
    if (!end.kindName.IsEmpty())
        return end.kindName;
    const int dataType = end.dataType;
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

CString DescribeRamDownloadEnd(const RamDownloadEnd& end, RamTableOutcome outcome, const CString& path, bool count)
{
    CString text;
    if (end.unanswered) {
        text = FillPlaceholders(LoadLangString(IDS_NO_ANSWER), {KindName(end), end.command});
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

void CMainFrameState::EndUnansweredAreaDownload()
{
    g_bMemoryDownloadActive = FALSE;
    RamDownloadEnd end;
    end.kindName = GetFileTypeDescription(FindMemoryFileType(m_strDownloadKind));
    end.unanswered = TRUE;
    end.command = g_downloadEnd.command;
    // Over the progress window and the command panel, which stay until the
    // user has read it; no link loss can close them meanwhile. The item is
    // not converted, so no table is made or touched, and nothing is erased.
    const BOOL wasPaused = m_bLinkPaused;
    m_bLinkPaused = TRUE;
    ShowDownloadMessage(PARENT_PROGRESS, DescribeRamDownloadEnd(end, RAM_TABLE_NOT_WRITTEN, CString()),
                        LoadLangString(IDS_DOWNLOAD_CAPTION));
    m_bLinkPaused = wasPaused;
    if (m_pProgressDlg)
        CloseProgressDlg();
    EndOperation();
}
