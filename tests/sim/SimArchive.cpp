/*
 * Serves a simulated archive block by block: R58 rewinds and describes it, each R59 returns the
 * next block, and E005 marks the end. m_next is the read position, counted in records, values or
 * tokens depending on the format. m_taken keeps the furthest position reached, and FreePercent
 * derives the free space from it.
 */
#include "SimArchive.h"

#include <algorithm>
#include <cstdio>

#include "SimMemory.h"

namespace korvane::sim {

std::optional<std::string> SimArchive::Answer(const std::string& command)
{
    if (m_config.format == ArchiveFormat::None)
        return std::nullopt;
    if (command == "R58") {
        // A new read, from the archive's start, in the same blocks.
        m_next = 0;
        m_blocks = 0;
        return ArchiveDescription(m_config.format, m_config.flagsOnly);
    }
    if (command == "R59") {
        std::string block = NextBlock();
        // A rewind does not lower m_taken, so reading the archive again leaves the free space as
        // it was.
        m_taken = std::max(m_taken, m_next);
        return block;
    }
    return std::nullopt;
}

// An unread archive occupies 25 percent, and taking data frees it: 4 of 10 Hvl records taken leave
// 0.6, hence 85 percent. A stream not yet built counts as unread.
double SimArchive::FreePercent() const
{
    if (m_config.records <= 0)
        return 100.0;
    double left = 0.0;
    switch (m_config.format) {
    case ArchiveFormat::Hvl:
        left = static_cast<double>(m_config.records - m_taken) / m_config.records;
        break;
    case ArchiveFormat::Fixed: {
        const int total = m_config.records * 2 * kArchiveQuantities;
        left = static_cast<double>(total - m_taken) / total;
        break;
    }
    case ArchiveFormat::Streamed:
        left = m_stream.empty() ? 1.0 : static_cast<double>(m_stream.size() - static_cast<size_t>(m_taken)) / m_stream.size();
        break;
    default:
        return 100.0;
    }
    return 100.0 - 25.0 * std::max(0.0, left);
}

std::string SimArchive::NextBlock()
{
    const int block = m_config.block > 0 ? m_config.block : 25;
    switch (m_config.format) {
    case ArchiveFormat::Hvl: {
        if (m_next >= m_config.records)
            return "E005";
        const int k = m_next++;
        const std::tm t = HvlArchiveStamp(k, m_config.records, kSimClockStart);
        char text[64];
        std::snprintf(text, sizeof text, "0%04X%04X%04X%04X%04X%04X0000", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, 0);
        std::string answer = text;
        for (int i = 0; i < 3 * kHvlColumns; ++i) {
            std::snprintf(text, sizeof text, "%012llX", HvlValue(k, i));
            answer += text;
        }
        return answer;
    }
    case ArchiveFormat::Fixed: {
        const int total = m_config.records * 2 * kArchiveQuantities;
        if (m_next >= total)
            return "E005";
        std::string answer = "0";
        // m_next runs over all values of all records. The quotient picks the record, the remainder
        // the value within it, so a block may end in the middle of a record.
        for (int n = 0; n < block && m_next < total; ++n, ++m_next) {
            char value[8];
            std::snprintf(value, sizeof value, "%04d",
                          ArchiveDigits(m_next / (2 * kArchiveQuantities), m_next % (2 * kArchiveQuantities)));
            answer += value;
        }
        return answer;
    }
    case ArchiveFormat::Streamed: {
        // Built on the first block and kept across rewinds, so token positions stay valid.
        if (m_stream.empty())
            for (int k = 0; k < m_config.records; ++k)
                for (std::string& token : StreamedTokens(k))
                    m_stream.push_back(std::move(token));
        if (m_next >= static_cast<int>(m_stream.size()))
            return "E005";
        // Blocks of varying length end inside heads, inside pairs and
        // between pairs.
        const size_t target = static_cast<size_t>(block + (m_blocks * 7) % 13);
        ++m_blocks;
        std::string answer = "0";
        while (m_next < static_cast<int>(m_stream.size()) && answer.size() - 1 < target)
            answer += m_stream[static_cast<size_t>(m_next++)];
        return answer;
    }
    default:
        return "E005";
    }
}

} // namespace korvane::sim
