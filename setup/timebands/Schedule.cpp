// Schedule days, the schedule file and the schedule's command lines.
#include "setup/timebands/Schedule.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/CLocale.h"

CScheduleDayArray g_aScheduleDays;

namespace {

// Parses a decimal field of fixed width ("%02d" of the instrument's texts).
int DigitsAt(const CString& text, int at, int count)
{
    return AtoiC(text.Mid(at, count));
}

// The index is the band number, with 0 for no band. SCHEDULE_BANDS must not exceed the last index,
// 5, or GetBandColor would read past the table.
const ScheduleColor kBandColors[] = {
    {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255},
};

// Entry 3 at 06:30 with band 2 gives "03063002". Each value must fit two digits, since the reader
// goes by position.
CString EntryDigits(int number, const ScheduleEntry& entry)
{
    return FormatC("%02d%02d%02d%02d", number, entry.m_stTime.wHour, entry.m_stTime.wMinute, entry.m_nBand);
}

// Splits at every comma.
std::vector<CString> Fields(const CString& text)
{
    // Empty fields are kept, so positions stay fixed: "a,,b" gives three fields and an empty text
    // gives one empty field.
    std::vector<CString> out;
    int start = 0;
    for (;;) {
        const int comma = text.Find(',', start);
        if (comma < 0) {
            out.push_back(text.Mid(start));
            return out;
        }
        out.push_back(text.Mid(start, comma - start));
        start = comma + 1;
    }
}

// Band 0 passes as an empty entry. One bad entry fails the whole day.
bool DayLineInRange(const ScheduleDay& day)
{
    const int month = day.m_stDate.wMonth;
    if (month < 1 || month > 12 || day.m_stDate.wDay < 1 || day.m_stDate.wDay > ScheduleMonthDays(month))
        return false;
    for (const ScheduleEntry& entry : day.m_pEntries) {
        if (entry.m_stTime.wHour < 0 || entry.m_stTime.wHour > 23 || entry.m_stTime.wMinute < 0 ||
            entry.m_stTime.wMinute > 59 || entry.m_nBand < 0 || entry.m_nBand > SCHEDULE_BANDS)
            return false;
    }
    return true;
}

} // namespace

// The C library counts years from 1900 and months from 0, hence the additions. Hour and minute are
// not set from the clock.
ScheduleStamp CurrentUtcDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    ScheduleStamp stamp;
    stamp.wYear = utc.tm_year + 1900;
    stamp.wMonth = utc.tm_mon + 1;
    stamp.wDay = utc.tm_mday;
    return stamp;
}

// February has 29 days because schedule dates carry no year. A month outside 1 to 12 gives 0, so
// no day can fit it.
int ScheduleMonthDays(int month)
{
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}

// ---- entries and days ----

ScheduleEntry::ScheduleEntry() : m_stTime(CurrentUtcDate()) {}

ScheduleColor ScheduleEntry::GetBandColor() const
{
    // Bands the table does not know (only from a file or the instrument) draw white.
    return m_nBand >= 0 && m_nBand <= SCHEDULE_BANDS ? kBandColors[m_nBand] : kBandColors[0];
}

// Compares band, hour and minute only; the date held in the stamp is ignored.
BOOL ScheduleEntry::IsSameTime(const ScheduleEntry& other) const
{
    return m_nBand == other.m_nBand && m_stTime.wHour == other.m_stTime.wHour &&
           m_stTime.wMinute == other.m_stTime.wMinute;
}

// The date in the stamp is left as it is.
void ScheduleEntry::Clear()
{
    m_stTime.wHour = 0;
    m_stTime.wMinute = 0;
    m_nBand = 0;
}

// m_nEntries repeats the size of the vector, and the loops index by it, so the two must change
// together.
ScheduleDay::ScheduleDay(int n) : m_stDate(CurrentUtcDate()), m_pEntries(static_cast<size_t>(n)), m_nEntries(n) {}

// Counts the leading entries that have a band and rise strictly in time. With 06:00 band 1, 08:00
// band 2 and 08:00 band 3 the result is 2, because an equal time is not later. Band 0 in the first
// entry gives 0.
int ScheduleDay::ValidRunLength() const
{
    int run = 0;
    for (int i = 0; i < m_nEntries; ++i) {
        const ScheduleEntry& e = m_pEntries[static_cast<size_t>(i)];
        if (e.m_nBand == 0)
            break;
        if (i > 0) {
            const ScheduleEntry& prev = m_pEntries[static_cast<size_t>(i - 1)];
            const bool later = e.m_stTime.wHour > prev.m_stTime.wHour ||
                               (e.m_stTime.wHour == prev.m_stTime.wHour && e.m_stTime.wMinute > prev.m_stTime.wMinute);
            if (!later)
                break;
        }
        ++run;
    }
    return run;
}

