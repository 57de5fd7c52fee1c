#pragma once
// Transports of the upgrader: a serial port (termios, COM numbers mapped by
// the settings) and a TCP socket, behind one interface that reports line
// events to one callback. A reader thread per open port watches the line
// with poll() and a self-pipe and reports each event kind on its own.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/CString.h"

namespace tessaly {

// Transport and engine codes, one number space.
enum : int {
    kEvData = 1,
    kEvOutputEmpty = 2,
    kEvOpened = 16,
    kEvClosed = 32,
    kEvTimeout = 128,
    kEvHeld = 256,
    kEvWaitFailed = 272,
    kEvSent = 288,
};

// Error numbers the serial port reports.
enum : uint32_t {
    kErrFileNotFound = 2,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrInvalidParameter = 87,
    kErrGeneralFailure = 31,
    kErrIoPending = 997,
    kErrAlreadyInitialized = 1247,
    kErrTimeout = 1460,
    kErrInvalidArg = 0x80070057u,
};

inline constexpr int kTransportTcp = 16;
inline constexpr int kTransportSerial = 32;

class ConnectionParams {
public:
    virtual ~ConnectionParams() = default;
    virtual int GetType() const = 0;
};

class SerialConnectionParams : public ConnectionParams {
public:
    int GetType() const override { return kTransportSerial; }
    int m_nBaudRate = 9600;
    uint8_t m_nDataBits = 8;
    uint8_t m_nParity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t m_nStopBits = 0; // 0 one, 1 one and a half, 2 two
    CString m_strPort;
};

class TcpConnectionParams : public ConnectionParams {
public:
    int GetType() const override { return kTransportTcp; }
    CString m_strHost;
    unsigned m_nPort = 0;
};

using TransportCallback = int (*)(int data, int code, void* context);

class CTransport {
public:
    virtual ~CTransport() = default;
    virtual bool Open(const ConnectionParams* params) = 0;
    virtual int Write(const void* bytes, int count, int flags) = 0;
    virtual int Read(void* buffer, int capacity, int flags) = 0;
    virtual void Close() = 0;
    virtual void SetCallback(void* context, TransportCallback callback) = 0;
    virtual int GetType() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool HasError() const { return false; }
    // Why the last open failed, naming the device; empty when nothing failed.
    virtual std::string GetFailureText() const { return std::string(); }
    // The port and its device, for messages; empty when unknown.
    virtual std::string GetLinkLabel() const { return std::string(); }
    // The device went away under the open link (adapter unplugged).
    virtual bool IsGone() const { return false; }
};

// Device path of a port name: "COMn" through [COM PORTS] of the upgrader's
// settings and the device enumeration; an absolute path stays itself.
CString ResolveSerialDevice(const char* portName);

// 0 the port can be opened (and is closed again), 1 it does not exist,
// 2 another program holds it, -1 any other failure.
int ProbeSerialPort(const char* portName);
// Empty when the port can be opened (it is closed again), else why not,
// naming the port and its device.
std::string DescribeSerialPort(const char* portName);

class CSerialPort {
public:
    CSerialPort() = default;
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    virtual uint32_t Open(const char* portName, int inQueue, int outQueue);
    virtual uint32_t Close();
    virtual uint32_t SetEventChar(char ch, bool addToMask);
    virtual char GetEventChar();
    virtual uint32_t SetEventMask(uint32_t mask);
    virtual uint32_t GetEventMask() const;
    virtual uint32_t SetHandshake(int mode);
    virtual int GetHandshake();
    virtual uint32_t SetReadMode(int mode);
    // Count transferred in *done; limitMs < 0 waits without limit.
    virtual uint32_t Write(const void* bytes, int count, int* done, int limitMs);
    virtual uint32_t Read(void* buffer, int count, int* done, int limitMs);
    // bits 0-7 data bits, 8-15 parity code, 16-23 stop-bit code.
    uint32_t SetFormat(int baud, uint32_t format);

