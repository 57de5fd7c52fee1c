#pragma once
// Serial ports by COM number, one rule for every program. Section
// "COM PORTS" of a settings file may map "COM<n>=<device path>"; without an
// entry COM n is the n-th serial device found: USB and ACM adapters first,
// then serial ports with a real UART (the empty legacy ttyS nodes are skipped).
#include <vector>

#include "platform/CString.h"

// Device paths of the serial devices present, in COM order.
std::vector<CString> FindSerialDevices();

// Device path of COM comNumber (1 = COM1) under the [COM PORTS] section of
// profileFile (a name in the settings folder or an absolute path); empty when
// there is none.
CString MapComPortToDevice(int comNumber, const char* profileFile);
