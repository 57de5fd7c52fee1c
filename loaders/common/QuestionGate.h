#pragma once
// A loader's stop question and its worker. The worker changes the flash in
// short steps; the window shows its question only between two steps, and
// no step begins while the question is open, so what the question says of
// the flash stays true until it is answered.
#include <condition_variable>
#include <functional>
#include <mutex>

class CQuestionGate {
public:
    // Worker, before a step that changes the flash: waits while a question
    // is open; from then on until EndStep no question is shown.
    void BeginStep();
    void EndStep();
    // Worker, where nothing is under way: waits while a question is open.
    void WaitWhileOpen();

    // Window: a question is about to be shown. Returns once no step is under
    // way; serve runs meanwhile (the worker may be waiting for the window's
    // thread). Every Open is followed by one Close, after the answer's flags
    // are set.
    void Open(const std::function<void()>& serve);
    void Close();

    // The worker waits for the answer (for tests).
    bool WorkerWaiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nOpen = 0;
    bool m_bInStep = false;
    bool m_bWaiting = false;
};
