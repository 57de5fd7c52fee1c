#include "loaders/tessaly/TransferEngine.h"

#include <chrono>

#include "loaders/tessaly/LogFile.h"

namespace tessaly {

std::vector<std::string> SplitFrames(const std::string& bytes, char endByte, int trailing, std::string* rest)
{
    std::vector<std::string> frames;
    const size_t tail = static_cast<size_t>(trailing < 0 ? 0 : trailing);
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != endByte || i + tail >= bytes.size())
            continue;
        const size_t stop = i + tail + 1;
        frames.push_back(bytes.substr(start, stop - start));
        start = stop;
        i = stop - 1;
    }
    if (rest)
        *rest = bytes.substr(start);
    return frames;
}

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
        if (m_bUnwritten && m_bNewFrame && m_bWorkerAlive) {
            // The frame handed over before has not gone out: it is never
            // replaced unsent (its reply would be taken for this one).
            LogGeneral(2, "Transfer: a frame was handed over before the one before it was written; it was not taken");
            return 0;
        }
        m_transmit.CopyFrom(frame);
        m_bNewFrame = true;
    }
    return Resend();
}

int CTransferEngine::Resend()
{
    Release();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receive.ClearText();
    if (m_transmit.GetLength() == 0) {
        m_bNewFrame = false;
        return 0;
    }
    m_bUnwritten = true;
    m_signals |= kSigSend;
    m_cv.notify_all();
    return 1;
}

bool CTransferEngine::IsDataWaiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_signals & kSigData) != 0;
}

int CTransferEngine::GetDroppedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nDropped;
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
    m_bUnwritten = m_bNewFrame = m_bWritten = m_bHolding = m_bHoldOver = false;
    m_nWrites = m_nAnswers = m_nPendingAtTimeout = 0;
    m_receive.ClearText();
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

std::chrono::steady_clock::time_point CTransferEngine::Deadline() const
{
    if (m_bHolding)
        return m_holdUntil;
    return m_waitFrom + std::chrono::milliseconds(m_nTimeout);
}

