#pragma once
// The simulated debug-cable targets as the flash client's port: one target
// per parallel port (LPT1, LPT2), absent when null.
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
        m_current = (lpt == 1 || lpt == 2) ? m_targets[lpt - 1] : nullptr;
        if (m_current && !m_current->Present())
            m_current = nullptr;
        return m_current != nullptr;
    }
    BYTE ReadData() override { return m_current ? m_current->ReadData() : 0xFF; }
    void WriteData(BYTE v) override
    {
        if (m_current)
            m_current->WriteData(v);
    }
    BYTE ReadStatus() override { return m_current ? m_current->ReadStatus() : 0xFF; }
    BYTE ReadControl() override { return m_current ? m_current->ReadControl() : 0xFF; }
    void WriteControl(BYTE v) override
    {
        if (m_current)
            m_current->WriteControl(v);
    }

private:
    sim::BdmTarget* m_targets[2];
    sim::BdmTarget* m_current = nullptr;
};

// The system side of the ppdev port: records every ioctl and serves the
// registers from the simulated targets, the second one (when given) behind
// the device whose name ends in "parport1". From failAfter register
// accesses on, every access fails with EIO as a port that went away does;
// failOnly makes one kind of access fail.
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
        opened.push_back(path);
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
            errno = EIO;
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
            calls.push_back({request, v ? *v : -1});
        return 0;
    }
    void Close(int) override {}

    std::vector<Call> calls;
    std::vector<std::string> opened;
    bool failOpen = false;
    bool record = true;
    std::atomic<long> failAfter{-1};
    unsigned long failOnly = 0; // this one register access fails, every time
    std::atomic<long> accesses{0};

private:
    std::mutex m_mutex;
    sim::BdmTarget* m_target;
    sim::BdmTarget* m_lpt2;
};
