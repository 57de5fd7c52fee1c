#include "loaders/common/QuestionGate.h"

#include <chrono>

void CQuestionGate::BeginStep()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nOpen > 0) {
        m_bWaiting = true;
        m_cv.wait(lock, [this] { return m_nOpen == 0; });
        m_bWaiting = false;
    }
    m_bInStep = true;
}

void CQuestionGate::EndStep()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bInStep = false;
    }
    m_cv.notify_all();
}

void CQuestionGate::WaitWhileOpen()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nOpen == 0)
        return;
    m_bWaiting = true;
    m_cv.wait(lock, [this] { return m_nOpen == 0; });
    m_bWaiting = false;
}

void CQuestionGate::Open(const std::function<void()>& serve)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_nOpen;
    // A step is short (one word, one command); the worker needs no answer
    // of this thread to finish it, but it is served all the same.
    while (m_bInStep) {
        if (serve) {
            lock.unlock();
            serve();
            lock.lock();
        }
        m_cv.wait_for(lock, std::chrono::milliseconds(1), [this] { return !m_bInStep; });
    }
}

void CQuestionGate::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nOpen > 0)
            --m_nOpen;
    }
    m_cv.notify_all();
}

bool CQuestionGate::WorkerWaiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bWaiting;
}
