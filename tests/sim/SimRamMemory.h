#pragma once
// The simulator's RAM memory: energy records (one per read, acknowledged
// with "W86=00", or several per "R52.001"), harmonics records ("R53",
// "W8B=00") and sample records ("R56" header, "R57", "W9D=00", "R5B"), each
// ending with its end-of-data code.
#include <optional>
#include <string>

#include "SimRamData.h"

namespace korvane::sim {

class SimRamMemory {
public:
    // records: how many records each area holds (0: all areas empty).
    // emptyBlockAtEnd: "R5B" past the last sample record answers a block of
    // no records, and only "R57" the end code.
    SimRamMemory(const std::string& serial, int records, bool emptyBlockAtEnd = false);

    // The answer to a RAM memory command; handled tells whether it was one.
    std::optional<std::string> Answer(const std::string& command, bool* handled);

    // The per cent of an area still free ("R94"): areas 0 energy, 1 min/max
    // (free here: an instrument with an archive reports that instead), 2
    // harmonics, 3 samples. The records not yet taken fill a quarter of the
    // area each time the area holds as many as the instrument started with.
    double FreePercent(int area) const;

private:
    std::string Energy(int i) const;
    EnergyLayout m_layout = EnergyLayout::TwoValue;
    int m_records = 0;
    int m_energy = 0;
    bool m_energyUnacknowledged = false;
    int m_harmonics = 0;
    int m_samples = 0;
    bool m_sampleUnacknowledged = false;
    // Records of the last block of several ("R5B") not yet taken: the next
    // such block takes them, a single read ("R57") reads them again.
    int m_sampleBlock = 0;
    bool m_emptyBlockAtEnd = false;
};

} // namespace korvane::sim
