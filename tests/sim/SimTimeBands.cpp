/*
 * Keeps tariff periods, day records and holidays in one of two places, chosen at construction.
 * With a month map they live in this object's members; otherwise they are written into the
 * caller's SimSetup as registers D1 and D9. Month-map commands are tried as schedule records
 * first, then as periods, matrix halves and holidays. A command that is not recognised yields
 * nothing, while a malformed one yields kRefused before any stored value changes.
 */
#include "SimTimeBands.h"

#include <vector>

namespace korvane::sim {

namespace {

// The period (0 to 9) a period character names: "1" to "9", "A" for 10.
int PeriodIndex(char c)
{
    // '1' gives 0, '9' gives 8 and 'A' gives 9; the -1 for other characters doubles as the test
    // for "not a period".
    if (c >= '1' && c <= '9')
        return c - '1';
    return c == 'A' ? 9 : -1;
}

bool AllDigits(const std::string& text)
{
    // An empty text passes too, so a caller that needs a certain length has to check it
    // separately.
    return text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        // There is always at least one field: an empty text gives one empty field, and a trailing
        // comma adds an empty last one.
        fields.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return fields;
        at = comma + 1;
    }
}

const char* const kRefused = "E008";

// A day record's full length: its date and fifteen entries of 8 digits.
constexpr size_t kDayRecordLength = 4 + 15 * 8;

std::string Padded(std::string record, char fill)
{
    // Only ever lengthens. With entry numbers held to 1 to 15, a record reaches at most 4 + 15 * 8
    // = 124 characters.
    if (record.size() < kDayRecordLength)
        record.resize(kDayRecordLength, fill);
    return record;
}

} // namespace

// The zero-filled texts have the lengths the writes insist on (40 per period, 48 and 36 for the
// matrix halves, 40 per holiday half), so a read before any write has the same shape as one after
// it.
SimTimeBands::SimTimeBands(bool monthMap, bool scheduleInUse, char fill)
    : m_monthMap(monthMap), m_fill(fill), m_matrixFirst(48, '0'), m_matrixSecond(36, '0'), m_holidayFlags("0,0"),
      m_holidays {std::string(40, '0'), std::string(40, '0')}
{
    for (std::string& period : m_periods)
        period = std::string(40, '0');
    if (!monthMap || !scheduleInUse)
        return;
    // From 1 January: band 1 from 06:00, band 2 from 22:00; from 1 April
    // band 3 from 07:00, band 1 from 20:00; from 1 October band 2 from
    // 06:30, band 1 from 21:30. Christmas, New Year and 1 May are holidays
    // with their own band 1.
    const struct {
        int record;
        const char* date;
        const char* entries[2];
    } kDays[] = {{1, "0101", {"01060001", "02220002"}}, {2, "0401", {"01070003", "02200001"}},
                 {3, "1001", {"01063002", "02213001"}}};
    for (const auto& day : kDays) {
        DayRecord& record = m_records[day.record];
        record.date = day.date;
        // The map key repeats the entry number that opens the digits: "01060001" is entry 01,
        // 06:00, band 01, stored under key 1.
        for (int e = 0; e < 2; ++e)
            record.entries[e + 1] = day.entries[e];
    }
    m_holidayFlags = "1,1";
    // Three day-month pairs take 12 digits, and 28 zeros fill the other seven places up to 40.
    m_holidays[0] = "251201010105" + std::string(28, '0');
}

std::optional<std::string> SimTimeBands::Answer(const std::string& command, SimSetup& setup)
{
    if (m_monthMap)
        return MonthMapAnswer(command);
    if (command.rfind("WD1=", 0) == 0 && command.size() > 4 && PeriodIndex(command[4]) >= 0) {
        const int period = PeriodIndex(command[4]);
        if (command.find(',') != std::string::npos)
            return std::nullopt;
        if (!AllDigits(command.substr(5)))
            return std::string(kRefused);
        // Register D1 holds all ten periods; a write replaces the one it names.
        std::vector<std::string> fields = SplitCommas(setup.Read("D1").value_or(""));
        const std::string blank(command.size() - 5, '0');
        // An unset D1 splits into one empty field and lands here. All ten periods are then rebuilt
        // with zeros as long as the digits just written, so the fields have equal length.
        if (fields.size() != 10) {
            fields.clear();
            for (char c : std::string("123456789A"))
                fields.push_back(c + blank);
        }
        // Taken from position 4 so that the field keeps its leading period character.
        fields[static_cast<size_t>(period)] = command.substr(4);
        std::string joined;
        for (const std::string& field : fields)
            joined += (joined.empty() ? "" : ",") + field;
        setup.Set("D1", joined);
        return std::string("E000");
    }
    if (command.rfind("WD9=", 0) == 0) {
        // Set adds the register when the setup lacks it, whereas SimSetup::Write would reject it.
        setup.Set("D9", command.substr(4));
        return std::string("E000");
    }
    return std::nullopt;
}

