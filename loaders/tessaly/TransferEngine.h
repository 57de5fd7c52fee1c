#pragma once
// Carries the frames of an upgrade between the main dialog and one
// transport: a worker thread writes each frame, gathers the answer until the
// end-of-frame rule holds and reports the answer, or the lapse of the reply
// time-out, to a callback that runs on the worker.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loaders/tessaly/FrameBuffer.h"
#include "loaders/tessaly/Transport.h"

namespace tessaly {

struct TransferEvent {
    int code;
    int data;
    const char* frame; // the received frame for code 1, else null
    int length;        // bytes of frame: a check byte may be 0
    int frames;        // code 1: whole frames in frame (joined ones arrive together)
    int pending;       // code 128: bytes received since the write that made no whole frame
};

// Splits received bytes into whole frames by an end-of-frame rule: each frame
// ends trailing bytes after its end byte. *rest (may be null) gets the bytes
// after the last whole frame.
std::vector<std::string> SplitFrames(const std::string& bytes, char endByte, int trailing, std::string* rest = nullptr);

using TransferCallback = int (*)(const TransferEvent* event, void* context);

class CTransferEngine {
public:
    CTransferEngine() = default;
    virtual ~CTransferEngine();
    CTransferEngine(const CTransferEngine&) = delete;
    CTransferEngine& operator=(const CTransferEngine&) = delete;

    int Open(const ConnectionParams* params);
    int Reopen(const ConnectionParams* params);
    void Close();
    void SetFrameEnd(char endByte, int trailing);
    void SetFrameLength(int length);
    void SetCallback(void* context, TransferCallback callback);
    void SetTimeout(uint32_t ms);
    int Send(const CFrameBuffer& frame);
    int Resend();
    int Stop();

    // Frames dropped because they answered no written frame (for the tests).
    int GetDroppedFrames() const;
    // For the tests: the transport said bytes came that the worker has not read yet.
    bool IsDataWaiting() const;
    // For the tests: whether a worker runs its loop.
    bool IsWorkerRunning() const;
    CTransport* GetTransport() const { return m_pTransport; }
    // Why the transport could not be opened, naming its device.
    std::string GetFailureText() const;
    // The port and device of the open link, and whether that device went away.
    std::string GetLinkLabel() const { return m_pTransport ? m_pTransport->GetLinkLabel() : std::string(); }
    bool IsLinkGone() const { return m_pTransport && m_pTransport->IsGone(); }

protected:
    virtual bool OnEvent(int& code);
    virtual void Notify(int code);

private:
    enum Signal : unsigned {
        kSigStop = 1u << 0,
        kSigData = 1u << 1,
        kSigSend = 1u << 2,
        kSigOutputEmpty = 1u << 3,
        kSigOpened = 1u << 4,
        kSigClosed = 1u << 5,
    };

    static int TransportEventThunk(int data, int code, void* context);
    void OnTransportEvent(int data, int code);
    int StartWorker();
    void StopWorker();
    void WorkerLoop();
    void Release();
    bool ReadChunk();
    bool WriteFrame();
    int TakeFrames(std::string* frames);
    void DrainBeforeWrite();
    void DropFrames(int count, const char* why);
    std::chrono::steady_clock::time_point Deadline() const;

    void* m_pContext = nullptr;
    TransferCallback m_pCallback = nullptr;
    CFrameBuffer m_receive;
    CFrameBuffer m_transmit;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_signals = 0;
    bool m_bWake = false;
    bool m_bHeld = false;
    bool m_bWorkerAlive = false;
    int m_nEventData = 0;

    CTransport* m_pTransport = nullptr;
    std::thread m_worker;
    char m_chEnd = 0x03;
    int m_nTrailing = 1;
    int m_nFrameLength = 0;
    uint32_t m_nTimeout = 1500;
    int m_nResult = 0;

    // A reply belongs to the frame written last: what arrives before that
    // write answers an earlier frame and is dropped. The wait for a reply is
    // counted from the write (or from the last time-out report), not from
    // the last byte received.
    using Clock = std::chrono::steady_clock;
    bool m_bUnwritten = false; // a frame handed to Send or Resend is not yet written
    bool m_bNewFrame = false;  // ... and it is another frame, not a resend
    bool m_bWritten = false;   // the transmit frame went out at least once
    Clock::time_point m_waitFrom {};
    uint32_t m_nFrameTimeout = 0; // the time-out in force when the frame went out
    int m_nWrites = 0;            // writes of the current frame
    int m_nAnswers = 0;           // whole frames received since its first write
    bool m_bHolding = false;      // a new frame waits for the owed replies of the last
    bool m_bHoldOver = false;     // ... and waited its time: it goes out unheld
    int m_nPendingAtTimeout = 0;  // bytes that made no frame, dropped at the last deadline
    Clock::time_point m_holdUntil {};
    int m_nDropped = 0;
    std::string m_pendingFrames; // whole frames read with the chunk now reported
    int m_nPendingCount = 0;
};

} // namespace tessaly
