#pragma once
// The English string table as the pack carries it, for the setup tests.
#include <dirent.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/CString.h"
#include "platform/Types.h"

namespace {

// The English string table as the pack carries it.
std::map<UINT, CString> ReadEnglishStrings()
{
    std::map<UINT, CString> table;
    const std::string dir = std::string(KORVANE_TEST_SOURCE_DIR) + "/lang/English";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return table;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.rfind("strings", 0) != 0 || name.size() < 4 || name.substr(name.size() - 4) != ".txt")
            continue;
        std::ifstream in(dir + "/" + name);
        std::string line;
        while (std::getline(in, line)) {
            size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            table[static_cast<UINT>(std::stoul(line.substr(0, tab)))] = CString(line.substr(tab + 1));
        }
    }
    closedir(d);
    return table;
}

} // namespace
