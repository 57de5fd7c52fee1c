/*
 * Finds serial devices by reading the names in /sys/class/tty and sorting them into USB and UART
 * groups. MapComPortToDevice asks the settings file first and scans only when it has no entry.
 * Nothing is cached, so each scan reflects the devices present at that moment, and plugging one in
 * can shift the numbers behind it.
 */
#include "platform/SerialPorts.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "platform/Profile.h"

namespace {

bool HasDriver(const std::string& name)
{
    struct stat st;
    return stat(("/sys/class/tty/" + name + "/device/driver").c_str(), &st) == 0;
}

// Legacy 8250 nodes exist whether or not a UART sits behind them; the
// kernel reports port type 0 for the empty ones.
bool HasRealUart(const std::string& name)
{
    std::ifstream in("/sys/class/tty/" + name + "/type");
    int type = 0;
    // A missing or unreadable type file leaves the driver link to decide.
    if (!(in >> type))
        return HasDriver(name);
    return type != 0;
}

// Natural order: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // "ttyUSB2" and "ttyUSB10" share the prefix "ttyUSB", so 2 and 10 are compared as numbers. A
    // name without digits counts as -1 and comes first.
    size_t pa = a.find_first_of("0123456789");
    size_t pb = b.find_first_of("0123456789");
    std::string sa = a.substr(0, pa), sb = b.substr(0, pb);
    if (sa != sb)
        return sa < sb;
    long na = pa == std::string::npos ? -1 : std::stol(a.substr(pa));
    long nb = pb == std::string::npos ? -1 : std::stol(b.substr(pb));
    return na < nb;
}

} // namespace

std::vector<CString> FindSerialDevices()
{
    std::vector<std::string> usb, uart;
    if (DIR* d = opendir("/sys/class/tty")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) {
                if (HasDriver(name))
                    usb.push_back(name);
            } else if (name.rfind("ttyS", 0) == 0 || name.rfind("ttyAMA", 0) == 0) {
                if (HasDriver(name) && HasRealUart(name))
                    uart.push_back(name);
            }
        }
        closedir(d);
    }
    // readdir promises no order, so sorting is what keeps COM numbers repeatable.
    std::sort(usb.begin(), usb.end(), NaturalLess);
    std::sort(uart.begin(), uart.end(), NaturalLess);
    std::vector<CString> out;
    for (auto& n : usb)
        out.push_back(CString("/dev/" + n));
    for (auto& n : uart)
        out.push_back(CString("/dev/" + n));
    return out;
}

CString MapComPortToDevice(int comNumber, const char* profileFile)
{
    if (comNumber < 1)
        return CString();
    CString mapped = GetPrivateProfileString("COM PORTS", FormatC("COM%d", comNumber), "", profileFile);
    if (!mapped.IsEmpty())
        return mapped;
    std::vector<CString> found = FindSerialDevices();
    // With two devices found, COM2 takes index 1 and COM3 falls through to the empty result.
    if (comNumber <= static_cast<int>(found.size()))
        return found[static_cast<size_t>(comNumber - 1)];
    return CString();
}
