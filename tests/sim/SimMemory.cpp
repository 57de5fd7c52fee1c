#include "SimMemory.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "SimFamilies.h"
#include "SimMemoryData.h"
#include "SimValues.h"

namespace korvane::sim {

namespace {

std::string Hex4(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return parts;
}

// The setup of a file the directory was given with: type, flag, 900 s in
// hexadecimal, continuous, default dates, variable 02.
std::string DefaultFileSetup(const std::string& type) { return type + ",1,000384,0,000101000000000101000000,02"; }

// Blocks of the recording files the memory makes itself: the head of a
// file (up to 382 characters in a periodic file) lies within its first block.
constexpr int kFileBlockData = 512;

// A YYMMDDhhmmss text as seconds since 1970; -1 when it is no date and time.
long long StampSeconds(const std::string& text)
{
    if (text.size() != 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    auto two = [&text](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    std::tm t {};
    const int year = two(0);
    t.tm_year = year < 90 ? 100 + year : year;
    t.tm_mon = two(2) - 1;
    t.tm_mday = two(4);
    t.tm_hour = two(6);
    t.tm_min = two(8);
    t.tm_sec = two(10);
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 59)
        return -1;
    return static_cast<long long>(timegm(&t));
}

// A time as the records stamp it: year within the century, month, day,
// hour, minute, second, a hexadecimal byte each.
std::string HexStamp(long long seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm t {};
    gmtime_r(&time, &t);
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

// The phase voltages the min/max files record: archive quantities 1 to 3,
// named in the file setup as 100 + quantity.
constexpr int kMinMaxQuantities[] = {1, 2, 3};
constexpr int kMinMaxRecords = 24;

// A min/max file's data: the head of its first block (the number of
// quantity slots at 42, each slot's recorded flag and format word from
// 54), then a record per interval from the file's start: its stamp and,
// per quantity, the smallest and the largest value of the interval (four
// hexadecimal digits in tenths, then the sign character "0" and three
// unused ones). The values lie around the played voltages; no record is
// dated after the clock.
std::string MinMaxRecords(long long start, int interval, long long clock)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    const int n = static_cast<int>(std::size(kMinMaxQuantities));
    char text[32];
    std::string data(42, '0');
    std::snprintf(text, sizeof text, "%04X", n);
    data += text;
    data += std::string(8, '0');
    for (int q = 0; q < n; ++q)
        data += "0101";
    for (int q = 0; q < n; ++q)
        data += "3100";
    for (int k = 0; k < kMinMaxRecords; ++k) {
        const long long at = start + static_cast<long long>(k) * interval;
        if (at > clock)
            break;
        data += HexStamp(at);
        for (int q : kMinMaxQuantities) {
            const auto it = live.find(q);
            const double v = it == live.end() ? 230.0 : it->second;
            const double low = v - 1.5 - 0.1 * (k % 5);
            const double high = v + 1.2 + 0.1 * (k % 3);
            std::snprintf(text, sizeof text, "%04X0000%04X0000", static_cast<int>(std::lround(low * 10)),
                          static_cast<int>(std::lround(high * 10)));
            data += text;
        }
    }
    return data;
}

// The variables a periodic file records: phase voltages 1 to 3 of the
// recording list.
constexpr int kPeriodicVariables[] = {1, 2, 3};

// A periodic file's data: the head of its first block (its two tables of
// the variable list, not used by the scaled files the memory makes), then a
// record per interval from the file's start: the stamp and, per variable,
// its value at that time (eight hexadecimal digits of the magnitude, the
// sign character "0" and three unused ones). No record is dated after the
// clock.
std::string PeriodicRecords(long long start, int interval, long long clock, int variableList, bool tenths)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    std::string data(static_cast<size_t>(54 + 8 * variableList), '0');
    char text[32];
    for (int k = 0; k < kMinMaxRecords; ++k) {
        const long long at = start + static_cast<long long>(k) * interval;
        if (at > clock)
            break;
        data += HexStamp(at);
        for (int variable : kPeriodicVariables) {
            const auto it = live.find(variable);
            const double v = (it == live.end() ? 230.0 : it->second) - 0.6 + 0.3 * (k % 4);
            std::snprintf(text, sizeof text, "%08X0000", static_cast<unsigned>(std::lround(tenths ? v * 10 : v)));
            data += text;
        }
    }
    return data;
}

// The channels a harmonics file records: the three phase voltages and the
// three currents, named in the file setup by the codes 79 to 7E, each with
// the played distortion (in percent) that shapes its spectrum.
constexpr int kHarmonicsChannels = 6;
constexpr int kHarmonicsDistortion[kHarmonicsChannels] = {32, 33, 34, 48, 49, 50};
// Values per channel of a record: the distortion, then orders 1 to 25.
constexpr int kHarmonicsValues = 26;
// Characters of a harmonics file's first block before its first record
// (the block's four length characters come before them).
constexpr int kHarmonicsHead = 102;

// A harmonics file's data: its head, then a record per interval from the
// file's start: the stamp and, per channel, the total distortion and the
// orders 1 to 25 in percent of the fundamental (four hexadecimal digits in
// tenths): the fundamental 100.0, odd orders 3 to 7 sharing the played
// distortion, every other order 0. No record is dated after the clock.
std::string HarmonicsRecords(long long start, int interval, long long clock)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    // Shares of the distortion by order 3, 5 and 7: their squares add up to
    // about one.
    const double kShare[] = {0.75, 0.56, 0.31};
    std::string data(kHarmonicsHead, '0');
    char text[8];
    auto put = [&](double percent) {
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(std::lround(percent * 10)) & 0xFFFFu);
        data += text;
    };
    for (int k = 0; k < kMinMaxRecords; ++k) {
        const long long at = start + static_cast<long long>(k) * interval;
        if (at > clock)
            break;
        data += HexStamp(at);
        for (int code : kHarmonicsDistortion) {
            const auto it = live.find(code);
            const double thd = (it == live.end() ? 2.0 : it->second) * (0.95 + 0.05 * (k % 3));
            put(thd);
            for (int order = 1; order < kHarmonicsValues; ++order) {
                double value = 0.0;
                if (order == 1)
                    value = 100.0;
                else if (order == 3 || order == 5 || order == 7)
                    value = thd * kShare[(order - 3) / 2];
                put(value);
            }
        }
    }
    return data;
}