void CTransferEngine::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waitFrom = Clock::now();
    for (;;) {
        if (m_bHeld) {
            m_nResult = kEvHeld;
            // The flag and the wake-up are one state under the lock: a release
            // between the check and the wait is not lost.
            m_cv.wait(lock, [this] { return m_bWake; });
            m_bWake = false;
            m_bHeld = false;
            m_waitFrom = Clock::now();
        }
        // While a new frame waits for the replies still owed to the last,
        // its send stays pending.
        const unsigned ignored = m_bHolding ? static_cast<unsigned>(kSigSend) : 0u;
        const bool woke = m_cv.wait_until(lock, Deadline(), [&] { return (m_signals & ~ignored) != 0; });
        if (woke && (m_signals & kSigStop))
            break; // the last pass does nothing: no second write, no repeated report
        int code;
        if (!woke) {
            if (m_bHolding) {
                // The owed replies did not all come: the frame goes out now,
                // and is not held again.
                m_bHolding = false;
                m_bHoldOver = true;
                continue;
            }
            code = kEvTimeout;
            // Bytes that made no whole frame by the deadline never will: they
            // are a damaged reply to the frame written, dropped here so that
            // nothing waits on them.
            m_nPendingAtTimeout = m_receive.GetLength();
            if (m_nPendingAtTimeout > 0) {
                LogGeneral(2, "Transfer: %d byte(s) that made no whole frame dropped at the deadline (a damaged reply)",
                    m_nPendingAtTimeout);
                m_receive.ClearText();
                if (m_bWritten && !m_bUnwritten)
                    ++m_nAnswers;
            }
        } else if (!m_bHolding && (m_signals & kSigSend)) {
            m_signals &= ~kSigSend;
            // A frame sent more than once and answered fewer times than sent
            // may still be answered again: a new frame waits, for at most the
            // last frame's time-out, so that such a reply is not taken for it.
            if (m_bNewFrame && m_bWritten && !m_bHoldOver && m_nWrites >= 2 && m_nAnswers >= 1 &&
                m_nAnswers < m_nWrites) {
                m_bHolding = true;
                m_holdUntil = Clock::now() + std::chrono::milliseconds(m_nFrameTimeout);
                m_signals |= kSigSend;
                continue;
            }
            code = kEvSent;
        } else if (m_signals & kSigData) {
            m_signals &= ~kSigData;
            code = kEvData;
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
        // The next period of silence counts from the end of this report.
        if (code == kEvTimeout)
            m_waitFrom = Clock::now();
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

int CTransferEngine::TakeFrames(std::string* frames)
{
    const std::string bytes(reinterpret_cast<const char*>(m_receive.GetData()),
        static_cast<size_t>(m_receive.GetLength()));
    std::vector<std::string> found;
    std::string rest;
    if (m_nFrameLength > 0 && static_cast<int>(bytes.size()) >= m_nFrameLength)
        found.push_back(bytes);
    else
        found = SplitFrames(bytes, m_chEnd, m_nTrailing, &rest);
    if (found.empty())
        return 0;
    frames->clear();
    for (const std::string& f : found)
        *frames += f;
    m_receive.ClearText();
    if (!rest.empty())
        m_receive.Append(reinterpret_cast<const uint8_t*>(rest.data()), static_cast<int>(rest.size()));
    return static_cast<int>(found.size());
}

void CTransferEngine::DropFrames(int count, const char* why)
{
    m_nDropped += count;
    LogGeneral(2, "Transfer: %d reply frame(s) dropped: %s", count, why);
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
    std::string frames;
    const int count = TakeFrames(&frames);
    if (count == 0)
        return false;
    if (m_bHolding) {
        m_nAnswers += count;
        DropFrames(count, "a further reply to a frame that was already answered");
        if (m_nAnswers >= m_nWrites)
            m_bHolding = false; // nothing more is owed: the waiting frame goes out
        return false;
    }
    if (!m_bWritten || m_bUnwritten) {
        DropFrames(count, "it came before the frame it would answer was written");
        return false;
    }
    m_nAnswers += count;
    m_pendingFrames = frames;
    m_nPendingCount = count;
    return true;
}

void CTransferEngine::DrainBeforeWrite()
{
    CTransport* transport = m_pTransport;
    uint8_t chunk[512];
    std::string waiting;
    // What is in already cannot answer the frame about to go out.
    for (int i = 0; transport && i < 64; ++i) {
        const int n = transport->Read(chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        waiting.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signals &= ~kSigData;
    const std::string bytes =
        std::string(reinterpret_cast<const char*>(m_receive.GetData()), static_cast<size_t>(m_receive.GetLength())) +
        waiting;
    m_receive.ClearText();
    std::string rest;
    const int count = static_cast<int>(SplitFrames(bytes, m_chEnd, m_nTrailing, &rest).size());
    if (count > 0) {
        if (!m_bNewFrame)
            m_nAnswers += count; // late replies to an earlier send of this same frame
        DropFrames(count, "it came before the frame it would answer was written");
    }
    if (!rest.empty())
        LogGeneral(2, "Transfer: %d byte(s) that made no whole frame dropped before a write", static_cast<int>(rest.size()));
}

bool CTransferEngine::WriteFrame()
{
    CTransport* transport = m_pTransport;
    if (!transport)
        return false;
    DrainBeforeWrite();
    CFrameBuffer frame;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        frame.CopyFrom(m_transmit);
        if (m_bNewFrame) {
            m_nWrites = 0;
            m_nAnswers = 0;
            m_bNewFrame = false;
            m_bHoldOver = false;
        }
    }
    const bool written = transport->Write(frame.GetData(), frame.GetLength(), 0) == frame.GetLength();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A short write counts as sent: its time-out runs and reports in its time.
    m_bUnwritten = false;
    m_bWritten = true;
    ++m_nWrites;
    m_waitFrom = Clock::now();
    m_nFrameTimeout = m_nTimeout;
    return written;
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
        if (code == kEvData) {
            frame.Assign(m_pendingFrames.data(), static_cast<int>(m_pendingFrames.size()));
            event.frames = m_nPendingCount;
        }
        if (code == kEvTimeout)
            event.pending = m_nPendingAtTimeout;
    }
    if (!context || !callback)
        return;
    event.frame = code == kEvData ? frame.GetText() : nullptr;
    event.length = code == kEvData ? frame.GetLength() : 0;
    callback(&event, context);
}

} // namespace tessaly
