#pragma once
// PortIo on Linux ppdev (/dev/parportN): the port is claimed exclusively and
// every register access is one ioctl.
#include <functional>

#include "loaders/vardok/PortIo.h"
#include "platform/CString.h"

// The system calls the port needs; tests replace them to record or simulate.
class PpdevSys {
public:
    virtual ~PpdevSys() = default;
    virtual int Open(const char* path);
    virtual int Ioctl(int fd, unsigned long request, void* arg);
    virtual void Close(int fd);
    // Whether the device node is still there (an unplugged adapter's goes).
    virtual bool Exists(const char* path);
};

class CPpdevPortIo : public PortIo {
public:
    // deviceFor(lpt) gives the device path of LPT1/LPT2.
    explicit CPpdevPortIo(std::function<CString(int)> deviceFor, PpdevSys* sys = nullptr);
    ~CPpdevPortIo() override;

    BOOL SelectPort(int lpt) override;
    BYTE ReadData() override;
    void WriteData(BYTE value) override;
    BYTE ReadStatus() override;
    BYTE ReadControl() override;
    void WriteControl(BYTE value) override;

    CString Describe(int lpt) const override;
    CString LastFailure() const override { return m_strFailure; }
    CString Fault() const override { return m_strFault; }

    void ClosePort();
    int SelectedPort() const { return m_nLpt; }

private:
    BYTE ReadReg(unsigned long request, const char* what);
    void WriteReg(unsigned long request, BYTE value, const char* what);
    void NoteFault(const char* what, int error);

    std::function<CString(int)> m_deviceFor;
    PpdevSys m_defaultSys;
    PpdevSys* m_pSys;
    int m_fd = -1;
    int m_nLpt = 0;
    CString m_strFailure;
    CString m_strFault;
};

// Default device of LPT n: /dev/parport(n-1).
CString DefaultParportDevice(int lpt);

// TRUE when the device is there but cannot be opened for reading and writing
// (usually: the user is not in group "lp"). A missing device is not refused.
BOOL DeviceRefusesAccess(const CString& path);
// Why such a device refuses access ("/dev/parport0: Permission denied"),
// empty when it opens or is not there.
CString DeviceAccessProblem(const CString& path);
