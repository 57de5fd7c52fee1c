/*
 * Makes a worker thread and the thread that asks a question take turns. The worker brackets its
 * work with a begin call and EndStep, the asker brackets a question with Open and Close. One mutex
 * guards the step and the count of open questions, and both closing calls signal the condition
 * variable the two sides wait on.
 */
#include "loaders/common/QuestionGate.h"

#include <chrono>

void CQuestionGate::WaitForAnswer(std::unique_lock<std::mutex>& lock)
{
    if (m_nOpen == 0)
        return;
    m_bWaiting = true;
    m_cv.wait(lock, [this] { return m_nOpen == 0; });
    m_bWaiting = false;
}

void CQuestionGate::BeginStep()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForAnswer(lock);
    // Set under the same lock that saw no open question, so Open cannot slip in between.
    m_step = Step::Short;
}

void CQuestionGate::BeginToldStep(const CString& told)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForAnswer(lock);
    m_step = Step::Told;
    m_told = told;
}

void CQuestionGate::EndStep()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_step = Step::None;
        m_told.Empty();
    }
    m_cv.notify_all();
}

void CQuestionGate::WaitWhileOpen()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitForAnswer(lock);
}

CString CQuestionGate::Open(const std::function<void()>& serve)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counted before the wait below, so the worker cannot begin another step once the current one
    // ends.
    ++m_nOpen;
    // A short step (one word, one command byte) needs no answer of this
    // thread to finish, but the window is served all the same.
    while (m_step == Step::Short) {
        if (serve) {
            // EndStep needs the mutex, so holding it while serving would keep the step from
            // ending.
            lock.unlock();
            serve();
            lock.lock();
        }
        m_cv.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_step != Step::Short; });
    }
    return m_step == Step::Told ? m_told : CString();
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
