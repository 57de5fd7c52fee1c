/*
 * Finds the usable serial ports and their device paths, from the "COM PORTS" settings and the
 * devices present. Port indexes start at 0, so index 0 is COM1.
 */
#include "link/ComPorts.h"

#include <set>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SerialPorts.h"
#include "state/MainFrameState.h"

CString ComPortDevicePath(int portIndex)
{
    if (portIndex < 0)
        return CString();
    // A port the settings map to a device; otherwise the n-th device found.
    const CString mapped = GetProfileString("COM PORTS", FormatC("COM%d", portIndex + 1), "");
    return mapped.IsEmpty() ? MapComPortToDevice(portIndex + 1, nullptr) : mapped;
}

std::vector<int> ListComPorts()
{
    // The set sorts the ports and drops one that is both mapped and detected.
    std::set<int> ports;
    for (const CString& key : GetProfileKeyNames("COM PORTS")) {
        CString upper = key;
        upper.MakeUpper();
        if (upper.Left(3) == "COM") {
            int n = AtoiC(upper.Mid(3));
            // A key "com3" with a device gives index 2; one with an empty value is skipped.
            if (n >= 1 && n <= 256 && !GetProfileString("COM PORTS", key, "").IsEmpty())
                ports.insert(n - 1);
        }
    }
    int count = static_cast<int>(FindSerialDevices().size());
    for (int i = 0; i < count && i < 256; ++i)
        ports.insert(i);
    return std::vector<int>(ports.begin(), ports.end());
}

int CMainFrameState::EnumerateComPorts()
{
    // Slots left at -1 hold no port.
    for (int& p : m_anComPorts)
        p = -1;
    int n = 0;
    // Ports beyond the last slot are dropped, so the count never exceeds COM_PORT_SLOTS.
    for (int port : ListComPorts())
        if (n < COM_PORT_SLOTS)
            m_anComPorts[n++] = port;
    return n;
}
