#pragma once
// The setup registers of the simulated instrument. A write "Wrr=fields"
// sets register rr, the read "Rrr" answers its fields and "R5F" answers
// every register as "Wrr=fields;" items, so what the program sends comes
// back on its next read.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane::sim {

class SimSetup {
public:
    // image: "Wrr=fields" items separated by ";".
    explicit SimSetup(const std::string& image);

    // The whole setup: one "Wrr=fields;" item per register, in the order
    // the registers were first set.
    std::string Image() const;
    // The whole setup as the fixed-position record of the KDX 500 and
    // KDX 530 from release 3.00: each register's fields at their place, a
    // register the setup lacks, or whose fields do not fill their place
    // exactly, as "X"s (the program drops those).
    std::string FixedRecord() const;
    // The fields of register rr (two hexadecimal digits); nothing when the
    // instrument has no such register.
    std::optional<std::string> Read(const std::string& reg) const;
    // Stores a write to one of the instrument's registers (those of the
    // image it started with, and the RAM recording registers 94, 95 and 97,
    // 95 once per recording kind); false for any other command, and for
    // acknowledgements and actions such as "W86=00", which set nothing.
    bool Write(const std::string& command);
    // Sets register rr to fields, adding it when the setup has none yet.
    void Set(const std::string& reg, const std::string& fields);

private:
    bool Store(const std::string& command, bool add);

    std::vector<std::pair<std::string, std::string>> m_registers;
};

// True for the two hexadecimal digits of a register number.
bool IsRegisterNumber(const std::string& text);

} // namespace korvane::sim