// An events file's data: what the instrument logged on each of the two
// days before its clock: a supply break (power off at 02:00, on again at
// 02:10), and set point 1 on the phase voltage V1 going low at 08:30 as
// the voltage fell to 90 % of the played one and back high at 08:45 as it
// came back. A record: the event code, the year (four hexadecimal digits),
// month, day, hour, minute, second, then the variable's number and its
// value in hundredths of a percent of the full scale (433 V), both 0 for
// the supply's events.
std::string EventRecords(long long clock)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    const auto it = live.find(1);
    const double v1 = it == live.end() ? 230.0 : it->second;
    auto scaled = [](double volts) { return static_cast<unsigned>(std::lround(volts / 433.0 * 10000.0)); };
    struct Event {
        int code;
        int seconds; // after midnight
        unsigned variable;
        unsigned value;
    };
    const Event kDay[] = {
        {2, 2 * 3600, 0, 0},
        {1, 2 * 3600 + 600, 0, 0},
        {16, 8 * 3600 + 1800, 1, scaled(0.9 * v1)},
        {15, 8 * 3600 + 2700, 1, scaled(v1)},
    };
    std::string data;
    char text[32];
    for (int back = 2; back >= 1; --back) {
        const long long midnight = clock - clock % 86400 - static_cast<long long>(back) * 86400;
        for (const Event& e : kDay) {
            const std::time_t at = static_cast<std::time_t>(midnight + e.seconds);
            std::tm t {};
            gmtime_r(&at, &t);
            std::snprintf(text, sizeof text, "%02X%04X%02X%02X%02X%02X%02X%04X%04X", e.code, t.tm_year + 1900,
                          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, e.variable, e.value);
            data += text;
        }
    }
    return data;
}

