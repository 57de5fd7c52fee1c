#pragma once
// Carries the frames of an upgrade between the main dialog and one
// transport: a worker thread writes each frame, gathers the answer until the
// end-of-frame rule holds and reports the answer, or the lapse of the reply
// time-out, to a callback that runs on the worker.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "loaders/tessaly/FrameBuffer.h"
#include "loaders/tessaly/Transport.h"

namespace tessaly {

struct TransferEvent {
    int code;
    int data;
    const char* frame; // the received frame for code 1, else null
    int length;        // bytes of frame: a check byte may be 0
};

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
    bool IsFrameComplete() const;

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
};

} // namespace tessaly