// A day may end early but must have no gaps: whatever lies behind the valid run has to be cleared.
BOOL ScheduleDay::IsWellFormed() const
{
    for (int i = ValidRunLength(); i < m_nEntries; ++i)
        if (!m_pEntries[static_cast<size_t>(i)].IsCleared())
            return FALSE;
    return TRUE;
}

// The run length is taken once, before anything is cleared. Entries behind a gap are lost even if
// they are valid in themselves.
void ScheduleDay::TruncateAfterValidEntries()
{
    for (int i = ValidRunLength(); i < m_nEntries; ++i)
        m_pEntries[static_cast<size_t>(i)].Clear();
}

// Dates and kinds are not compared, so two different days with the same profile count as equal.
BOOL ScheduleDay::HasSameEntries(const ScheduleDay& other) const
{
    if (m_nEntries != other.m_nEntries)
        return FALSE;
    for (int i = 0; i < m_nEntries; ++i)
        if (!m_pEntries[static_cast<size_t>(i)].IsSameTime(other.m_pEntries[static_cast<size_t>(i)]))
            return FALSE;
    return TRUE;
}

// The text is month and day, then groups of eight digits: number, hour, minute, band.
// "06150106300202080001" is June 15 with entry 1 at 06:30 band 2 and entry 2 at 08:00 band 1.
// Values are not range checked here; null means an unused record or a text too short for a date.
ScheduleDayPtr ParseScheduleDayText(const CString& text)
{
    if (text == "0000" || text.GetLength() < 4)
        return nullptr;
    auto day = std::make_shared<ScheduleDay>(SCHEDULE_ENTRIES);
    day->m_stDate.wMonth = DigitsAt(text, 0, 2);
    day->m_stDate.wDay = DigitsAt(text, 2, 2);
    // A rest shorter than eight characters is ignored.
    for (int at = 4; text.GetLength() - at >= 8; at += 8) {
        const int number = DigitsAt(text, at, 2);
        // The number picks the slot, so groups may come in any order and a repeated one
        // overwrites. A number out of range ends the reading but keeps the entries found so far.
        if (number < 1 || number > SCHEDULE_ENTRIES)
            break;
        ScheduleEntry& entry = day->m_pEntries[static_cast<size_t>(number - 1)];
        entry.m_stTime.wHour = DigitsAt(text, at + 2, 2);
        entry.m_stTime.wMinute = DigitsAt(text, at + 4, 2);
        entry.m_nBand = DigitsAt(text, at + 6, 2);
        entry.m_stTime.wMonth = day->m_stDate.wMonth;
        entry.m_stTime.wDay = day->m_stDate.wDay;
    }
    return day;
}

// ---- the list ----

BOOL CScheduleDayArray::LoadReceivedLines(const std::vector<CString>* lines, int* errorLines)
{
    // Emptied before the input is checked, so a failed load also leaves the list empty.
    clear();
    if (errorLines)
        *errorLines = 0;
    if (!lines || lines->size() < 2)
        return FALSE;
    // Drops the '#' and all that follows it, so that the comparison and the digit positions see
    // only the record.
    auto used = [](const CString& line) {
        const int hash = line.Find('#');
        return hash < 0 ? line : line.Left(hash);
    };
    for (size_t i = 1; i < lines->size(); ++i) {
        const CString line = used((*lines)[i]);
        if (line == "0000")
            continue;
        if (line.Find('E') >= 0) {
            // An error answer: that record was not read.
            if (errorLines)
                ++*errorLines;
            continue;
        }
        if (ScheduleDayPtr day = ParseScheduleDayText(line)) {
            day->m_nKind = DAY_KIND_START;
            push_back(day);
        }
    }
    // The dates are the third field: "1,0,12250101" gives the holidays December 25 and January 1.
    // They are added after the starts, and with fewer than three fields there are none.
    const std::vector<CString> holidayFields = Fields(used((*lines)[0]));
    const CString dates = holidayFields.size() > 2 ? holidayFields[2] : CString();
    for (int at = 0; dates.GetLength() - at >= 4; at += 4) {
        const CString group = dates.Mid(at, 4);
        if (group == "0000")
            continue;
        CString text = group;
        // Spells out every entry as 00:00 with band 0, so the holiday passes through the same
        // parser as a full record. Its profile is not filled from these lines.
        for (int n = 1; n <= SCHEDULE_ENTRIES; ++n)
            text += FormatC("%02d000000", n);
        if (ScheduleDayPtr day = ParseScheduleDayText(text)) {
            day->m_nKind = DAY_KIND_HOLIDAY;
            push_back(day);
        }
    }
    return TRUE;
}