// A voltage-drop file's data: a head of 40 characters (the block's four
// length characters come before it), then one record of 932 characters per
// drop. On the day before the clock each phase dropped once, at 09:15:30.25,
// 11:15:30.25 and 13:15:30.25, for 1.5 seconds, to 85 % of the nominal 230 V,
// below the 90 % threshold. Levels and samples are in hundredths of the
// nominal value: nominal, minimum, maximum, threshold, and the level that
// ended the drop; the samples (200, from the ring start 0) run at 100 %,
// fall to 85 % and come back. The time stamp holds one decimal digit a byte.
std::string VoltageDropRecords(long long clock)
{
    std::string data(40, '0');
    const long long midnight = clock - clock % 86400 - 86400;
    char text[64];
    for (int phase = 0; phase < 3; ++phase) {
        const std::time_t at = static_cast<std::time_t>(midnight + (9 + 2 * phase) * 3600 + 15 * 60 + 30);
        std::tm t {};
        gmtime_r(&at, &t);
        std::string record;
        std::snprintf(text, sizeof text, "%04X%04X", phase, 1); // phase code, event code
        record += text;
        for (int level : {100, 85, 100}) {
            std::snprintf(text, sizeof text, "0000%08X", level);
            record += text;
        }
        record += "0000";
        record += "00E60000"; // nominal 230, no decimals
        std::snprintf(text, sizeof text, "00000000%04X", 90); // threshold
        record += text;
        std::snprintf(text, sizeof text, "00000000%04X", 90); // level at the end
        record += text;
        const int digits[6] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
        for (int d : digits) {
            std::snprintf(text, sizeof text, "%02X%02X", d / 10, d % 10);
            record += text;
        }
        record += "0019";     // hundredths of the start: 25
        record += "0000";
        record += "00000001"; // 1 s
        record += "0032";     // and 50 hundredths
        record += "003C";     // count 60
        for (int k = 0; k < 200; ++k) {
            std::snprintf(text, sizeof text, "%04X", k < 20 || k >= 170 ? 100 : 85);
            record += text;
        }
        record += "0000";     // ring start
        data += record;
    }
    return data;
}

// A min/avg/max file's data: a head whose characters 8 to 11 count the
// bytes it takes (16), then a record per interval from the file's start:
// the stamp, the number of samples (one a second), and per phase voltage
// the smallest and the largest value (tenths of a volt) and the sum of the
// samples, its high word offset by 32767. The values lie around the played
// voltages; no record is dated after the clock.
std::string MinAvgMaxRecords(long long start, int interval, long long clock)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    std::string data = "000000000010" + std::string(20, '0');
    char text[32];
    for (int k = 0; k < kMinMaxRecords; ++k) {
        const long long at = start + static_cast<long long>(k) * interval;
        if (at > clock)
            break;
        data += HexStamp(at);
        std::snprintf(text, sizeof text, "%04X", interval);
        data += text;
        for (int q : kMinMaxQuantities) {
            const auto it = live.find(q);
            const double v = it == live.end() ? 230.0 : it->second;
            const long average = std::lround(v * 10);
            const unsigned long long sum = static_cast<unsigned long long>(average) * static_cast<unsigned>(interval);
            std::snprintf(text, sizeof text, "%04X%04X%04X%04X",
                          static_cast<unsigned>(std::lround((v - 1.5 - 0.1 * (k % 5)) * 10)),
                          static_cast<unsigned>(std::lround((v + 1.2 + 0.1 * (k % 3)) * 10)),
                          static_cast<unsigned>(32767 + sum / 65536), static_cast<unsigned>(sum % 65536));
            data += text;
        }
    }
    return data;
}