std::optional<std::string> SimTimeBands::ScheduleAnswer(const std::string& command)
{
    // The length of 7 separates "RD1.001" from the five-character period reads such as "RD1.1".
    const bool read = command.size() == 7 && command.rfind("RD1.", 0) == 0;
    const bool write = command.size() >= 8 && command.rfind("WD1=", 0) == 0 && command[7] == ',';
    if (!read && !write)
        return std::nullopt;
    const std::string number = command.substr(4, 3);
    if (!AllDigits(number))
        return std::string(kRefused);
    // Cannot throw, as the number is exactly three digits by now.
    const int record = std::stoi(number);
    if (read) {
        const auto it = m_records.find(record);
        if (it == m_records.end() || it->second.date == "0000")
            return Padded("0000", m_fill);
        std::string text = it->second.date;
        // The map iterates by entry number, so the order in which entries were written does not
        // matter.
        for (const auto& [entry, digits] : it->second.entries)
            text += digits;
        return Padded(text, m_fill);
    }
    const std::string body = command.substr(8);
    // A date plus whole 8-digit entries: two entries make 4 + 16 = 20 digits. A date alone is
    // accepted as well.
    if (body.size() < 4 || (body.size() - 4) % 8 != 0 || !AllDigits(body))
        return std::string(kRefused);
    // Entries are gathered here first so that a bad entry number refuses the write with the stored
    // day untouched. If a number occurs twice, the later entry wins.
    std::map<int, std::string> entries;
    for (size_t at = 4; at < body.size(); at += 8) {
        const int entry = std::stoi(body.substr(at, 2));
        if (entry < 1 || entry > 15)
            return std::string(kRefused);
        entries[entry] = body.substr(at, 8);
    }
    DayRecord& day = m_records[record];
    // A record written for another date is a new day.
    if (day.date != body.substr(0, 4)) {
        day.date = body.substr(0, 4);
        day.entries.clear();
    }
    // For an unchanged date this merges: entries the write does not name keep their digits.
    for (const auto& [entry, digits] : entries)
        day.entries[entry] = digits;
    return std::string("E000");
}

std::optional<std::string> SimTimeBands::MonthMapAnswer(const std::string& command)
{
    // A refusal counts as an answer here, so a malformed schedule command never reaches the period
    // handling below.
    if (std::optional<std::string> schedule = ScheduleAnswer(command))
        return schedule;
    if (command.size() == 5 && command.rfind("RD1.", 0) == 0) {
        if (const int period = PeriodIndex(command[4]); period >= 0)
            return m_periods[period];
        if (command[4] == 'B')
            return m_matrixFirst;
        if (command[4] == 'C')
            return m_matrixSecond;
        return std::nullopt;
    }
    if (command == "RD9")
        return m_holidayFlags + "," + m_holidays[0] + m_holidays[1];
    if (command.rfind("WD1=", 0) == 0 && command.size() > 4) {
        const std::string body = command.substr(5);
        const int period = PeriodIndex(command[4]);
        // Schedule records ("WD1=001,...") are no period writes.
        if ((period < 0 && command[4] != 'B' && command[4] != 'C') || body.find(',') != std::string::npos)
            return std::nullopt;
        if (period >= 0) {
            if (body.size() != 40 || !AllDigits(body))
                return std::string(kRefused);
            m_periods[period] = body;
        } else if (command[4] == 'B') {
            if (body.size() != 48)
                return std::string(kRefused);
            m_matrixFirst = body;
        } else {
            if (body.size() != 36)
                return std::string(kRefused);
            m_matrixSecond = body;
        }
        return std::string("E000");
    }
    if (command.rfind("WD9.0=", 0) == 0 || command.rfind("WD9.1=", 0) == 0) {
        // "E,P,<ten dates>": E a digit, P the holiday period ("0" to "9", "A").
        const std::vector<std::string> fields = SplitCommas(command.substr(6));
        if (fields.size() != 3 || fields[2].size() != 40 || !AllDigits(fields[2]))
            return std::string(kRefused);
        // Both halves of the holiday table share one pair of flags, so a write to either half
        // replaces them for both.
        m_holidayFlags = fields[0] + "," + fields[1];
        m_holidays[command[4] == '1' ? 1 : 0] = fields[2];
        return std::string("E000");
    }
    return std::nullopt;
}

} // namespace korvane::sim
