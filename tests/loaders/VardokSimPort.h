#pragma once
// The simulated debug-cable targets as the flash client's port: one target
// per parallel port (LPT1, LPT2), absent when null.
#include "BdmTarget.h"
#include "loaders/vardok/PortIo.h"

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