// The thirty days before the instrument's clock as the energy area keeps
// them: the day (year since 2000 in the top five bits, day of the year
// below), then the counters at the day's end in hexadecimal, in Wh (varh,
// VAh): active, reactive and apparent import (and, with ten, the reactive
// total) run up to the live counters' start at the rate of the played
// load; the export counters stay at 0.
std::string DailyRecords(int counters)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    auto value = [&live](int code) {
        const auto it = live.find(code);
        return it == live.end() ? 0.0 : it->second;
    };
    const int kCodes[10] = {27, 28, 60, 0, 0, 0, 0, 0, 28, 0};
    const int kPowers[10] = {19, 23, 15, 0, 0, 0, 0, 0, 23, 0};
    const std::time_t clock = static_cast<std::time_t>(kSimClockStart);
    std::tm today {};
    gmtime_r(&clock, &today);
    // Hours from the end of the last recorded day (yesterday) to the clock.
    const double sinceMidnight = today.tm_hour + today.tm_min / 60.0 + today.tm_sec / 3600.0;
    std::string data;
    char text[16];
    for (int back = 30; back >= 1; --back) {
        const std::time_t dayTime = clock - static_cast<std::time_t>(back) * 86400;
        std::tm day {};
        gmtime_r(&dayTime, &day);
        std::snprintf(text, sizeof text, "%04X", ((day.tm_year - 100) << 11) | (day.tm_yday + 1));
        data += text;
        const double hoursBefore = sinceMidnight + 24.0 * (back - 1);
        for (int counter = 0; counter < counters && counter < 10; ++counter) {
            double count = 0.0;
            if (kCodes[counter] != 0)
                count = std::max(0.0, value(kCodes[counter]) - value(kPowers[counter]) * hoursBefore);
            std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(std::floor(count)));
            data += text;
        }
    }
    return data;
}

// A day's packed date as the areas keep it: the year since 2000 in the top
// five bits, the day of the year below.
std::string PackedDay(const std::tm& day)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", ((day.tm_year - 100) << 11) | (day.tm_yday + 1));
    return text;
}

// A share of a full scale in hundredths of a per cent, four hexadecimal digits.
std::string Share(double value, double fullScale)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(std::lround(value / fullScale * 10000.0)) & 0xFFFFu);
    return text;
}

// The min/avg/max area: a record every 15 minutes over the six hours
// before the last midnight, of the variables the harmonics memory's setup
// names (two hexadecimal numbers, "FF" a free slot). A record: the packed
// date, hour and minute in decimal, then per variable its maximum, average
// and minimum, last stored first, as shares of the 433 V full scale.
std::string AreaMinAvgMaxRecords(const std::string& setup)
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    std::vector<int> variables;
    const std::vector<std::string> fields = Split(setup, ',');
    for (size_t i = 0; i < fields.size() && i < 8; ++i) {
        char* end = nullptr;
        const long number = std::strtol(fields[i].c_str(), &end, 16);
        if (end != fields[i].c_str() && number != 0xFF)
            variables.push_back(static_cast<int>(number));
    }
    const long long midnight = kSimClockStart - kSimClockStart % 86400;
    std::string data;
    char text[16];
    for (int k = 0; k < kMinMaxRecords; ++k) {
        const std::time_t at = static_cast<std::time_t>(midnight - 6 * 3600 + static_cast<long long>(k) * 900);
        std::tm t {};
        gmtime_r(&at, &t);
        data += PackedDay(t);
        std::snprintf(text, sizeof text, "%02d%02d", t.tm_hour, t.tm_min);
        data += text;
        for (int variable : variables) {
            const auto it = live.find(variable);
            const double v = it == live.end() ? 230.0 : it->second;
            data += Share(v + 1.2 + 0.1 * (k % 3), 433.0) + Share(v + 0.05 * (k % 4), 433.0) +
                    Share(v - 1.5 - 0.1 * (k % 5), 433.0);
        }
    }
    return data;
}