    bool IsOpen() const { return m_fd >= 0; }
    uint32_t GetLastError() const { return m_nLastError; }
    int GetFd() const { return m_fd; }
    // An open descriptor whose device went away (adapter unplugged, the
    // device node made anew): it can never carry a byte again.
    bool IsStale() const;
    // Why the last Open or SetFormat failed, naming the port and its device.
    const std::string& GetFailureText() const { return m_strFailure; }
    const std::string& GetPortLabel() const { return m_strPortLabel; }

protected:
    uint32_t Fail(uint32_t code, const std::string& why);

    std::atomic<uint32_t> m_nLastError{0};
    int m_fd = -1;
    std::string m_strDevice;
    std::string m_strPortLabel;
    std::string m_strFailure;
    uint32_t m_nEventMask = 0;
    char m_chEvent = 0;
    int m_nReadMode = 0;
    int m_nHandshake = 0;
};

class CNotifyingSerialPort : public CSerialPort {
public:
    ~CNotifyingSerialPort() override;
    uint32_t Close() override;
    uint32_t Read(void* buffer, int count, int* done, int limitMs) override;
    uint32_t Write(const void* bytes, int count, int* done, int limitMs) override;

    uint32_t OpenListening(const char* portName);
    uint32_t StartListener();
    uint32_t StopListener();
    void SetCallback(void* context, TransportCallback callback);
    const CString& GetPortName() const { return m_strPortName; }

private:
    void ReaderLoop();
    void Report(int code);
    void Rearm();

    std::thread m_reader;
    int m_wakePipe[2] = {-1, -1};
    std::mutex m_callbackMutex;
    void* m_pContext = nullptr;
    TransportCallback m_pCallback = nullptr;
    CString m_strPortName;
    std::mutex m_armMutex;
    bool m_bArmed = true;
};

class CSerialTransport : public CTransport {
public:
    ~CSerialTransport() override;
    bool Open(const ConnectionParams* params) override;
    int Write(const void* bytes, int count, int flags) override;
    int Read(void* buffer, int capacity, int flags) override;
    void Close() override;
    void SetCallback(void* context, TransportCallback callback) override;
    int GetType() const override { return kTransportSerial; }
    bool IsOpen() const override { return m_port.IsOpen(); }
    bool HasError() const override { return m_port.GetLastError() != 0; }
    std::string GetFailureText() const override { return m_strFailure; }
    std::string GetLinkLabel() const override { return m_port.GetPortLabel(); }
    bool IsGone() const override { return m_port.IsStale(); }

private:
    CNotifyingSerialPort m_port;
    std::string m_strFailure;
};

// Non-blocking TCP socket that reports its notifications from a watcher
// thread. Error -1 until the connect completes.
class CTransportSocket {
public:
    ~CTransportSocket();
    bool Create();
    int Connect(const char* host, unsigned port);
    int Send(const void* bytes, int count);
    int Receive(void* buffer, int capacity);
    int ShutdownAndClose();
    void SetCallback(void* context, TransportCallback callback);
    int GetError() const { return m_nError; }
    int GetOperation() const { return m_nOperation; }
    bool IsValid() const { return m_fd >= 0; }

private:
    void Watch();
    void Notify(int code, int error);
    void StopWatcher();

    int m_fd = -1;
    std::atomic<int> m_nError{-1};
    int m_nOperation = 0;
    std::mutex m_callbackMutex;
    void* m_pContext = nullptr;
    TransportCallback m_pCallback = nullptr;
    std::thread m_watcher;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_bWantRead{true};
};

class CSocketTransport : public CTransport {
public:
    bool Open(const ConnectionParams* params) override;
    int Write(const void* bytes, int count, int flags) override;
    int Read(void* buffer, int capacity, int flags) override;
    void Close() override;
    void SetCallback(void* context, TransportCallback callback) override;
    int GetType() const override { return kTransportTcp; }
    bool IsOpen() const override { return m_socket.IsValid(); }
    bool HasError() const override;

private:
    CTransportSocket m_socket;
};

// 16 a socket transport, any other number a serial one.
CTransport* CreateTransport(int type);
// Deletes a serial or socket transport and clears the pointer.
void DestroyTransport(CTransport** transport);

} // namespace tessaly
