#pragma once
// A loader's stop question and its worker. The worker changes the flash in
// steps; no step begins while the question is open, so what the question
// says of the flash stays true until it is answered. A short step is waited
// for: the question is shown only between two steps. A step that waits
// seconds for an answer (a block sent to the target) is not: it tells
// beforehand what the flash may hold whatever it brings, and a question
// asked meanwhile says that.
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/CString.h"

class CQuestionGate {
public:
    // Worker, before a short step that changes the flash: waits while a
    // question is open; from then on until EndStep no question is shown.
    void BeginStep();
    // Worker, before a long step: waits while a question is open; until
    // EndStep a question is shown at once and says told (not empty).
    void BeginToldStep(const CString& told);
    void EndStep();
    // Worker, where nothing is under way: waits while a question is open.
    void WaitWhileOpen();

    // Window: a question is about to be shown. Returns once no short step is
    // under way; serve runs meanwhile (the worker may be waiting for the
    // window's thread). Returns what a long step under way told, empty when
    // none is under way (nothing changes then until Close). Every Open is
    // followed by one Close, after the answer's flags are set.
    CString Open(const std::function<void()>& serve);
    void Close();

    // The worker waits for the answer (for tests).
    bool WorkerWaiting() const;

private:
    void WaitForAnswer(std::unique_lock<std::mutex>& lock);

    enum class Step { None, Short, Told };
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nOpen = 0;
    Step m_step = Step::None;
    CString m_told;
    bool m_bWaiting = false;
};