// The wave-sample area: the descriptor of the capture (its start the day
// before the clock at 12:00:00, 50.00 Hz, voltage 1 and current 1, 32
// samples a period of four hexadecimal digits, gains of 0x4000, voltage
// scale 1, current scale 1), padded to the area's block, then two periods
// of the played voltage and current as sine waves.
constexpr int kWaveBlockData = 64;
std::string AreaWaveRecords()
{
    const std::map<int, double> live = SimReadings(std::string(), 0).Now();
    auto value = [&live](int code, double otherwise) {
        const auto it = live.find(code);
        return it == live.end() ? otherwise : it->second;
    };
    const std::time_t start = static_cast<std::time_t>(kSimClockStart - kSimClockStart % 86400 - 12 * 3600);
    std::tm t {};
    gmtime_r(&start, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1,
                  t.tm_year % 100);
    std::string data = text;
    data += "1388"; // 50.00 Hz
    data += "24";   // voltage 1, current 1
    data += "00";
    data += "20";   // 32 samples a period
    data += "01";   // four characters a sample
    data += "400040004000" "400040004000" "0001" "0000" "0001";
    data.resize(kWaveBlockData, '0');
    // Volts per unit: 1 x 0x4000 / 131072; amperes: 1 x 0x4000 / 13107200 x 1.2.
    const double voltsPerUnit = 16384.0 / 131072.0;
    const double ampsPerUnit = 16384.0 / 13107200.0 * 1.2;
    const double volts = value(1, 230.0) * std::sqrt(2.0);
    const double amps = value(8, 1.3) * std::sqrt(2.0);
    for (int n = 0; n < 64; ++n) {
        const double phase = 2.0 * 3.14159265358979 * n / 32.0;
        const int v = static_cast<int>(std::lround(volts * std::sin(phase) / voltsPerUnit));
        const int i = static_cast<int>(std::lround(amps * std::sin(phase - 0.5) / ampsPerUnit));
        std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(v) & 0xFFFFu, static_cast<unsigned>(i) & 0xFFFFu);
        data += text;
    }
    return data;
}

} // namespace

