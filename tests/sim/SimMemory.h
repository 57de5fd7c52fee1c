#pragma once
// The simulator's recorded memory: recording files (by identifier) and, on
// the KDX 520/526 families, memory areas, served block by block as the
// instrument's model does (unnumbered, numbered or area blocks). A script
// can replace answers to chosen requests, to play damaged, repeated or
// skipped blocks, error answers and silence.
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane::sim {

// The instrument clock at the simulator's start: 3 June 2024, 14:05:09, in
// seconds since 1970. Its memory holds records of the days before.
constexpr long long kSimClockStart = 1717423509;

struct MemoryConfig {
    int blocks = 3;         // blocks per file or area
    int blockData = 32;     // data characters per block (even)
    // Lines "<request> <answer>": the answers replace, in order, those of
    // the next such requests. Besides a text: "(normal)" the memory's own
    // answer, "(repeat)" the last block again without moving on, "(silence)"
    // none, "(empty)" an empty answer.
    std::string scriptPath;
    // The file directory answered to "R80": entries "id,YYMMDDhhmmss,type,
    // size,state,mode" separated by ";" ("E004" for none). Empty: no
    // directory is kept. With one, "W96=", "W97=", "W2F=" and "W95=" change
    // it and "R81_<id>" answers the file's recording setup.
    std::string directory;
    // A file whose text is the data of every file and area, cut into blocks
    // of blockData characters (as many blocks as it fills); empty: made-up data.
    std::string dataPath;
    // Whether the command line gave blocks, block data, a script or data.
    bool given = false;
    // Daily records of energy counters in the memory areas (the
    // KDX 520/526 families' own content) instead of made-up data.
    bool dailyRecords = false;
    int dailyCounters = 8; // energy counters per daily record
    // With the daily records, the other areas hold records of their own too:
    // min/avg/max records of the harmonics memory's variables, the events of
    // the days before the clock, and two periods of wave samples.
    bool allAreas = false;
    // Periodic recording files: the length of the model's variable list
    // (the head of a file's first block holds two tables of it), and
    // whether its values are kept in tenths (the KDX 9200 group) or whole.
    int variableList = 41;
    bool tenths = false;
};

class SimMemory {
public:
    SimMemory(std::string serial, MemoryConfig config);

    // The answer to a memory command; nothing for other commands (and for
    // scripted silence, which the caller cannot tell apart: both stay silent).
    // handled is set when the command was a memory command.
    std::optional<std::string> Answer(const std::string& command, bool* handled);

private:
    enum class Kind { Unnumbered, Numbered, Area };
    std::optional<std::string> Serve(const std::string& command, bool* handled);
    std::optional<std::string> Block(const std::string& item, int block);
    // The records of an area that keeps its own (allAreas), and its block size.
    struct AreaData {
        std::string data;
        int blockData = 0;
    };
    std::map<std::string, AreaData> m_areas;
    std::optional<std::string> AreaCommand(char code);
    bool AreaHolds(const std::string& item) const;
    std::optional<std::string> DirectoryCommand(const std::string& command, bool* handled);
    void RecordFiles();

    std::string m_serial;
    MemoryConfig m_config;
    Kind m_kind = Kind::Unnumbered;
    std::map<std::string, std::deque<std::string>> m_script;
    std::map<std::string, int> m_cursor; // last block served per item
    std::set<std::string> m_erased;       // areas erased since the start
    std::string m_lastServed;
    bool m_hasDirectory = false;
    std::vector<std::vector<std::string>> m_files;     // comma fields of each entry
    std::map<std::string, std::string> m_fileSetups;   // recording setup by identifier
    std::optional<std::string> m_data;
    // The records each listed file holds (block data without framing), by
    // identifier: made from the file's kind, start and interval.
    std::map<std::string, std::string> m_fileRecords;
    // The harmonics memory setup of the KDX 520/526 families ("R80.0", also
    // the head of the harmonics area): variables 1 and 2 every 15 minutes,
    // timed from 1 to 30 June 2024.
    std::string m_harmonicsSetup = "01,02,FF,FF,FF,FF,FF,FF,1,15,1,240601080000,240630183015";
};

} // namespace korvane::sim
