#pragma once
// A Modbus read on a serial line waits for the line to settle: 200 ms, a
// look at what came, 200 ms more, and on while it still grows. The simulator
// on a pseudo-terminal writes each answer whole, in one write: once what came
// has stood still for a moment, the rest of such a wait shows nothing more.
// While one of these lives, a wait of the link on the user-interface thread
// ends as soon as bytes at the program's port have stood still for quietMs;
// with nothing come it runs its full length, so a simulator slow to answer,
// or one that stays silent, is waited for exactly as long as ever. The link
// still counts every wait at its full length, so its time-outs and ticks go
// as they would.
//
// Only for simulators that answer in one piece: a line whose answers come in
// timed parts (a repeat, an echo after a delay) keeps the real waits.
namespace korvane::test {

class QuickSettle {
public:
    explicit QuickSettle(int quietMs = 30);
    ~QuickSettle();
    QuickSettle(const QuickSettle&) = delete;
    QuickSettle& operator=(const QuickSettle&) = delete;

    // How many waits ended early so far.
    static long long Shortened();

private:
    static void Sleep(int milliseconds);
    void (*m_saved)(int) = nullptr;
};

} // namespace korvane::test
