/*
 * Drives one parallel port through the Linux ppdev driver. SelectPort opens and claims the device,
 * and every register access after that is one ioctl on the held descriptor, made by ReadReg or
 * WriteReg. Neither of them returns an error: NoteFault keeps the first failure as text, Fault
 * hands it out, and the next SelectPort clears it by opening the device anew. The system calls of
 * the port go through PpdevSys, while the two device checks at the end call the system directly
 * and claim nothing.
 */
#include "loaders/vardok/PpdevPortIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

int PpdevSys::Open(const char* path) { return ::open(path, O_RDWR | O_CLOEXEC); }
int PpdevSys::Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
void PpdevSys::Close(int fd) { ::close(fd); }
bool PpdevSys::Exists(const char* path)
{
    // stat needs no right on the node itself, so a device the user may not open still counts as
    // present.
    struct stat st {};
    return ::stat(path, &st) == 0;
}

CString DefaultParportDevice(int lpt) { return FormatC("/dev/parport%d", lpt - 1); }

// A sys passed in stays the caller's and must outlive this object, because the destructor still
// releases and closes through it.
CPpdevPortIo::CPpdevPortIo(std::function<CString(int)> deviceFor, PpdevSys* sys)
    : m_deviceFor(std::move(deviceFor)), m_pSys(sys ? sys : &m_defaultSys)
{
}

CPpdevPortIo::~CPpdevPortIo() { ClosePort(); }

void CPpdevPortIo::ClosePort()
{
    // The claim is given back before the descriptor goes. A second call finds m_fd at -1 and does
    // nothing, so the destructor may follow an explicit close.
    if (m_fd >= 0) {
        m_pSys->Ioctl(m_fd, PPRELEASE, nullptr);
        m_pSys->Close(m_fd);
    }
    m_fd = -1;
    m_nLpt = 0;
}

CString CPpdevPortIo::Describe(int lpt) const
{
    // The default path stands in only when no function was given; an empty path from the function
    // means that no device is set.
    CString dev = m_deviceFor ? m_deviceFor(lpt) : DefaultParportDevice(lpt);
    return dev.IsEmpty() ? FormatC("LPT%d", lpt) : FormatC("LPT%d (%s)", lpt, dev.c_str());
}

BOOL CPpdevPortIo::SelectPort(int lpt)
{
    // A port whose access failed is opened anew: the device may be back.
    if (lpt == m_nLpt && m_fd >= 0 && m_strFault.IsEmpty())
        return TRUE;
    // The old port is given up before the new one is tried. If that fails, no port is selected and
    // later accesses record a fault.
    ClosePort();
    m_strFailure.Empty();
    m_strFault.Empty();
    CString dev = m_deviceFor ? m_deviceFor(lpt) : DefaultParportDevice(lpt);
    if (dev.IsEmpty()) {
        m_strFailure = FormatC("LPT%d: no device is set for it", lpt);
        return FALSE;
    }
    // A PpdevSys that fails without setting errno then gives the general text instead of an older
    // error.
    errno = 0;
    int fd = m_pSys->Open(dev);
    if (fd < 0) {
        const int e = errno;
        m_strFailure = Describe(lpt) + ": " +
            (e == ENOENT || e == ENODEV || e == ENXIO ? CString("the device does not exist")
                                                      : CString(e ? std::strerror(e) : "cannot be opened"));
        return FALSE;
    }
    // Exclusive: a printer driver must not touch the lines while we clock them.
    if (m_pSys->Ioctl(fd, PPEXCL, nullptr) != 0 || m_pSys->Ioctl(fd, PPCLAIM, nullptr) != 0) {
        // Saved before Close, which may change errno.
        const int e = errno;
        m_pSys->Close(fd);
        m_strFailure = Describe(lpt) + ": the port cannot be claimed (" +
            CString(e ? std::strerror(e) : "in use by another driver") + ")";
        return FALSE;
    }
    // Set only after the claim succeeded, so an m_fd of 0 or more means a claimed port that
    // ClosePort has to release.
    m_fd = fd;
    m_nLpt = lpt;
    return TRUE;
}

// An error of 0 stands for a port that is not open. A full text reads "LPT1 (/dev/parport0):
// reading the status register failed (Input/output error)".
void CPpdevPortIo::NoteFault(const char* what, int error)
{
    // The first failure is the cause; what follows it is its consequence.
    if (!m_strFault.IsEmpty())
        return;
    // A device that went away is the cause to name, whatever the call says.
    const CString dev = m_nLpt ? (m_deviceFor ? m_deviceFor(m_nLpt) : DefaultParportDevice(m_nLpt)) : CString();
    const bool gone = m_fd >= 0 && (error == ENODEV || error == ENXIO || (!dev.IsEmpty() && !m_pSys->Exists(dev)));
    m_strFault = (m_nLpt ? Describe(m_nLpt) : CString("The parallel port")) + ": " +
        (gone ? "the device is gone (was the adapter unplugged?): " : "") + what + " failed (" +
        CString(error ? std::strerror(error) : "the port is not open") + ")";
}

BYTE CPpdevPortIo::ReadReg(unsigned long request, const char* what)
{
    unsigned char v = 0xFF;
    errno = 0;
    if (m_fd < 0 || m_pSys->Ioctl(m_fd, request, &v) != 0) {
        NoteFault(what, m_fd < 0 ? 0 : errno);
        // The failed call may have changed v. The caller can't tell this 0xFF from a real one and
        // has to ask Fault.
        v = 0xFF;
    }
    return v;
}

void CPpdevPortIo::WriteReg(unsigned long request, BYTE value, const char* what)
{
    unsigned char v = value;
    errno = 0;
    if (m_fd < 0 || m_pSys->Ioctl(m_fd, request, &v) != 0)
        NoteFault(what, m_fd < 0 ? 0 : errno);
}

BYTE CPpdevPortIo::ReadData() { return ReadReg(PPRDATA, "reading the data register"); }
void CPpdevPortIo::WriteData(BYTE value) { WriteReg(PPWDATA, value, "writing the data register"); }
BYTE CPpdevPortIo::ReadStatus() { return ReadReg(PPRSTATUS, "reading the status register"); }
BYTE CPpdevPortIo::ReadControl() { return ReadReg(PPRCONTROL, "reading the control register"); }
void CPpdevPortIo::WriteControl(BYTE value) { WriteReg(PPWCONTROL, value, "writing the control register"); }

CString DeviceAccessProblem(const CString& path)
{
    struct stat st {};
    if (path.IsEmpty() || stat(path, &st) != 0)
        return CString();
    // Opening claims nothing, so this tests the access rights without taking the port from another
    // user.
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return path + ": " + std::strerror(errno);
    ::close(fd);
    return CString();
}

// Makes its own attempt apart from DeviceAccessProblem, so the two can differ if the device
// changes in between; a caller needs a text for an empty reason.
BOOL DeviceRefusesAccess(const CString& path)
{
    struct stat st {};
    if (path.IsEmpty() || stat(path, &st) != 0)
        return FALSE;
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return TRUE;
    ::close(fd);
    return FALSE;
}
