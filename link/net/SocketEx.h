#pragma once
// Sockets for callers on the user-interface thread (and the link's one worker
// thread): non-blocking BSD sockets whose readiness is turned into connect,
// receive and close notifications when the owning thread pumps, plus a socket
// with blocking connect and send that keep the user interface painting while
// they wait. Error numbers are the Windows Sockets numbers the link tests
// (10035 would block, 10036 in progress, 10061 refused, ...).
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

#include <sys/socket.h>

#include "platform/CString.h"

// Windows Sockets error numbers used by the program.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;

// Maps an errno value to its Windows Sockets number (WSAEINVAL for unknown ones).
int SocketErrorFromErrno(int err);

// Milliseconds of a monotonic clock, wrapping like the system tick count.
DWORD GetTickCountMs();

// The asynchronous socket the blocking socket builds on. Readiness becomes a
// notification (OnConnect once per connect, OnReceive once per read, OnClose
// once) only while the thread that created the socket pumps, as the Windows
// socket-notification window only delivered while its thread pumped.
class CAsyncSocket {
public:
    enum { SD_RECEIVE = 0, SD_SEND = 1, SD_BOTH = 2 };

    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // socketType: SOCK_STREAM or SOCK_DGRAM. Binds to the local port (0: any)
    // and address (nullptr: any).
    BOOL Create(UINT localPort = 0, int socketType = SOCK_STREAM, LPCTSTR localAddress = nullptr);
    void Close();
    // Starts a connect. FALSE with WSAEWOULDBLOCK while it is pending (the
    // outcome arrives as OnConnect); TRUE when it completed at once.
    BOOL Connect(LPCTSTR address, UINT port);
    int Send(const void* buffer, int length);
    int Receive(void* buffer, int length);
    int SendTo(const void* buffer, int length, UINT port, LPCTSTR address);
    int ReceiveFrom(void* buffer, int length, CString& senderAddress, UINT& senderPort);
    BOOL ShutDown(int how = SD_SEND);
    BOOL SetSockOpt(int option, const void* value, int length, int level);

    BOOL HasHandle() const { return m_hSocket >= 0; }
    int GetSocketHandle() const { return m_hSocket; }

    // The calling thread's last socket error (a Windows Sockets number).
    static int GetLastError();
    static void SetLastError(int error);

    // Delivers the pending notifications of every socket created on the
    // calling thread; TRUE when at least one was delivered.
    static BOOL PumpThreadSockets();

protected:
    virtual void OnReceive(int errorCode);
    virtual void OnConnect(int errorCode);
    virtual void OnClose(int errorCode);

private:
    BOOL DeliverNotifications();
    void ResetNotificationState();

    int m_hSocket = -1;
    int m_nType = 0;
    std::thread::id m_thread;
    BOOL m_bConnectPending = FALSE;
    BOOL m_bConnectQueued = FALSE; // a connect outcome known at once, delivered at the next pump
    int m_nQueuedConnectError = 0;
    BOOL m_bStreamConnected = FALSE;
    BOOL m_bReadEnabled = FALSE;
    BOOL m_bCloseNotified = FALSE;
};

// SocketState values (fixed numbers).
enum SocketState : int {
    SOCK_IDLE = 10000,
    SOCK_CONNECTING = 10001,
    SOCK_CLOSED = 10002,
    SOCK_SENDING = 10003,
    SOCK_DATA_READY = 10004,
    SOCK_RECEIVING = 10005,
};

// Counts received bytes and turns them into a transfer rate.
class CRateMeter {
public:
    CRateMeter() { Reset(); }
    void Reset();
    void AddBytes(int n);
    // Bits per second since the last reset.
    int GetRate(BOOL reset);
    LPCTSTR GetRateText();

    // Tick source of all meters; tests replace it to measure a known time.
    static DWORD (*s_pfnTick)();

private:
    int m_nBytes = 0;
    DWORD m_dwStartTick = 0;
    DWORD m_dwElapsed = 0;
    CString m_strRate;
};

// Socket with blocking connect and send for the user-interface thread.
class CSocketEx : public CAsyncSocket {
public:
    // Lets the user interface live while a socket waits: dispatches what is
    // waiting for window, the owner's window (see SetOwner), or with nullptr
    // for the thread's windows in general (the connect wait of a socket
    // without owner, the adapter finder's reply loop, whose stop button must
    // work). TRUE when something was dispatched. Called only on the thread
    // that set it, so a worker's socket never touches the windows.
    using PumpHook = std::function<BOOL(void* window)>;
    static void SetPumpHook(PumpHook hook);

    CSocketEx() = default;
    explicit CSocketEx(std::nullptr_t) {}
    // owner: the owner's own variable that holds its window pointer.
    template <class T>
    explicit CSocketEx(T** owner) { SetOwner(owner); }
    ~CSocketEx() override = default;

    template <class T>
    void SetOwner(T** owner)
    {
        m_ppOwner = owner;
        m_pfnReadOwner = [](const void* p) -> void* { return static_cast<void*>(*static_cast<T* const*>(p)); };
        if (!owner)
            m_pfnReadOwner = nullptr;
    }
    void SetOwner(std::nullptr_t) { m_ppOwner = nullptr; m_pfnReadOwner = nullptr; }

    static BOOL PumpMessage(void* window);
    BOOL PumpSocketMessage();
    void* GetOwnerWindow() const;
    BOOL IsOwnerGone() const;

    BOOL ConnectTo(CString address, UINT port);
    BOOL WaitConnect(LPCTSTR address, UINT port);
    int SendChunk(const void* buffer, int length);
    int SendAll(const void* buffer, int length);
    int ReceiveData(void* buffer, int length);
    int ReceiveDatagram(void* buffer, int length, CString& senderAddress, UINT& senderPort);
    BOOL SetBroadcast(BOOL on);
    void Disconnect();

    BOOL IsConnected() const;
    BOOL HasError() const;
    int GetErrorCode() const { return m_nLastError; }
    SocketState GetState() const { return m_nState; }
    LPCTSTR GetRateText() { return m_rateMeter.GetRateText(); }

    // Set when a connect was refused; the link reads it and the adapter-reset
    // worker clears it.
    BOOL m_bRefused = FALSE;

    // Time a send that would block keeps retrying before it gives up.
    static constexpr DWORD kSendWaitMs = 5000;
    static constexpr DWORD kConnectWaitMs = 5000;

protected:
    void OnReceive(int errorCode) override;
    void OnConnect(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    int m_nLastError = 0;
    SocketState m_nState = SOCK_IDLE;
    CRateMeter m_rateMeter;
    const void* m_ppOwner = nullptr;
    void* (*m_pfnReadOwner)(const void*) = nullptr;

    static std::atomic<int> s_nShutdownFailures;
};