// Adds to the list without emptying it first. The first line is the holiday option, and each later
// one a day such as "12/25-1,06:30-2", with the kind after the date.
BOOL CScheduleDayArray::ReadFile(const char* path, int* pHolidayOption, int* skippedLines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FALSE;
    if (skippedLines)
        *skippedLines = 0;
    auto nextLine = [&in](CString* line) {
        std::string text;
        if (!std::getline(in, text))
            return false;
        // The file is opened in binary, so the carriage return of each line end must be removed
        // here.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        *line = CString(text);
        return true;
    };
    CLocaleScope cLocale;
    CString line;
    const bool first = nextLine(&line);
    // Only a line that is exactly "1" turns the option on; an empty file gives 0.
    if (pHolidayOption)
        *pHolidayOption = first && line == "1" ? 1 : 0;
    while (nextLine(&line)) {
        const std::vector<CString> fields = Fields(line);
        if (fields.size() < 2)
            continue; // no entry at all
        auto day = std::make_shared<ScheduleDay>(SCHEDULE_ENTRIES);
        // sscanf leaves alone what it cannot read, so these start from the new day's own values.
        int month = day->m_stDate.wMonth, dayOfMonth = day->m_stDate.wDay, kind = day->m_nKind;
        std::sscanf(fields[0].c_str(), "%d/%d-%d", &month, &dayOfMonth, &kind);
        day->m_stDate.wMonth = month;
        day->m_stDate.wDay = dayOfMonth;
        day->m_nKind = kind;
        // Fields beyond SCHEDULE_ENTRIES are ignored, and entries missing from a short line keep
        // their initial state.
        for (size_t i = 1; i <= SCHEDULE_ENTRIES && i < fields.size(); ++i) {
            ScheduleEntry& entry = day->m_pEntries[i - 1];
            int hour = 0, minute = 0, band = 0;
            std::sscanf(fields[i].c_str(), "%d:%d-%d", &hour, &minute, &band);
            entry.m_stTime.wHour = hour;
            entry.m_stTime.wMinute = minute;
            entry.m_nBand = band;
            entry.m_stTime.wMonth = month;
            entry.m_stTime.wDay = dayOfMonth;
        }
        // The whole day is left out and counted, but reading goes on. Lines without any entry,
        // passed over above, are not counted.
        if (!DayLineInRange(*day)) {
            if (skippedLines)
                ++*skippedLines;
            continue;
        }
        push_back(day);
    }
    return TRUE;
}

// Writes the layout ReadFile expects, month before day. The text is complete in memory before the
// file is opened and truncated.
BOOL CScheduleDayArray::WriteFile(const char* path, int holidayOption) const
{
    std::ostringstream out;
    out << holidayOption << "\r\n";
    for (const ScheduleDayPtr& day : *this) {
        CString line = FormatC("%02d/%02d-%d", day->m_stDate.wMonth, day->m_stDate.wDay, day->m_nKind);
        for (const ScheduleEntry& entry : day->m_pEntries)
            line += FormatC(",%02d:%02d-%d", entry.m_stTime.wHour, entry.m_stTime.wMinute, entry.m_nBand);
        out << line.str() << "\r\n";
    }
    // Binary mode keeps the "\r\n" written above as it is on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return FALSE;
    file << out.str();
    file.close();
    // Closing flushes the data, so testing the stream afterwards also catches a write that failed
    // late.
    return file ? TRUE : FALSE;
}

