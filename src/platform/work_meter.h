#pragma once
// Bulk work that native code does for the program (bytes moved, compared, scanned or filled),
// counted against the instruction budget, so that an instruction limit bounds host time
// however much each instruction asks for.

#include <cstdint>

namespace basrun::platform {

class Cpu;

// The rate: one instruction for this many bytes, about what a string instruction of the
// period does in one.
constexpr uint32_t BYTES_PER_INSTRUCTION = 16;

class WorkMeter {
public:
    explicit WorkMeter(Cpu& cpu) : m_cpu(cpu) {}

    void charge_bytes(uint64_t bytes) {
        m_bytes += bytes;
        if (m_bytes >= SETTLE_BYTES) settle();
    }

private:
    // Each charge makes the run loop stop and look up, which costs more than moving a few
    // kilobytes: charges gather until they come to a segment's worth, so that the budget is
    // never more than 4096 instructions behind.
    static constexpr uint64_t SETTLE_BYTES = 0x10000;
    void settle();

    Cpu& m_cpu;
    uint64_t m_bytes = 0;
};

}  // namespace basrun::platform
