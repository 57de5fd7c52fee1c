#pragma once
// The test pattern of block k (from 1) of a file or memory area, served when
// the command line gives the blocks' number and size (and for a file of a
// kind the memory does not record itself). Tests of the block handling use
// it to know what came; the raw-file layout they expect is their own.
#include <string>

namespace korvane::sim {

inline std::string SimBlockData(const std::string& item, int block, int length)
{
    unsigned seed = 2166136261u;
    for (char c : item)
        seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    seed ^= static_cast<unsigned>(block) * 2654435761u;
    std::string data;
    for (int i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        data += "0123456789ABCDEF"[(seed >> 16) & 15];
    }
    return data;
}

} // namespace korvane::sim
