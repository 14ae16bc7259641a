// Random bytes executed as bytecode never hurt the host: every run ends in a CpuFault, the end
// of its budget, or a halt. Seeds are fixed, so a failure reproduces; run under the sanitizers
// this also shows the interpreter reads and writes nothing outside emulated memory.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/native.h"
#include "platform/cpu/opcodes.h"
#include "platform/cpu/traps.h"
#include "platform/memory.h"

namespace basrun::platform {
namespace {

constexpr uint16_t CODE = 0x1000;
constexpr uint16_t DATA = 0x2000;
constexpr uint64_t BUDGET = 20000;
constexpr int SEEDS = 300;

// A device whose line goes up now and then, so hardware interrupts land at random points.
class NoisyInterruptSource : public InterruptSource {
public:
    explicit NoisyInterruptSource(std::mt19937& random) : m_random(random) {}
    bool interrupt_pending() const override { return m_pending; }
    uint8_t acknowledge_interrupt() override {
        m_pending = false;
        return uint8_t(m_random());
    }
    void tick(Cpu& cpu) {
        if (m_random() % 64 == 0) {
            m_pending = true;
            cpu.notify_interrupt_pending();
        }
    }

private:
    std::mt19937& m_random;
    bool m_pending = false;
};

enum class Ending { Budget, Halt, Fault };

// Fully random bytes mostly fault within a few instructions; bytes drawn from the defined
// opcodes only run far deeper, into the stack, memory, FPU and control-flow paths.
enum class Bytes { Any, DefinedOpcodes };

struct Outcome {
    Ending ending;
    uint64_t instructions;
};

Outcome run_random_program(uint32_t seed, Bytes bytes) {
    std::mt19937 random(seed);
    Memory memory;
    NativeTable natives;
    Cpu cpu(memory, natives);
    NoisyInterruptSource source(random);
    cpu.set_interrupt_source(&source);
    // A few handlers that do what real ones do: change registers, stack and flow.
    natives.add("touch registers", [](Cpu& c) { c.regs().ax() ^= c.regs().bx(); });
    natives.add("return far", [](Cpu& c) {
        c.regs().ip = c.pop16();
        c.regs().cs() = c.pop16();
    });

    // Random code, and every interrupt vector pointing somewhere into it.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint32_t value = random();
        const auto byte = bytes == Bytes::Any ? uint8_t(value) : uint8_t(value % OPCODE_COUNT);
        memory.write8(CODE, uint16_t(i), byte);
    }
    for (int v = 0; v < 256; ++v) memory.write_far(0, uint16_t(v * 4), {CODE, uint16_t(random())});
    Registers& r = cpu.regs();
    r.cs() = CODE;
    r.ip = uint16_t(random());
    r.ss() = r.ds() = r.es() = DATA;
    r.sp() = r.bp() = uint16_t(random());
    r.flags = uint16_t(flag::FIXED_ONES | (random() & 0x0FD5));

    uint64_t executed = 0;
    try {
        while (executed < BUDGET) {
            const uint64_t ran = cpu.run(std::min<uint64_t>(97, BUDGET - executed));
            EXPECT_LE(ran, 97u);  // no nested runs here, so the budget bounds the count
            executed += ran;
            if (cpu.halted()) return {Ending::Halt, cpu.instructions_executed()};
            source.tick(cpu);
        }
    } catch (const CpuFault&) {
        return {Ending::Fault, cpu.instructions_executed()};
    }
    return {Ending::Budget, cpu.instructions_executed()};
}

TEST(CpuRobustness, RandomBytesEndInAFaultABudgetOrAHalt) {
    for (const Bytes bytes : {Bytes::Any, Bytes::DefinedOpcodes}) {
        int endings[3] = {};
        uint64_t instructions = 0;
        for (uint32_t seed = 1; seed <= SEEDS; ++seed) {
            try {
                const Outcome outcome = run_random_program(seed, bytes);
                ++endings[int(outcome.ending)];
                instructions += outcome.instructions;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "seed " << seed << ": " << e.what();
            } catch (...) {
                ADD_FAILURE() << "seed " << seed << ": unexpected exception";
            }
        }
        // The mix shows the programs really ran: not every one faulted at once.
        EXPECT_GT(endings[int(Ending::Fault)], 0);
        EXPECT_GT(endings[int(Ending::Budget)] + endings[int(Ending::Halt)], 0);
        EXPECT_GT(instructions, uint64_t(SEEDS) * 5);
        const std::string name = bytes == Bytes::Any ? "any_bytes" : "defined_opcodes";
        ::testing::Test::RecordProperty(name + "_faults", endings[int(Ending::Fault)]);
        ::testing::Test::RecordProperty(name + "_instructions", std::to_string(instructions));
    }
}

}  // namespace
}  // namespace basrun::platform
