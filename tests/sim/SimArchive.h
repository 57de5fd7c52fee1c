#pragma once
// The simulator's min/max archive: the description answer ("R58") and the
// blocks ("R59") in the format of the model it plays, records cut across
// blocks, then "E005". Each read starts at the archive's first record: the
// description gives the archive's start, and the fixed-width records carry
// no time of their own, so a read stamps them from that start. A block
// once sent is never sent again within a read.
#include <optional>
#include <string>

#include "SimArchiveData.h"

namespace korvane::sim {

struct ArchiveConfig {
    ArchiveFormat format = ArchiveFormat::None;
    int records = 0;
    // Values per fixed-width block; about this many characters per streamed block.
    int block = 25;
    // The description carries the quantity flags alone (ArchiveDescription).
    bool flagsOnly = false;
};

class SimArchive {
public:
    explicit SimArchive(ArchiveConfig config) : m_config(config) {}
    // The answer to an archive command; nothing for other commands.
    std::optional<std::string> Answer(const std::string& command);
    // Whether the instrument keeps an archive at all.
    bool Kept() const { return m_config.format != ArchiveFormat::None; }
    // The per cent of the min/max area still free: the records not yet
    // downloaded fill a quarter of it when they are all there, as the RAM
    // areas do; all free once they were read.
    double FreePercent() const;

private:
    std::string NextBlock();
    ArchiveConfig m_config;
    int m_next = 0;       // next record (HVL) or value / token of the stream
    int m_blocks = 0;     // blocks served in this read
    int m_taken = 0;      // the furthest any read came (FreePercent)
    std::vector<std::string> m_stream; // streamed tokens, built once
};

} // namespace korvane::sim
