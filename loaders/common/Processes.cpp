#include "loaders/common/Processes.h"

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <string>

namespace {

// The executable's name as the kernel keeps it (at most 15 characters).
std::string CommOf(const char* pid)
{
    std::ifstream in(std::string("/proc/") + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool AllDigits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return false;
    return true;
}

} // namespace

int CountProcessesNamed(const CString& name)
{
    std::string wanted = name.str().substr(0, 15);
    DIR* dir = opendir("/proc");
    if (!dir)
        return 0;
    int count = 0;
    while (dirent* e = readdir(dir)) {
        if (!AllDigits(e->d_name))
            continue;
        std::string comm = CommOf(e->d_name);
        if (!comm.empty() && CString(comm).CompareNoCase(wanted.c_str()) == 0)
            ++count;
    }
    closedir(dir);
    return count;
}
