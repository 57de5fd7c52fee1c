#pragma once
// The simulated debug-cable targets as the flash client's port: one target
// per parallel port (LPT1, LPT2), absent when null. A test thread may look
// at them while the worker clocks words through: the targets lock
// themselves, and what the port keeps is atomic or locked.
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "BdmTarget.h"
#include "loaders/vardok/PortIo.h"
#include "loaders/vardok/PpdevPortIo.h"

class VardokSimPort : public PortIo {
public:
    VardokSimPort(sim::BdmTarget* lpt1, sim::BdmTarget* lpt2 = nullptr) : m_targets{lpt1, lpt2} {}

    BOOL SelectPort(int lpt) override
    {
        sim::BdmTarget* t = (lpt == 1 || lpt == 2) ? m_targets[lpt - 1] : nullptr;
        if (t && !t->Present())
            t = nullptr;
        m_current = t;
        return t != nullptr;
    }
    BYTE ReadData() override
    {
        sim::BdmTarget* t = m_current;
        return t ? t->ReadData() : 0xFF;
    }
    void WriteData(BYTE v) override
    {
        if (sim::BdmTarget* t = m_current)
            t->WriteData(v);
    }
    BYTE ReadStatus() override
    {
        sim::BdmTarget* t = m_current;
        return t ? t->ReadStatus() : 0xFF;
    }
    BYTE ReadControl() override
    {
        sim::BdmTarget* t = m_current;
        return t ? t->ReadControl() : 0xFF;
    }
    void WriteControl(BYTE v) override
    {
        if (sim::BdmTarget* t = m_current)
            t->WriteControl(v);
    }

private:
    sim::BdmTarget* const m_targets[2];
    std::atomic<sim::BdmTarget*> m_current{nullptr};
};

// The system side of the ppdev port: records every ioctl and serves the
// registers from the simulated targets, the second one (when given) behind
// the device whose name ends in "parport1". From failAfter register
// accesses on, every access fails with EIO as a port that went away does;
// failOnly makes one kind of access fail. What it records is read through
// Calls() and Opened(), under its lock.
class RecordingPpdev : public PpdevSys {
public:
    struct Call {
        unsigned long request;
        int value;
    };
    explicit RecordingPpdev(sim::BdmTarget* target, sim::BdmTarget* lpt2 = nullptr) : m_target(target), m_lpt2(lpt2) {}
    int Open(const char* path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened.push_back(path);
        if (failOpen)
            return -1;
        const std::string p(path);
        return m_lpt2 && p.size() >= 8 && p.compare(p.size() - 8, 8, "parport1") == 0 ? 43 : 42;
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        sim::BdmTarget* t = fd == 43 ? m_lpt2 : m_target;
        auto* v = static_cast<unsigned char*>(arg);
        const bool reg = request == PPRSTATUS || request == PPRCONTROL || request == PPWCONTROL ||
            request == PPRDATA || request == PPWDATA;
        if (reg && ((failAfter >= 0 && accesses >= failAfter) || request == failOnly)) {
            if (v && (request == PPRSTATUS || request == PPRCONTROL || request == PPRDATA))
                *v = 0xFF;
            errno = failErrno;
            return -1;
        }
        if (reg)
            ++accesses;
        switch (request) {
        case PPRSTATUS:
            *v = t->ReadStatus();
            break;
        case PPRCONTROL:
            *v = t->ReadControl();
            break;
        case PPWCONTROL:
            t->WriteControl(*v);
            break;
        case PPRDATA:
            *v = t->ReadData();
            break;
        case PPWDATA:
            t->WriteData(*v);
            break;
        default:
            break;
        }
        if (record)
            m_calls.push_back({request, v ? *v : -1});
        return 0;
    }
    void Close(int) override {}
    bool Exists(const char*) override { return !deviceGone; }

    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    std::vector<std::string> Opened() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_opened;
    }

    std::atomic<bool> failOpen{false};
    std::atomic<bool> record{true};
    std::atomic<long> failAfter{-1};
    std::atomic<unsigned long> failOnly{0}; // this one register access fails, every time
    std::atomic<long> accesses{0};
    std::atomic<int> failErrno{EIO};     // what a failing access reports
    std::atomic<bool> deviceGone{false}; // the device node went away

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<std::string> m_opened;
    sim::BdmTarget* m_target;
    sim::BdmTarget* m_lpt2;
};
