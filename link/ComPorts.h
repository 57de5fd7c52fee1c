#pragma once
// Serial ports by COM number. Section "COM PORTS" of the settings may map
// "COM<n>=<device path>"; without an entry COM n is the n-th serial device
// found: USB and ACM adapters first, then serial ports with a real UART.
#include <vector>

#include "platform/CString.h"
#include "platform/SerialPorts.h"

// Device path of the port with index n (0 = COM1); empty when there is none.
CString ComPortDevicePath(int portIndex);

// Indexes (0 = COM1) of the ports that exist, ascending.
std::vector<int> ListComPorts();
