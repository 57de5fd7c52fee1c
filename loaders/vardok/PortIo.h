#pragma once
// The three registers of a PC parallel port, as the debug cable uses them.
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
};
