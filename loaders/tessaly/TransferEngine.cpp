#include "loaders/tessaly/TransferEngine.h"

#include <chrono>

namespace tessaly {

CTransferEngine::~CTransferEngine() { Close(); }

int CTransferEngine::TransportEventThunk(int data, int code, void* context)
{
    static_cast<CTransferEngine*>(context)->OnTransportEvent(data, code);
    return 0;
}

void CTransferEngine::OnTransportEvent(int data, int code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // One flag per kind, so data reported beside another line event is never lost.
    switch (code) {
    case kEvData:
        m_signals |= kSigData;
        break;
    case kEvOutputEmpty:
        m_signals |= kSigOutputEmpty;
        break;
    case kEvOpened:
        m_signals |= kSigOpened;
        break;
    case kEvClosed:
        m_signals |= kSigClosed;
        break;
    default:
        break;
    }
    m_nEventData = data;
    m_cv.notify_all();
}

int CTransferEngine::Open(const ConnectionParams* params)
{
    Close();
    if (!params)
        return 0;
    m_pTransport = CreateTransport(params->GetType());
    if (!m_pTransport)
        return 0;
    m_pTransport->SetCallback(this, &CTransferEngine::TransportEventThunk);
    if (!StartWorker()) {
        Close();
        return 0;
    }
    m_chEnd = 0x03;
    m_nTrailing = 1;
    m_nFrameLength = 0;
    return m_pTransport->Open(params) ? 1 : 0;
}

int CTransferEngine::Reopen(const ConnectionParams* params)
{
    bool running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A stop already asked for counts as ended: the worker is on its way out.
        running = m_bWorkerAlive && !(m_signals & kSigStop);
    }
    if (running && m_pTransport && params && m_pTransport->GetType() == params->GetType())
        return m_pTransport->Open(params) ? 1 : 0;
    return Open(params);
}

std::string CTransferEngine::GetFailureText() const
{
    std::string why = m_pTransport ? m_pTransport->GetFailureText() : std::string();
    return why.empty() ? std::string("the connection cannot be opened") : why;
}

void CTransferEngine::Close()
{
    Release();
    StopWorker();
    if (m_pTransport)
        DestroyTransport(&m_pTransport);
    m_pTransport = nullptr;
}

void CTransferEngine::SetFrameEnd(char endByte, int trailing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chEnd = endByte;
    m_nTrailing = trailing;
}

void CTransferEngine::SetFrameLength(int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nFrameLength = length;
}

void CTransferEngine::SetCallback(void* context, TransferCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pContext = context;
    m_pCallback = context ? callback : nullptr;
}

void CTransferEngine::SetTimeout(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nTimeout = ms;
}

int CTransferEngine::Send(const CFrameBuffer& frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transmit.CopyFrom(frame);
    }
    return Resend();
}

int CTransferEngine::Resend()
{
    Release();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receive.ClearText();
    if (m_transmit.GetLength() == 0)
        return 0;
    m_signals |= kSigSend;
    m_cv.notify_all();
    return 1;
}

int CTransferEngine::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bWorkerAlive) {
        m_signals |= kSigStop;
        m_cv.notify_all();
    }
    return 1;
}

bool CTransferEngine::IsWorkerRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bWorkerAlive;
}

void CTransferEngine::Release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bHeld) {
        m_bHeld = false;
        m_bWake = true;
        m_cv.notify_all();
    }
}

int CTransferEngine::StartWorker()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bHeld = true;
    m_bWake = false;
    m_signals = 0;
    m_bWorkerAlive = true;
    try {
        m_worker = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error& e) {
        m_bWorkerAlive = false;
        m_nEventData = e.code().value();
        return 0;
    }
    return 1;
}

void CTransferEngine::StopWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bWake = true;
        m_signals |= kSigStop;
        m_cv.notify_all();
    }
    // The owner keeps any report of the worker answerable while it waits
    // (see the dialog), so the join cannot wait on itself.
    m_worker.join();
}

void CTransferEngine::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_bHeld) {
            m_nResult = kEvHeld;
            // The flag and the wake-up are one state under the lock: a release
            // between the check and the wait is not lost.
            m_cv.wait(lock, [this] { return m_bWake; });
            m_bWake = false;
            m_bHeld = false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nTimeout);
        const bool woke = m_cv.wait_until(lock, deadline, [this] { return m_signals != 0; });
        if (woke && (m_signals & kSigStop))
            break; // the last pass does nothing: no second write, no repeated report
        int code;
        if (!woke) {
            code = kEvTimeout;
        } else if (m_signals & kSigData) {
            m_signals &= ~kSigData;
            code = kEvData;
        } else if (m_signals & kSigSend) {
            m_signals &= ~kSigSend;
            code = kEvSent;
        } else if (m_signals & kSigOutputEmpty) {
            m_signals &= ~kSigOutputEmpty;
            code = kEvOutputEmpty;
        } else if (m_signals & kSigOpened) {
            m_signals &= ~kSigOpened;
            code = kEvOpened;
        } else {
            m_signals &= ~kSigClosed;
            code = kEvClosed;
        }
        m_nResult = code;
        lock.unlock();
        if (OnEvent(code))
            Notify(code);
        lock.lock();
    }
    m_signals = 0;
    m_bWorkerAlive = false;
}

bool CTransferEngine::OnEvent(int& code)
{
    switch (code) {
    case kEvData:
        return ReadChunk();
    case kEvSent:
        return WriteFrame();
    case kEvOpened:
    case kEvClosed:
    case kEvTimeout:
        return true;
    default:
        return false;
    }
}

bool CTransferEngine::ReadChunk()
{
    uint8_t chunk[512];
    CTransport* transport = m_pTransport;
    if (!transport)
        return false;
    const int n = transport->Read(chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receive.GetLength() + n >= CFrameBuffer::kCapacity)
        return false; // would not fit: dropped whole
    m_receive.Append(chunk, n);
    return IsFrameComplete();
}

bool CTransferEngine::IsFrameComplete() const
{
    const int length = m_receive.GetLength();
    if (length > m_nTrailing && m_receive.At(length - m_nTrailing - 1) == static_cast<uint8_t>(m_chEnd))
        return true;
    return m_nFrameLength > 0 && length >= m_nFrameLength;
}

bool CTransferEngine::WriteFrame()
{
    CTransport* transport = m_pTransport;
    if (!transport)
        return false;
    // The owner fills the transmit buffer only before it signals a send.
    CFrameBuffer frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        frame.CopyFrom(m_transmit);
    }
    return transport->Write(frame.GetData(), frame.GetLength(), 0) == frame.GetLength();
}

void CTransferEngine::Notify(int code)
{
    void* context;
    TransferCallback callback;
    TransferEvent event {};
    CFrameBuffer frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        context = m_pContext;
        callback = m_pCallback;
        event.code = code;
        event.data = m_nEventData;
        if (code == kEvData)
            frame.CopyFrom(m_receive);
    }
    if (!context || !callback)
        return;
    event.frame = code == kEvData ? frame.GetText() : nullptr;
    event.length = code == kEvData ? frame.GetLength() : 0;
    callback(&event, context);
}

} // namespace tessaly
