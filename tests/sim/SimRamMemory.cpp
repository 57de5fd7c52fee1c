/*
 * Answers RAM memory commands by exact string match, generating each record from its index on
 * demand instead of storing it. The state is a count of taken records per area, which starts at 0
 * and stops at m_records, where the area's end code begins. Single energy and sample reads leave
 * their count alone and set a flag, and the matching acknowledgement moves the count. Block reads
 * take over a flagged single record before building their own answer.
 */
#include "SimRamMemory.h"

namespace korvane::sim {

namespace {
constexpr int kRecordsPerBlock = 8;
} // namespace

SimRamMemory::SimRamMemory(const std::string& serial, int records, bool emptyBlockAtEnd)
    : m_records(records), m_emptyBlockAtEnd(emptyBlockAtEnd)
{
    // Both letters fall back to a space for serials of four characters or fewer, which matches no
    // case below and keeps the TwoValue layout.
    const char l0 = serial.size() > 4 ? serial[0] : ' ';
    const char l3 = serial.size() > 4 ? serial[3] : ' ';
    if (l0 == 'D' && l3 == 'A')
        m_layout = EnergyLayout::Hvl7100;
    else if ((l0 == 'W' && l3 == 'H') || (l0 == 'Z' && (l3 == 'H' || l3 == 'J')))
        m_layout = EnergyLayout::Family;
}

double SimRamMemory::FreePercent(int area) const
{
    if (m_records <= 0)
        return 100.0;
    // Area 1 counts as fully taken and so reports 100. With 8 records of which 2 are taken, 6
    // remain and the result is 100 - 25 * 6 / 8 = 81.25.
    const int taken = area == 0 ? m_energy : area == 2 ? m_harmonics : area == 3 ? m_samples : m_records;
    return 100.0 - 25.0 * (m_records - taken) / m_records;
}

std::string SimRamMemory::Energy(int i) const
{
    return SimRamDate(i, m_records) + SimEnergyRecordBody(m_layout, i, m_records);
}

std::optional<std::string> SimRamMemory::Answer(const std::string& command, bool* handled)
{
    *handled = true;
    if (command == "R51" || command == "R52") {
        if (m_energy >= m_records)
            return std::string("E004");
        m_energyUnacknowledged = true;
        return "000" + Energy(m_energy);
    }
    if (command == "W86=00") {
        // The flag lets one read advance the count once; a repeated acknowledgement still answers
        // "E000" but moves nothing.
        if (m_energyUnacknowledged && m_energy < m_records)
            ++m_energy;
        m_energyUnacknowledged = false;
        return std::string("E000");
    }
    if (command == "R52.001") {
        // The record of the single read before it counts as taken.
        if (m_energyUnacknowledged)
            ++m_energy;
        m_energyUnacknowledged = false;
        if (m_energy >= m_records)
            return std::string("E004");
        std::string block = "000";
        // The loop moves m_energy itself, so a block needs no acknowledgement and cannot be read
        // twice. Ten records come as 8, then 2, then "E004".
        for (int n = 0; n < kRecordsPerBlock && m_energy < m_records; ++n, ++m_energy)
            block += " XX00" + Energy(m_energy);
        return block;
    }
    if (command == "R53") {
        if (m_harmonics >= m_records)
            return std::string("E006");
        std::string record = "000" + SimRamDate(m_harmonics, m_records);
        char interval[8];
        std::snprintf(interval, sizeof interval, "%03d", SimRamInterval(m_harmonics, m_records));
        record += interval;
        for (int c = 0; c < kSimHarmonicChannels; ++c)
            for (int k = 0; k < kSimHarmonicValues; ++k)
                record += SimHarmonicField(c, k);
        return record;
    }
    if (command == "W8B=00") {
        // No flag guards this area: each acknowledgement moves on one record, whether or not "R53"
        // came before it.
        if (m_harmonics < m_records)
            ++m_harmonics;
        return std::string("E000");
    }
    if (command == "R56")
        return m_records > 0 ? std::string("0001234001020304") : std::string("E007");
    if (command == "R57") {
        // A block of several that never arrived whole is read again from its first record.
        m_sampleBlock = 0;
        if (m_samples >= m_records)
            return std::string("E007");
        m_sampleUnacknowledged = true;
        return "000" + SimSampleRecord(m_samples, m_records);
    }
    if (command == "W9D=00") {
        if (m_sampleUnacknowledged && m_samples < m_records)
            ++m_samples;
        m_sampleUnacknowledged = false;
        return std::string("E000");
    }
    if (command == "R5B") {
        // The record of the single read before it, or the block of several
        // before it, counts as taken.
        if (m_sampleUnacknowledged)
            ++m_samples;
        m_sampleUnacknowledged = false;
        // m_sampleBlock was limited to the records left, so this sum cannot pass m_records.
        m_samples += m_sampleBlock;
        m_sampleBlock = 0;
        if (m_samples >= m_records)
            return std::string(m_emptyBlockAtEnd && m_records > 0 ? "00000" : "E007");
        int count = 0;
        std::string records;
        // Unlike the energy block, m_samples stays put while the block is built, so "R57" can
        // still return to its first record.
        for (; count < kRecordsPerBlock && m_samples + count < m_records; ++count)
            records += SimSampleRecord(m_samples + count, m_records);
        m_sampleBlock = count;
        char head[8];
        // The count follows the "000" status as two hexadecimal digits, so a full block starts
        // with "00008".
        std::snprintf(head, sizeof head, "000%02X", count);
        return head + records;
    }
    *handled = false;
    return std::nullopt;
}

} // namespace korvane::sim
