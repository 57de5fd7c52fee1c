#pragma once
// The instrument the simulator plays: what it answers to each command of
// the native protocol, and the setup it keeps from the writes it accepts.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "SimArchive.h"
#include "SimClock.h"
#include "SimMemory.h"
#include "SimRamMemory.h"
#include "SimSetup.h"
#include "SimTimeBands.h"
#include "SimValues.h"

namespace korvane::sim {

struct InstrumentConfig {
    std::string serial;   // nine characters; letters 0 and 3 give the model
    std::string release;  // e.g. "2.15"; empty answers the release read with "E001"
    MemoryConfig memory;  // the recorded memory it serves
    // The min/max archive it serves; none given: the family's own.
    ArchiveConfig archive;
    // Records of each RAM memory area; 0: no RAM memory; -1: as the family
    // has it (FamilyDefaults).
    int ramRecords = -1;
    // The RAM setup's areas in use (register 94: energies, min/max,
    // harmonics, samples) when the setup does not give them; empty: energies
    // and harmonics ("1,0,1,0"). An area not in use answers its end code.
    std::string ramAreas;
    // A KDX 526 family instrument from release 2.00 keeps its tariffs as the
    // five-band calendar schedule ("TOU=5"); without it, as ten daily
    // periods and the month/day map ("TOU=1").
    bool calendar = true;
    // The calendar starts with a schedule in use: three days and three
    // holidays (otherwise empty, as an instrument never sent one).
    bool scheduleInUse = false;
    // Optional file of "code=value" lines (variable codes of the readings);
    // read again for every readings answer, so a test can change the values.
    std::string valuesPath;
    // The setup the instrument starts with ("W80=...;W84=...;"), answered to
    // "R5F"; a single-register read "Rrr" answers the fields of item rr, and
    // a write "Wrr=..." changes them. Empty: the built-in image.
    std::string setup;
    // Answers given in place of the built-in ones, by command text. The
    // command "*" gives the answer to every read the simulator has no answer
    // of its own for (a real instrument answers them all); without it such a
    // read gets no answer.
    std::map<std::string, std::string> answers;
    // Readings move a little at every answer, from this seed; 0: they stay.
    unsigned driftSeed = 0;
    // Shapes an instrument of the family may give where its family's own
    // answers show only one: register 7F (the small models' outputs and
    // wiring) read back blank-filled to this many characters (0: its value
    // alone); the character that fills a schedule day record to a full
    // day's length; the several-record read of samples answered past the
    // last record with a block that counts no records (the single-record
    // read still answers the end code).
    int outputsRegisterWidth = 0;
    char scheduleFill = '#';
    bool emptySampleBlockAtEnd = false;
};

class SimInstrument {
public:
    explicit SimInstrument(InstrumentConfig config)
        : m_config(WithFamilyDefaults(std::move(config))), m_memory(m_config.serial, m_config.memory), m_archive(m_config.archive),
          m_ram(m_config.serial, m_config.ramRecords, m_config.emptySampleBlockAtEnd), m_setup(InitialSetup(m_config)),
          m_readings(m_config.valuesPath, m_config.driftSeed), m_timeBands(HasMonthMap(m_config), m_config.calendar && m_config.scheduleInUse, m_config.scheduleFill) {}

    const InstrumentConfig& Config() const { return m_config; }

    // The answer text for a command text; nothing for a command the
    // simulator does not know (a real instrument would stay silent too).
    std::optional<std::string> Answer(const std::string& command) const;

private:
    // The configuration with what the command line left open filled in as
    // the family has it.
    static InstrumentConfig WithFamilyDefaults(InstrumentConfig config);
    static std::string InitialSetup(const InstrumentConfig& config);
    static bool HasMonthMap(const InstrumentConfig& config);
    // Whether the instrument answers its setup read with a fixed-position record.
    static bool FixedSetupRecord(const InstrumentConfig& config);
    // The values of a readings answer, drifted when asked to.
    std::map<int, double> Values() const;
    // The memory's data type ("R94") from the RAM setup and what is left.
    std::string DataType() const;

    InstrumentConfig m_config;
    // The memory moves on as it is read.
    mutable SimMemory m_memory;
    mutable SimArchive m_archive;
    mutable SimRamMemory m_ram;
    // What the instrument was last sent: its setup registers.
    mutable SimSetup m_setup;
    mutable SimReadings m_readings;
    mutable std::map<int, double> m_chainValues;
    mutable SimTimeBands m_timeBands;
    // The instrument clock: the time it was set to (seconds since 1970,
    // read as UTC) and when; it runs on from there.
    std::string ClockDate() const;
    std::string ClockTime() const;
    long long ClockNow() const;
    mutable long long m_clockSetTo = kSimClockStart;
    mutable std::chrono::steady_clock::time_point m_clockSetAt = SimSteadyNow();
};

} // namespace korvane::sim
