// Blocks of energy records (the several-record read of the energy memory):
// each record after a " XX" becomes one row of the energy download file.
#include <cerrno>
#include <vector>

#include "state/MainFrameState.h"
#include "download/RamFiles.h"
#include "instrument/DownloadClass.h"
#include "state/Instrument.h"
#include "link/CaptureLog.h"
#include "link/Frame.h"
#include "platform/LangStrings.h"

namespace {

constexpr UINT IDS_DATE_PREFIX = 61369;
constexpr UINT IDS_TIME_PREFIX = 61370;
constexpr UINT IDS_INTERVAL = 61371;
constexpr int kDateControl = 1164;
constexpr int kTimeControl = 1165;
constexpr int kLevelControl = 1166;
constexpr int kEnergyType = 1;
constexpr int kEnergyLevelAt = 8;
constexpr int kFieldWidth = 6;
constexpr int kMaxValues = 8;
// Fills a column for which the record has no value.
const char* const kNoValue = "---.- ";
const char* const kDelimiter = " XX";

int Number(const CString& record, int at, int count) { return AtoiC(record.Mid(at, count).c_str()); }

} // namespace

// Collects the rows of the whole block and appends them in one call, so the file is opened for
// rows only after every record has been read.
int CMainFrameState::AppendEnergyRecords(const CString& frame)
{
    CInstrument* p = g_pInstrument;
    int stx = -1;
    int etx = -1;
    // Without an instrument the record layout is unknown, so the frame is refused like one without
    // a valid span.
    if (!p || !FindFrameSpan(frame, &stx, &etx))
        return RAM_ROW_REFUSED;
    const CString block = frame.Mid(stx, etx - stx);
    int at = block.Find(kDelimiter);
    if (at < 0)
        return RAM_ROW_WRITTEN; // nothing to store, no file touched

    const BOOL hvl = p->IsHvl7100();
    const BOOL periodIndex = !hvl && IsRamFamilyModel(p);
    // Values start after the date and the time part: hour, minute and period (8 + 6 = 14), period
    // and four-digit index (14), or a two-digit index alone (10).
    const int valueStart = hvl || periodIndex ? 14 : 10;

    CString rows;
    while (at >= 0) {
        // Text before the first delimiter is skipped; the last record runs to the end of the
        // block.
        const int next = block.Find(kDelimiter, at + 3);
        const CString record = next < 0 ? block.Mid(at + 3) : block.Mid(at + 3, next - at - 3);
        // Moved on before any `continue`, or a skipped record would repeat forever.
        at = next;
        if (record.IsEmpty())
            continue;

        // The first two characters of a record are passed over.
        int day = Number(record, 2, 2), month = Number(record, 4, 2), year = Number(record, 6, 2);
        int hour, minute, period, index = -1;
        if (hvl) {
            hour = Number(record, 8, 2);
            minute = Number(record, 10, 2);
            period = Number(record, 12, 2);
        } else if (periodIndex) {
            period = Number(record, 8, 2);
            index = Number(record, 10, 4);
            // The index counts periods from midnight: period 15 and index 53 are 795 minutes, so
            // 13:15.
            hour = period * index / 60;
            minute = period * index % 60;
        } else {
            // This layout sends no period; quarter hours are fixed.
            period = 15;
            index = Number(record, 8, 2);
            hour = 15 * index / 60;
            minute = 15 * index % 60;
        }
        const std::optional<GatedStamp> stamp = PassRamStamp(year, month, day, hour, minute);
        if (!stamp)
            continue; // left out and counted
        const CString date = StampDateText(*stamp, StampStyle::Frame());
        const CString time = StampTimeText(*stamp, StampStyle::Frame());

        if (m_pDownloadProgressDlg) {
            SetDownloadProgressText(kDateControl, LoadLangString(IDS_DATE_PREFIX) + date);
            SetDownloadProgressText(kTimeControl, LoadLangString(IDS_TIME_PREFIX) + time);
            SetDownloadProgressText(kLevelControl,
                                    periodIndex ? RamLevelText(p->m_strDataType, kEnergyLevelAt)
                                                : LoadLangString(IDS_INTERVAL) +
                                                      (index < 0 ? CString("-----") : FormatC("%d", index)));
        }

        // Whole fields only: 62 characters from 14 give 48 / 6 = 8 values, and a shorter remainder
        // is dropped.
        int count = (record.GetLength() - valueStart) / kFieldWidth;
        if (count <= 0)
            continue;
        if (count > kMaxValues) {
            // A row has room for eight values; the rest is noted, not lost silently.
            AppendCaptureLog(FormatC("Energy record %s %s: %d value fields, the last %d not stored\n", date.c_str(),
                                     time.c_str(), count, count - kMaxValues));
            count = kMaxValues;
        }
        std::vector<CString> values;
        for (int i = 0; i < count; ++i)
            values.push_back(RamEnergyValueText(record.Mid(valueStart + kFieldWidth * i, kFieldWidth), period,
                                                m_chDecimalSep));
        // These models get all eight columns in every row, so rows with fewer values stay aligned.
        if (hvl || periodIndex) {
            std::vector<CString> columns(kMaxValues, kNoValue);
            // Six values are two groups of three: the second starts at column 4, leaving columns 3
            // and 7 (from 0) without a value.
            for (int i = 0; i < count; ++i)
                columns[static_cast<size_t>(count == 6 && i >= 3 ? i + 1 : i)] = values[static_cast<size_t>(i)];
            values = columns;
        }
        CString row = date + "\t" + time;
        for (const CString& value : values)
            row += "\t" + value;
        // Reached only by records with a passed stamp and at least one value.
        rows += row + "\r\n";
    }

    // Looked up after the loop, so a block without delimiters returns earlier and needs no file.
    const CString path = RamFilePathForType(kEnergyType);
    // The instrument moves past records it has sent: rows that cannot be
    // stored end the download rather than being dropped.
    if (path.IsEmpty() || !AppendRamText(path, rows)) {
        StopDownloadForFile(path, errno);
        return RAM_ROW_FILE_ERROR;
    }
    // Also the result when some records were left out; it tells the caller only that storing did
    // not fail.
    return RAM_ROW_WRITTEN;
}
