#include "SimInstrument.h"

#include <ctime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "SimFamilies.h"

namespace korvane::sim {

namespace {
// Live readings, as fixed-width fields; their contents do not matter to the
// link, only that a readings answer comes back.
const char* const kReadings = "230.1 230.2 230.3 001.25 001.30 001.28 50.00";
// The configuration read sequence after an identification: the
// configuration fields and the setup image, each in its native form.
const char* const kConfiguration = "VER=1;OA=00;OD=00;ID=00;SP=00";
// Port (rate, parity, data and stop bits), address and CT ratio; the
// KDX 8400 gives its rate in five digits.
const char* const kSetupImage = "W80=9600,N,8,1;W84=01;W90=0100";
const char* const kKdx8400SetupImage = "W80=09600,N,8,1;W84=01;W90=0100";
// A native value field: sign, number and the blank unit prefix, w wide.
std::string NativeField(double value, int width, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%+*.*f", width - 1, decimals, value);
    std::string field(text);
    if (field.size() > static_cast<size_t>(width - 1))
        field.resize(static_cast<size_t>(width - 1));
    return field + " ";
}

// The KDX 8400 readings answer: 381 characters in its fixed layout.
std::string Kdx8400Readings(const std::map<int, double>& values)
{
    auto v = [&values](int code) {
        auto it = values.find(code);
        return it == values.end() ? 0.0 : it->second;
    };
    std::string text;
    auto add = [&](std::initializer_list<int> codes, int width, int decimals) {
        for (int code : codes)
            text += NativeField(v(code), width, decimals);
    };
    add({0, 1, 2, 3, 4, 5, 6}, 7, 1);
    add({7, 8, 9, 10}, 7, 3);
    add({59}, 7, 3);
    add({48, 49, 50}, 7, 1);
    add({11, 12, 13, 14}, 7, 3);
    add({52, 53, 54}, 7, 3);
    add({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1);
    add({27, 28, 30, 60, 29, 55, 56, 61}, 11, 1);
    add({31}, 7, 2);
    add({32, 33, 34}, 7, 1);
    add({35, 80, 36}, 7, 1);
    text += "000000"; // status
    return text;
}

// A native value field without a sign: number and the blank unit prefix.
std::string UnsignedField(double value, int width, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width - 1, decimals, value);
    std::string field(text);
    if (field.size() > static_cast<size_t>(width - 1))
        field.resize(static_cast<size_t>(width - 1));
    return field + " ";
}

// The KDX 520 readings answer (full layout): 367 characters.
std::string Kdx520Readings(const std::map<int, double>& values)
{
    auto v = [&values](int code) {
        auto it = values.find(code);
        return it == values.end() ? 0.0 : it->second;
    };
    std::string text;
    auto add = [&](std::initializer_list<int> codes, int width, int decimals, bool sign) {
        for (int code : codes)
            text += sign ? NativeField(v(code), width, decimals) : UnsignedField(v(code), width, decimals);
    };
    add({0, 1, 2, 3, 4, 5, 6}, 6, 1, false);
    add({7, 8, 9, 10}, 7, 3, false);
    add({48, 49, 50}, 6, 1, false);
    add({59}, 7, 3, false);
    add({11, 12, 13, 14}, 7, 3, true);
    add({52, 53, 54}, 7, 3, true);
    add({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1, true);
    add({27, 28, 30, 60, 29, 55, 56, 61}, 11, 1, false);
    add({31, 32, 33, 34}, 6, 2, false);
    add({35, 80, 36}, 7, 1, false);
    text += "000000"; // status
    return text;
}

// The KDX 526 readings answer (full layout): 418 characters with energies
// 11 wide (release 2.00 on), 402 with them 9 wide. The analog-input fields
// are there whether or not the instrument has inputs.
std::string Kdx526Readings(const std::map<int, double>& values, int energyWidth)
{
    auto v = [&values](int code) {
        auto it = values.find(code);
        return it == values.end() ? 0.0 : it->second;
    };
    std::string text;
    auto add = [&](std::initializer_list<int> codes, int width, int decimals) {
        for (int code : codes)
            text += UnsignedField(v(code), width, decimals);
    };
    add({0, 1, 2, 3, 4, 5, 6}, 7, 1);
    add({7, 8, 9, 10}, 7, 3);
    add({48, 49, 50}, 7, 1);
    add({59}, 7, 3);
    add({11, 12, 13, 14}, 7, 3);
    text += std::string(7, ' ');
    add({52, 53, 54}, 7, 3);
    add({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, 7, 1);
    add({57, 58, 87, 88}, 11, 2);
    add({27, 28, 30, 60, 29, 55, 56, 61}, energyWidth, 1);
    add({31, 32, 33, 34}, 7, 2);
    add({35}, 7, 1);
    text += "000000"; // status
    return text;
}

// 7-character fields of the given codes, in order (-1: an unused field).
std::string Fields7(const std::map<int, double>& values, std::initializer_list<int> codes)
{
    std::string text;
    for (int code : codes) {
        auto it = values.find(code);
        text += code < 0 ? std::string(7, ' ') : UnsignedField(it == values.end() ? 0.0 : it->second, 7, 1);
    }
    return text;
}

// The short page ("R61") of the KDX 520 and KDX 526 families: six fields of
// codes 90, 91, 92, 94, 81 and 93 (93, 81, 94 on the KDX 481 and RZV 6040).
std::string Kdx520ShortPage(const std::map<int, double>& values, bool swapped)
{
    std::string text;
    for (int code : {90, 91, 92, swapped ? 93 : 94, 81, swapped ? 94 : 93}) {
        auto it = values.find(code);
        text += UnsignedField(it == values.end() ? 0.0 : it->second, 7, 2);
    }
    return text;
}

// The KDX 520 family (KDX 520, KDX 7160) and the KDX 526 family (KDX 526,
// KDX 7140, KDX 481, RZV 6040) share their readings pages.
bool IsKdx520Family(const InstrumentConfig& config)
{
    return ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx520;
}

bool IsKdx526Family(const InstrumentConfig& config)
{
    return ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx526;
}

// The KDX 481 and the RZV 6040 keep their energies 11 wide whatever the
// release, and their short page lists codes 93 and 94 the other way round.
bool IsKdx481OrRzv6040(const InstrumentConfig& config)
{
    const std::string model = SimModelName(config.serial, config.release);
    return model == "KDX 481" || model == "RZV 6040";
}

} // namespace

InstrumentConfig SimInstrument::WithFamilyDefaults(InstrumentConfig config)
{
    const FamilyInstrument family = FamilyDefaults(config.serial, config.release);
    if (config.ramRecords < 0)
        config.ramRecords = family.ramRecords;
    if (family.archive && config.archive.format == ArchiveFormat::None) {
        config.archive.format = ArchiveFormat::Hvl;
        config.archive.records = 20;
        config.archive.block = 0;
    }
    // Periodic files: the KDX 9300 and KDX 7110 list 40 variables, the
    // others 41; the KDX 9200 group keeps its values in tenths.
    const std::string model = SimModelName(config.serial, config.release);
    if (model == "KDX 9300" || model.rfind("KDX 7110", 0) == 0)
        config.memory.variableList = 40;
    config.memory.tenths = ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx9200Group;
    if (family.areaRecords && !config.memory.given) {
        config.memory.dailyRecords = true;
        // The KDX 526 family keeps ten counters a day, the KDX 520 eight.
        if (ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx526)
            config.memory.dailyCounters = 10;
    }
    return config;
}

std::string SimInstrument::InitialSetup(const InstrumentConfig& config)
{
    if (!config.setup.empty())
        return config.setup;
    std::string image = FamilySetupImage(config.serial, config.release);
    if (image.empty())
        image = config.serial.empty() || config.serial[0] != 'T' ? kSetupImage : kKdx8400SetupImage;
    // An instrument with RAM records has areas in use: its RAM setup says
    // so as its data type does. Energies and harmonics, a division every
    // memory size offers.
    if (config.ramRecords > 0 && image.find("W94=") == std::string::npos)
        image += std::string(image.empty() || image.back() == ';' ? "" : ";") + "W94=" +
                 (config.ramAreas.empty() ? std::string("1,0,1,0") : config.ramAreas) + ";";
    return image;
}

bool SimInstrument::FixedSetupRecord(const InstrumentConfig& config)
{
    // The KDX 500 and KDX 530 from release 3.00.
    const char l0 = config.serial.empty() ? ' ' : config.serial[0];
    return ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx500 && (l0 == 'P' || l0 == 'N') &&
           std::atof(config.release.c_str()) >= 3.0;
}

bool SimInstrument::HasMonthMap(const InstrumentConfig& config)
{
    // The KDX 526 family from release 2.00 keeps periods, a month map and
    // holidays of its own.
    return ReadingFamilyOf(config.serial, config.release) == ReadingFamily::Kdx526 &&
           std::atof(config.release.c_str()) >= 2.0;
}

long long SimInstrument::ClockNow() const
{
    const auto elapsed = SimSteadyNow() - m_clockSetAt;
    return m_clockSetTo + std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
}

std::string SimInstrument::ClockDate() const
{
    const std::time_t now = static_cast<std::time_t>(ClockNow());
    std::tm t {};
    gmtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.tm_year % 100, t.tm_mon + 1, t.tm_mday);
    return text;
}

std::string SimInstrument::ClockTime() const
{
    const std::time_t now = static_cast<std::time_t>(ClockNow());
    std::tm t {};
    gmtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string SimInstrument::DataType() const
{
    // The areas the RAM setup has in use (register 94: energies, min/max,
    // harmonics, samples), each with the part of it still free.
    if (m_config.ramRecords <= 0)
        return "0 0 0 0 000.0  000.0  000.0  000.0 ";
    const std::string areas = m_setup.Read("94").value_or("1,1,1,1");
    std::string flags, levels;
    for (int a = 0; a < 4; ++a) {
        const size_t at = static_cast<size_t>(2 * a);
        const bool used = at < areas.size() && areas[at] == '1';
        flags += used ? "1 " : "0 ";
        char level[16];
        // The min/max area is the archive the min/max download reads.
        const double free = a == 1 && m_archive.Kept() ? m_archive.FreePercent() : m_ram.FreePercent(a);
        std::snprintf(level, sizeof level, "%05.1f", used ? free : 0.0);
        levels += level;
        levels += a < 3 ? "  " : " ";
    }
    return flags + levels;
}

std::map<int, double> SimInstrument::Values() const
{
    return m_readings.Now();
}

std::optional<std::string> SimInstrument::Answer(const std::string& command) const
{
    if (auto given = m_config.answers.find(command); given != m_config.answers.end())
        return given->second;
    if (command == "R63")
        return m_config.serial;
    if (command == "R78")
        return m_config.release.empty() ? std::string("E001") : m_config.release;
    if (std::optional<std::string> bands = m_timeBands.Answer(command, m_setup))
        return bands;
    // The small models' chain carries one reading in several answers: its
    // later reads report the values its first read took.
    const bool laterChainRead = command == "R06" || command == "R18" || command == "R28" || command == "R30" ||
                                command == "R31" || command == "R61";
    const bool hvl2400 = ReadingFamilyOf(m_config.serial, m_config.release) == ReadingFamily::Hvl2400;
    if (auto readings = FamilyReadings(m_config.serial, m_config.release,
            m_setup.Read(hvl2400 ? "90" : "7F").value_or(""), command,
            [this, laterChainRead] {
                if (!laterChainRead || m_chainValues.empty())
                    m_chainValues = Values();
                return m_chainValues;
            }))
        return readings;
    if ((command == "R3D" || command == "R3D.01") && m_config.serial[0] == 'T')
        return Kdx8400Readings(Values());
    const bool kdx520 = IsKdx520Family(m_config);
    const bool kdx526 = IsKdx526Family(m_config);
    if ((command == "R3D" || command == "R3D.01") && kdx520)
        return Kdx520Readings(Values());
    const bool wide = std::atof(m_config.release.c_str()) >= 2.0 || IsKdx481OrRzv6040(m_config);
    if ((command == "R3D" || command == "R3D.01") && kdx526)
        return Kdx526Readings(Values(), wide ? 11 : 9);
    // The extra pages of the KDX 520 and KDX 526 polling cycles.
    if (command == "R64" && kdx526)
        return Fields7(Values(), {35, 80, 36});
    if (command == "R64" && kdx520)
        return Fields7(Values(), {-1, -1, -1, 251, -1, -1, -1, 252});
    const bool kdx52x = kdx520 || kdx526;
    if (command == "R61" && kdx52x)
        return Kdx520ShortPage(Values(), IsKdx481OrRzv6040(m_config));
    // Reads of the identification sequence of these families that the
    // program takes like acknowledgements, and their type text.
    if ((command == "RUC" || command == "RIC") && kdx52x)
        return std::string("E000");
    if (command == "R7F.004")
        return FamilyDefaults(m_config.serial, m_config.release).typeText;
    // The memory's data type: the four areas' use flags, then their levels.
    // The models that download on their own ask it every tenth poll.
    if (command == "R94")
        return DataType();
    if (command == "R3D" || command == "R3D.01" || command == "R40" || command == "R61")
        return std::string(kReadings);
    if (command == "R7F.001") {
        // The memory size, unless the RAM was taken away on the command line.
        const FamilyInstrument family = FamilyDefaults(m_config.serial, m_config.release);
        const bool ram = family.ramRecords == 0 || m_config.ramRecords > 0;
        // Without its calendar, the KDX 526 family from release 2.00 keeps
        // the daily periods of the first TOU mode.
        const std::string keys = HasMonthMap(m_config) && !m_config.calendar
                                     ? std::string(";TOU=1")
                                     : FamilyConfigurationKeys(m_config.serial, m_config.release);
        return kConfiguration + keys + (ram ? family.ramKey : std::string());
    }
    if (command == "R7F.002") {
        // An instrument that keeps recording files says so with its memory letter D.
        return std::string(kConfiguration) + (m_config.memory.directory.empty() ? "" : ";Memo=D");
    }
    if (command == "R5F")
        return FixedSetupRecord(m_config) ? m_setup.FixedRecord() : m_setup.Image();
    if ((command == "R58" || command == "R59") && m_config.ramRecords > 0) {
        // The archive lives in the RAM's min/max area: not in use, it ends at
        // once, also on an instrument that keeps no archive (the demo's).
        const std::string areas = m_setup.Read("94").value_or("1,1,1,1");
        if (areas.size() < 3 || areas[2] != '1')
            return std::string("E005");
    }
    if (std::optional<std::string> archive = m_archive.Answer(command))
        return archive;
    bool memoryCommand = false;
    if (m_config.ramRecords > 0) {
        // An area the RAM setup has not in use holds nothing.
        const std::string areas = m_setup.Read("94").value_or("1,1,1,1");
        auto inUse = [&areas](size_t area) { return 2 * area < areas.size() && areas[2 * area] == '1'; };
        if ((command == "R51" || command == "R52" || command == "R52.001") && !inUse(0))
            return std::string("E004");
        if (command == "R53" && !inUse(2))
            return std::string("E006");
        if ((command == "R56" || command == "R57" || command == "R5B") && !inUse(3))
            return std::string("E007");
        std::optional<std::string> ramAnswer = m_ram.Answer(command, &memoryCommand);
        if (memoryCommand)
            return ramAnswer;
    }
    std::optional<std::string> memoryAnswer = m_memory.Answer(command, &memoryCommand);
    if (memoryCommand)
        return memoryAnswer;
    // The instrument clock: date and time reads, and the writes that set it
    // ("YYMMDDhhmmss" and, for some, the week day). It runs on from the
    // time it was set to.
    if (command == "R70")
        return ClockDate();
    if (command == "R71")
        return ClockTime();
    if ((command.rfind("W89=", 0) == 0 || command.rfind("W85=", 0) == 0)) {
        const std::string digits = command.substr(4, 12);
        if (digits.size() != 12 || digits.find_first_not_of("0123456789") != std::string::npos)
            return std::string("E008");
        std::tm t {};
        t.tm_year = 100 + std::atoi(digits.substr(0, 2).c_str());
        t.tm_mon = std::atoi(digits.substr(2, 2).c_str()) - 1;
        t.tm_mday = std::atoi(digits.substr(4, 2).c_str());
        t.tm_hour = std::atoi(digits.substr(6, 2).c_str());
        t.tm_min = std::atoi(digits.substr(8, 2).c_str());
        t.tm_sec = std::atoi(digits.substr(10, 2).c_str());
        if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
            t.tm_sec > 59)
            return std::string("E008");
        m_clockSetTo = static_cast<long long>(timegm(&t));
        m_clockSetAt = SimSteadyNow();
        return std::string("E000");
    }
    // Single-register reads: the fields that register holds. "R94" is the
    // data-type read, not a read of the RAM areas register.
    if (command.size() == 3 && command[0] == 'R' && command != "R94" && IsRegisterNumber(command.substr(1)))
        if (std::optional<std::string> fields = m_setup.Read(command.substr(1))) {
            if (command == "R7F" && fields->size() < static_cast<size_t>(m_config.outputsRegisterWidth))
                fields->resize(static_cast<size_t>(m_config.outputsRegisterWidth), ' ');
            return fields;
        }
    // Writes: a register write is kept; acknowledgements and actions are
    // done; a text that is no write at all is refused.
    if (!command.empty() && command[0] == 'W') {
        if (command.size() < 4 || !IsRegisterNumber(command.substr(1, 2)))
            return std::string("E008");
        m_setup.Write(command);
        return std::string("E000");
    }
    const auto anyRead = m_config.answers.find("*");
    if (anyRead != m_config.answers.end() && !command.empty() && command[0] == 'R')
        return anyRead->second;
    return std::nullopt;
}

} // namespace korvane::sim