// Counts first and builds second, into a local list. out is extended only on success and keeps
// what it already held; with no days at all it gets nothing and the result is still TRUE.
BOOL CScheduleDayArray::BuildSendCommands(std::vector<CString>* out, int holidayOption, CString* error) const
{
    int starts = 0, holidays = 0;
    for (const ScheduleDayPtr& day : *this) {
        starts += day->IsScheduleStart() ? 1 : 0;
        holidays += day->IsHoliday() ? 1 : 0;
    }
    if (starts > SCHEDULE_MAX_STARTS || holidays > SCHEDULE_MAX_HOLIDAYS) {
        // More would overwrite the holiday profile's record or be cut by the
        // instrument: nothing goes out.
        if (error)
            *error = FormatC("The schedule has %d schedule starts and %d holidays; the instrument keeps at most %d "
                             "and %d. Nothing was sent.",
                starts, holidays, SCHEDULE_MAX_STARTS, SCHEDULE_MAX_HOLIDAYS);
        return FALSE;
    }
    std::vector<CString> lines;
    int r = 0, h = 0;
    CString firstList, secondList;
    const ScheduleDay* holidayProfile = nullptr;
    for (const ScheduleDayPtr& day : *this) {
        if (day->IsScheduleStart()) {
            ++r;
            const CString head = FormatC("WD1=%03d,%02d%02d", r, day->m_stDate.wMonth, day->m_stDate.wDay);
            CString command = head;
            for (int n = 1; n <= day->m_nEntries; ++n) {
                command += EntryDigits(n, day->m_pEntries[static_cast<size_t>(n - 1)]);
                // Each record goes out in pieces that repeat the head: ten entries give lines with
                // entry 1, entries 2 to 5 and entries 6 to 10. The entry count must be a multiple
                // of five, or the last ones would not be sent.
                if (n == 1 || n % 5 == 0) {
                    lines.push_back(command);
                    command = head;
                }
            }
        } else if (day->IsHoliday()) {
            // Ten dates of four digits fill one list of 40 characters; the eleventh holiday starts
            // the second list.
            ++h;
            (h <= 10 ? firstList : secondList) += FormatC("%02d%02d", day->m_stDate.wMonth, day->m_stDate.wDay);
            // All holidays share one profile, taken from the first in the list; the entries of the
            // others are not sent.
            if (!holidayProfile)
                holidayProfile = day.get();
        }
    }
    // An empty record marks the end: after three starts this is "WD1=004,0000".
    if (r > 0)
        lines.push_back(FormatC("WD1=%03d,0000", r + 1));
    const CString emptyList(CString('0', 40));
    // Without holidays both lists are sent empty with the flag 0, but only when there are starts
    // to send.
    if (h == 0) {
        if (r > 0) {
            lines.push_back("WD9.0=0,0," + emptyList);
            lines.push_back("WD9.1=0,0," + emptyList);
        }
    } else {
        // Pads to the full ten dates: three holidays take 12 characters and get seven "0000"
        // groups.
        while (firstList.GetLength() < 40)
            firstList += "0000";
        lines.push_back(FormatC("WD9.0=1,%01d,", holidayOption) + firstList);
        // The second list is sent even when it is empty, so dates from a longer earlier list do
        // not remain.
        if (h > 10) {
            while (secondList.GetLength() < 40)
                secondList += "0000";
            lines.push_back(FormatC("WD9.1=1,%01d,", holidayOption) + secondList);
        } else {
            lines.push_back(FormatC("WD9.1=1,%01d,", holidayOption) + emptyList);
        }
        // The shared profile goes to record 121, with "0000" for the date and one entry per line.
        for (int n = 1; n <= holidayProfile->m_nEntries; ++n)
            lines.push_back("WD1=121,0000" + EntryDigits(n, holidayProfile->m_pEntries[static_cast<size_t>(n - 1)]));
    }
    out->insert(out->end(), lines.begin(), lines.end());
    return TRUE;
}

// Looks for the same object, not an equal day, so a copy with the same contents gives -1.
int CScheduleDayArray::IndexOf(const ScheduleDay* day) const
{
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i].get() == day)
            return static_cast<int>(i);
    return -1;
}

// Shown with the day before the month, the reverse of the order in the file and the commands.
CString HolidayLineText(const ScheduleDay& day)
{
    return FormatC("  %02d/%02d", day.m_stDate.wDay, day.m_stDate.wMonth);
}

CString DayColumnText(const ScheduleDay& day)
{
    return FormatC(day.IsHoliday() ? "%02d/%02d (H)" : "%02d/%02d", day.m_stDate.wDay, day.m_stDate.wMonth);
}

CString EntryColumnText(const ScheduleEntry& entry)
{
    return FormatC("%02d:%02d", entry.m_stTime.wHour, entry.m_stTime.wMinute);
}