SimMemory::SimMemory(std::string serial, MemoryConfig config) : m_serial(std::move(serial)), m_config(std::move(config))
{
    const char l0 = m_serial.size() > 4 ? m_serial[0] : ' ';
    const char l3 = m_serial.size() > 4 ? m_serial[3] : ' ';
    // The KDX 520 and KDX 526 families keep memory areas (no "W" model is
    // one of them, so the release does not matter).
    const ReadingFamily family = ReadingFamilyOf(m_serial, std::string());
    if (family == ReadingFamily::Kdx520 || family == ReadingFamily::Kdx526)
        m_kind = Kind::Area;
    else if ((l0 == 'W' && l3 == 'H') || (l0 == 'Z' && (l3 == 'H' || l3 == 'J')))
        m_kind = Kind::Numbered;
    if (!m_config.dataPath.empty()) {
        std::ifstream in(m_config.dataPath, std::ios::binary);
        m_data = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (m_kind == Kind::Area && m_config.dailyRecords && !m_data) {
        m_data = DailyRecords(m_config.dailyCounters);
        m_config.blockData = 2 + 4 * m_config.dailyCounters; // half a record
        m_config.blocks = static_cast<int>(m_data->size()) / m_config.blockData;
        if (m_config.allAreas) {
            m_areas["AREA1"] = AreaData{AreaMinAvgMaxRecords(m_harmonicsSetup), 64};
            m_areas["AREAB"] = AreaData{EventRecords(kSimClockStart), 48};
            m_areas["AREA8"] = AreaData{AreaWaveRecords(), kWaveBlockData};
        }
    }
    if (!m_config.scriptPath.empty()) {
        std::ifstream in(m_config.scriptPath);
        std::string line;
        while (std::getline(in, line)) {
            const size_t blank = line.find(' ');
            if (line.empty() || line[0] == '#' || blank == std::string::npos)
                continue;
            m_script[line.substr(0, blank)].push_back(line.substr(blank + 1));
        }
    }
    if (!m_config.directory.empty()) {
        m_hasDirectory = true;
        if (m_config.directory != "E004")
            for (const std::string& entry : Split(m_config.directory, ';'))
                if (!entry.empty()) {
                    std::vector<std::string> fields = Split(entry, ',');
                    fields.resize(std::max<size_t>(fields.size(), 6));
                    m_fileSetups[fields[0]] = DefaultFileSetup(fields[2].empty() ? "00" : fields[2]);
                    m_files.push_back(fields);
                }
        if (!m_config.given && !m_data)
            RecordFiles();
    }
}

void SimMemory::RecordFiles()
{
    // The files of the min/max kinds (00, 01) and the periodic ones (03)
    // hold records of the phase voltages every 15 minutes from their
    // start, the harmonics ones (02) the spectra of the voltages and
    // currents, the voltage-drop ones (04) a drop on each phase, the
    // min/avg/max ones (05) the phase voltages, the events ones (06)
    // supply breaks and set-point changes;
    // their size is what they hold. Another kind keeps the test pattern of
    // its blocks.
    for (auto& fields : m_files) {
        const std::string& type = fields[2];
        if (type == "04" || type == "06") {
            // The voltage drops and the events of the days before the clock.
            m_fileRecords[fields[0]] = type == "04" ? VoltageDropRecords(kSimClockStart) : EventRecords(kSimClockStart);
            fields[3] = std::to_string(m_fileRecords[fields[0]].size() / 2);
            continue;
        }
        const bool minMax = type == "00" || type == "01";
        const bool harmonics = type == "02";
        const bool minAvgMax = type == "05";
        if (!minMax && !harmonics && !minAvgMax && type != "03")
            continue;
        const std::string& id = fields[0];
        // A min/avg/max file's setup names its quantities by a mask from
        // its 17th character: the three phase voltages.
        std::string setup = minAvgMax ? type + ",1,000384,000,E000000" : type + ",1,000384,0,000101000000000101000000,";
        char code[8];
        if (minMax)
            for (int q : kMinMaxQuantities) {
                std::snprintf(code, sizeof code, "%02X", 100 + q);
                setup += code;
            }
        else if (harmonics)
            for (int channel = 0; channel < kHarmonicsChannels; ++channel) {
                std::snprintf(code, sizeof code, "%02X", 0x79 + channel);
                setup += code;
            }
        else if (!minAvgMax)
            for (int v : kPeriodicVariables) {
                std::snprintf(code, sizeof code, "%02X", v);
                setup += code;
            }
        m_fileSetups[id] = setup;
        const int interval = 900;
        long long start = StampSeconds(fields[1]);
        const long long latest = kSimClockStart - static_cast<long long>(kMinMaxRecords - 1) * interval;
        if (start < 0 || start > latest)
            start = latest - latest % interval;
        const std::string data = minAvgMax ? MinAvgMaxRecords(start, interval, kSimClockStart)
                               : minMax      ? MinMaxRecords(start, interval, kSimClockStart)
                               : harmonics ? HarmonicsRecords(start, interval, kSimClockStart)
                                           : PeriodicRecords(start, interval, kSimClockStart, m_config.variableList,
                                                             m_config.tenths);
        m_fileRecords[id] = data;
        fields[3] = std::to_string(data.size() / 2);
    }
}

std::optional<std::string> SimMemory::DirectoryCommand(const std::string& command, bool* handled)
{
    *handled = true;
    if (command == "R80") {
        if (m_files.empty())
            return std::string("E004");
        std::string text;
        for (const auto& fields : m_files) {
            for (size_t i = 0; i < fields.size(); ++i)
                text += (i ? "," : "") + fields[i];
            text += ";";
        }
        return text;
    }
    if (StartsWith(command, "R81_")) {
        auto it = m_fileSetups.find(command.substr(4));
        return it == m_fileSetups.end() ? std::string("E001") : it->second;
    }
    if (StartsWith(command, "W96=")) {
        for (const std::string& id : Split(command.substr(4), ','))
            for (size_t i = 0; i < m_files.size(); ++i)
                if (m_files[i][0] == id) {
                    m_files.erase(m_files.begin() + static_cast<long>(i));
                    m_fileSetups.erase(id);
                    m_fileRecords.erase(id);
                    break;
                }
        return std::string("E000");
    }
    if (StartsWith(command, "W97=")) {
        const std::vector<std::string> fields = Split(command.substr(4), ',');
        for (auto& file : m_files)
            if (fields.size() == 2 && file[0] == fields[0])
                file[4] = fields[1] == "01" ? "1" : "0";
        return std::string("E000");
    }
    if (StartsWith(command, "W2F=")) {
        for (auto& file : m_files)
            if (file[0] == "0A") {
                file[4] = command.substr(4) == "0" ? "0" : "1";
                file[5] = command.substr(4);
            }
        return std::string("E000");
    }
    if (StartsWith(command, "W95=")) {
        // A new file under the first free identifier.
        for (int n = 1; n < 100; ++n) {
            char id[8];
            std::snprintf(id, sizeof id, "%02d", n);
            if (m_fileSetups.count(id))
                continue;
            const std::string setup = command.substr(4);
            m_fileSetups[id] = setup;
            m_files.push_back({id, "000101000000", setup.substr(0, 2), "0", "1", "0"});
            if (!m_config.given && !m_data)
                m_fileRecords[id].clear(); // nothing recorded yet
            break;
        }
        return std::string("E000");
    }
    *handled = false;
    return std::nullopt;
}

std::optional<std::string> SimMemory::Block(const std::string& item, int block)
{
    if (const auto area = m_areas.find(item); area != m_areas.end()) {
        const AreaData& a = area->second;
        const int blocks = (static_cast<int>(a.data.size()) + a.blockData - 1) / a.blockData;
        if (block < 1 || block > blocks)
            return std::string("E003");
        std::string data = a.data.substr(static_cast<size_t>((block - 1) * a.blockData), static_cast<size_t>(a.blockData));
        data.resize(static_cast<size_t>(a.blockData), '0');
        return Hex4(block) + Hex4(a.blockData / 2) + data;
    }
    const auto file = m_fileRecords.find(item);
    const std::string* records = file != m_fileRecords.end() ? &file->second : m_data ? &*m_data : nullptr;
    const int size = file != m_fileRecords.end() ? kFileBlockData : m_config.blockData > 0 ? m_config.blockData : 1;
    const int blocks = records ? (static_cast<int>(records->size()) + size - 1) / size : m_config.blocks;
    if (block < 1 || block > blocks)
        return std::string("E003");
    const std::string data = records ? records->substr(static_cast<size_t>((block - 1) * size), static_cast<size_t>(size))
                                     : SimBlockData(item, block, m_config.blockData);
    switch (m_kind) {
    case Kind::Area:
        return Hex4(block) + Hex4(m_config.blockData / 2) + data;
    case Kind::Numbered:
        return Hex4(static_cast<int>(data.size()) + 8) + data + Hex4(block);
    default:
        return Hex4(static_cast<int>(data.size()) + 4) + data;
    }
}

bool SimMemory::AreaHolds(const std::string& item) const
{
    // An instrument of daily records keeps them in its energy area only;
    // the other areas are empty (or erased).
    if (m_erased.count(item))
        return false;
    return !m_config.dailyRecords || item == "AREA4" || m_areas.count(item);
}

std::optional<std::string> SimMemory::AreaCommand(char code)
{
    // Areas by their first / next / resend codes.
    static const char* const kAreas[] = {"123", "456", "BCD", "89A"}; // types 7, 1, 8, 11
    if (code == '7') {
        // Sizes: type 1 at 0-3, type 7 at 4-9, type 11 at 10-13, type 8 at 16-19 (half the characters).
        const int half = m_config.blocks * (m_config.blockData + 4) / 2;
        auto size = [&](const char* item) {
            const auto area = m_areas.find(item);
            if (!AreaHolds(item))
                return 0;
            if (area == m_areas.end())
                return half;
            const int blocks = (static_cast<int>(area->second.data.size()) + area->second.blockData - 1) /
                               area->second.blockData;
            return blocks * (area->second.blockData + 4) / 2;
        };
        char text[32];
        std::snprintf(text, sizeof text, "%04X%06X%04X00%04X", size("AREA4"), size("AREA1"), size("AREA8"),
                      size("AREAB"));
        return std::string(text);
    }
    if (code == '0')
        return m_harmonicsSetup;
    for (const char* area : kAreas) {
        const std::string item = std::string("AREA") + area[0];
        int& cursor = m_cursor[item];
        if (code == area[0])
            cursor = 1;
        else if (code == area[1])
            ++cursor;
        else if (code != area[2])
            continue;
        // An empty area answers its first block with "no data".
        if (!AreaHolds(item))
            return std::string(code == area[0] ? "E101" : "E102");
        return Block(item, cursor);
    }
    return std::nullopt;
}

std::optional<std::string> SimMemory::Answer(const std::string& command, bool* handled)
{
    auto scripted = m_script.find(command);
    std::string answer = "(normal)";
    if (scripted != m_script.end() && !scripted->second.empty()) {
        answer = scripted->second.front();
        scripted->second.pop_front();
    }
    if (answer == "(repeat)") {
        // The last block again; the memory stays where it is.
        *handled = true;
        return m_lastServed;
    }
    // Any other scripted answer stands in for the one the request would
    // have had: the memory moves on as it would have.
    std::optional<std::string> normal = Serve(command, handled);
    if (normal)
        m_lastServed = *normal;
    if (answer == "(normal)")
        return normal;
    *handled = true;
    if (answer == "(silence)")
        return std::nullopt;
    return answer == "(empty)" ? std::string() : answer;
}

std::optional<std::string> SimMemory::Serve(const std::string& command, bool* handled)
{
    *handled = false;
    if (m_hasDirectory) {
        std::optional<std::string> answer = DirectoryCommand(command, handled);
        if (*handled)
            return answer;
    }
    if (StartsWith(command, "R81_")) {
        *handled = true;
        return "F" + command.substr(4) + ",SETUP";
    }
    if (StartsWith(command, "R84.00") && command.size() > 8 && command[7] == '_') {
        *handled = true;
        std::string item = command.substr(8);
        const char step = command[6];
        if (m_kind == Kind::Numbered && step == '2') {
            const size_t cut = item.rfind('_');
            if (cut == std::string::npos)
                return std::string("E001");
            const int block = std::atoi(item.c_str() + cut + 1);
            item.resize(cut);
            m_cursor[item] = block;
            return Block(item, block);
        }
        int& cursor = m_cursor[item];
        if (step == '1')
            cursor = 1;
        else if (step == '2')
            ++cursor;
        return Block(item, cursor);
    }
    if (m_kind == Kind::Area && StartsWith(command, "W95=")) {
        // A new harmonics memory setup: read back as sent.
        *handled = true;
        m_harmonicsSetup = command.substr(4);
        return std::string("E000");
    }
    if (m_kind == Kind::Area && StartsWith(command, "W96=")) {
        // Erase an area: 0 min/avg/max, 1 energy, 3 samples, 4 events.
        *handled = true;
        const std::string which = command.substr(4);
        const char* item = which == "0" ? "AREA1" : which == "1" ? "AREA4" : which == "3" ? "AREA8"
                         : which == "4" ? "AREAB" : nullptr;
        if (!item)
            return std::string("E008");
        m_erased.insert(item);
        return std::string("E000");
    }
    if (m_kind == Kind::Area && StartsWith(command, "R80.") && command.size() == 5) {
        *handled = true;
        return AreaCommand(command[4]);
    }
    return std::nullopt;
}

} // namespace korvane::sim
