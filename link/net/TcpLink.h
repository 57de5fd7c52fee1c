#pragma once
// The TCP link: keeps the one connection of the frame's socket up before
// every send, resets a converter that refused the connection from a worker
// thread, and declares the serial-converter calls that the link makes.
#include "platform/CString.h"

class CMainFrameState;
class CNetConverter;

// The converter reset worker: sends RST to the adapter's configuration port
// at the address until the exchange is over. Its only shared state is the
// frame's atomic flags.
unsigned AdapterResetThread(CMainFrameState* pFrame, CString address);

// The adapter's configuration port the reset goes to (tests move it).
extern unsigned g_nAdapterResetPort;

// Sets g_bConverterConfigured; 0 makes the next send set the converter's
// serial side first.
void SetConverterConfigured(BOOL configured);

// The serial-converter calls of the link, on the frame's converter
// (link/net/NetConverter.cpp). The search reads the converter's starting
// settings before its first step.
int NetConverterSearchNextSetting(CNetConverter* pConverter, int* pBaudIndex, int* pParity);
BOOL NetConverterSetSerialParams(const CString& address, int baudCode, int dataBitsCode, int parity, int stopBitsCode);
