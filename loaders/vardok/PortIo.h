#pragma once
// The three registers of a PC parallel port, as the debug cable uses them.
#include "platform/CString.h"
#include "platform/Types.h"

class PortIo {
public:
    virtual ~PortIo() = default;
    // Makes LPT1 or LPT2 the port later accesses reach; FALSE when it cannot
    // be opened (then accesses do nothing and reads give 0xFF).
    virtual BOOL SelectPort(int lpt) = 0;
    virtual BYTE ReadData() = 0;
    virtual void WriteData(BYTE value) = 0;
    virtual BYTE ReadStatus() = 0;
    virtual BYTE ReadControl() = 0;
    virtual void WriteControl(BYTE value) = 0;
    // "LPT1 (/dev/parport0)": the port and its device, for messages.
    virtual CString Describe(int lpt) const { return FormatC("LPT%d", lpt); }
    // Why the last SelectPort failed, naming the device; empty when it did not.
    virtual CString LastFailure() const { return CString(); }
    // The first register access that failed since the port was selected,
    // naming the port and the cause; empty while every access succeeded.
    // A failed read returns 0xFF, which must never pass as the line's level.
    virtual CString Fault() const { return CString(); }
};

// What a user does when no parallel port can be used.
inline constexpr const char* kParportRemedy =
    "The parallel port needs the kernel modules parport_pc and ppdev (sudo modprobe parport_pc ppdev), "
    "and the user must be in group lp (sudo usermod -aG lp $USER, then log in again).";
