#pragma once
// The tariff time bands the simulated instrument keeps: what the program
// writes is what the reads answer afterwards.
//
// Instruments with a month map (ten daily periods, a month/day-type matrix
// and a holiday table) take "WD1=<n><40 digits>" per period n (1 to 9, A),
// "WD1=B..." and "WD1=C..." for the two halves of the matrix and
// "WD9.0=E,P,<40>" / "WD9.1=E,P,<40>" for holidays 1 to 10 and 11 to 20,
// and answer "RD1.1" to "RD1.A", "RD1.B", "RD1.C" and "RD9" with them.
// With a calendar schedule the same family takes day records instead:
// "WD1=rrr,MMDD" and 8-digit entries (entry number, hour, minute, band),
// answered to "RD1.rrr" as the date and the entries in entry order; a
// record never written, or written as "MMDD" 0000, answers "0000". Every
// record is padded with "#" (or the fill character given) to the length of
// a full day (15 entries). An
// instrument whose schedule is in use starts with three schedule days and
// three holidays.
// The other instruments keep their periods in setup register D1 as ten
// comma-separated period fields, and their holidays in register D9.
#include <map>
#include <optional>
#include <string>

#include "SimSetup.h"

namespace korvane::sim {

class SimTimeBands {
public:
    SimTimeBands(bool monthMap, bool scheduleInUse, char fill = '#');

    // The answer to a time-band read or write; nothing for any other
    // command. A write of the other instruments changes setup, whose "R5F"
    // then carries it.
    std::optional<std::string> Answer(const std::string& command, SimSetup& setup);

private:
    std::optional<std::string> MonthMapAnswer(const std::string& command);

    std::optional<std::string> ScheduleAnswer(const std::string& command);

    struct DayRecord {
        std::string date;                   // "MMDD"
        std::map<int, std::string> entries; // by entry number: 8 digits
    };

    bool m_monthMap;
    char m_fill;
    std::map<int, DayRecord> m_records;
    std::string m_periods[10];
    std::string m_matrixFirst;  // day types 1 to 4
    std::string m_matrixSecond; // day types 5 to 7
    std::string m_holidayFlags; // "E,P" of the last holiday write
    std::string m_holidays[2];  // 40 digits each: day, month
};

} // namespace korvane::sim
