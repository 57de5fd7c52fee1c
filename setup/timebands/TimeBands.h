#pragma once
// Tariff time bands kept in the settings file: ten "Period <n>" sections,
// "Holiday" and "Month_Day". This is the headless side of the time-band
// editor: what the connected model supports, the texts of the send, the
// copy to and from a template file and the month/day map's effect on the
// period flags.
#include <vector>

#include "platform/CString.h"
#include "platform/Types.h"

class CInstrument;

constexpr int TIME_BAND_PERIODS = 10;
constexpr int TIME_BAND_SWITCHES = 8;
constexpr int TIME_BAND_HOLIDAYS = 20;
constexpr int MONTH_DAY_CELLS = 84; // 7 day types x 12 months
constexpr int HOLIDAY_NO_MONTH = 12;

// What the connected model keeps beside the ten periods.
struct TimeBandConditions {
    BOOL bHoliday = FALSE;   // a holiday list
    BOOL bMonthMap = FALSE;  // the month/day map (and holiday period)
    BOOL bEighthDay = FALSE; // an eighth day type
};
TimeBandConditions GetTimeBandConditions(CInstrument& instrument);

// Highest band number a switch time may start: 3, or 4/5 in the TOU modes 1/2.
int GetLastTimeBand(const CInstrument& instrument);

// "Period <n>".
CString PeriodSection(int period);
// Character of a period in the map and the send: "0".."9", "A" for 10.
char PeriodChar(int period);

// One step of the send: the command slot that carries it, its full text and
// the caption the progress dialog shows.
struct TimeBandStep {
    int nCommand = 0;
    CString strText;
    CString strCaption;
};

// Builds the whole send from the settings file. commandTexts is the command
// table with its default texts (the prefixes "WD1=" and "WD9=" come from
// commands 50 and 212). Every field is checked first; on a value the
// instrument cannot take, *error names the section and key and no step is
// returned.
BOOL BuildTimeBandSend(CInstrument& instrument, const CString* commandTexts,
    std::vector<TimeBandStep>* steps, CString* error);

// One side of a template copy: the settings file, whose time bands are the
// connected instrument's, or a template file, read and written by its own
// section names whatever they begin with.
struct TimeBandFile {
    static TimeBandFile Settings() { return TimeBandFile(); }
    static TimeBandFile Template(const CString& path)
    {
        TimeBandFile f;
        f.bSettings = FALSE;
        f.strPath = path;
        return f;
    }
    BOOL bSettings = TRUE;
    CString strPath; // of a template file
};

// Copies the time-band keys the model uses from one file's sections to
// another's. srcPrefix/dstPrefix end in "Period " (a template's sections
// carry its name in front); the longer prefix holds the template name,
// which also goes before "Month_Day" and "Holiday".
void CopyTimeBandSections(const CString& srcPrefix, const TimeBandFile& srcFile, const CString& dstPrefix,
    const TimeBandFile& dstFile, const TimeBandConditions& conditions);

// The stored map as the map dialog opens it: any text that is not exactly
// 84 characters reads as 84 zeros.
CString MonthDayMapForEditing(const CString& stored);
// Item (0..10) a map character stands for; characters the map never holds
// show as 0.
int MonthDayCellItem(char cell);
// Rewrites the day-type and month flags of the ten periods from the map:
// every flag is cleared, then each cell that names a period sets that
// period's day-type and month flags.
void WritePeriodFlagsFromMap(const CString& map);

// Number of days of month index 0..11 in the given year (29 in February of a
// year divisible by 4); 0 for the "no month" index.
int HolidayMonthDays(int monthIndex, int year);
