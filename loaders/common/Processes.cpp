/*
 * Counts processes by walking the numeric entries of /proc, and builds a polling wait on that
 * count. Nothing is kept between calls, so each poll looks at the process table afresh.
 */
#include "loaders/common/Processes.h"

#include <cctype>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The executable's name as the kernel keeps it (at most 15 characters).
std::string CommOf(const char* pid)
{
    std::ifstream in(std::string("/proc/") + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A process that has ended but is not yet reaped runs no more.
bool HasEnded(const char* pid)
{
    std::ifstream in(std::string("/proc/") + pid + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name may itself hold ')', so the last one is sought: in "12 (a) b) Z 1" the state Z
    // stands two characters past it.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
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
        // A process that vanished since readdir leaves comm empty and is passed over.
        if (!comm.empty() && CString(comm).CompareNoCase(wanted.c_str()) == 0 && !HasEnded(e->d_name))
            ++count;
    }
    closedir(dir);
    return count;
}

bool WaitForCopiesAtMost(const CString& name, int count, int waitMs)
{
    for (int waited = 0;; waited += 100) {
        if (CountProcessesNamed(name) <= count)
            return true;
        // The count comes before this test, so a waitMs of 0 still checks once, and 250 checks at
        // about 0, 100, 200 and 300 ms.
        if (waited >= waitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
