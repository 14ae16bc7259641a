// How virtual time passes while a whole machine runs compute: by instructions when
// deterministic, by the host clock at full speed, by instructions held to the host clock at a
// chosen speed. The host clock and sleep are injected.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/machine.h"

using namespace basrun::platform;

namespace {

constexpr uint64_t MS = 1'000'000;
constexpr uint16_t CODE = 0x2000;
constexpr FarAddress TICKS = {0x0040, 0x006C};
constexpr Clocks CLOCKS_PER_TICK = 0x10000;

// A host clock that moves `step_ns` at every read, and by whatever is slept.
struct FakeHost {
    uint64_t now_ns = 1'000 * MS;
    uint64_t step_ns = 0;
    uint64_t slept_ns = 0;
    int sleeps = 0;
};

struct PacedMachine {
    FakeHost host;
    Machine machine;

    static MachineConfig config(ClockMode mode, uint64_t cpu_speed, FakeHost& host) {
        MachineConfig c;
        c.clock_mode = mode;
        c.cpu_speed = cpu_speed;
        c.host_clock = [&host] { return host.now_ns += host.step_ns; };
        c.host_sleep = [&host](uint64_t ns) {
            host.now_ns += ns;
            host.slept_ns += ns;
            ++host.sleeps;
        };
        return c;
    }

    PacedMachine(ClockMode mode, uint64_t cpu_speed, uint64_t step_ns = 0)
        : host{.step_ns = step_ns}, machine(config(mode, cpu_speed, host)) {
        // A busy loop with interrupts enabled, so the BIOS counts its timer ticks meanwhile.
        Assembler a({CODE, 0});
        a.sti();
        Label top = a.new_label();
        a.bind(top);
        a.jmp(top);
        a.load_into(machine.memory());
        Registers& r = machine.cpu().regs();
        r.cs() = CODE;
        r.ip = 0;
        r.ss() = r.ds() = 0x3000;
        r.sp() = 0xFFFE;
    }

    uint32_t ticks() { return machine.memory().read32(TICKS.segment, TICKS.offset); }
    RunOutcome run(uint64_t instructions) { return machine.run(instructions); }
};

TEST(MachinePace, DeterministicTimeComesFromInstructionsAlone) {
    PacedMachine m(ClockMode::Deterministic, 0, 10 * MS);
    const Clocks start = m.machine.scheduler().now();
    EXPECT_EQ(m.run(8 * CLOCKS_PER_TICK * 10).reason, StopReason::InstructionLimit);
    EXPECT_EQ(m.machine.scheduler().now() - start, CLOCKS_PER_TICK * 10);
    EXPECT_NEAR(m.ticks(), 10, 1) << "the timer's phase is the BIOS's";
    EXPECT_EQ(m.host.sleeps, 0);
}

// The host clock stands still: the busy loop runs as far as it likes without a sleep, and no
// virtual time passes for it.
TEST(MachinePace, AtFullSpeedComputeIsNeverThrottled) {
    PacedMachine m(ClockMode::RealTime, 0);
    const Clocks start = m.machine.scheduler().now();
    EXPECT_EQ(m.run(5'000'000).reason, StopReason::InstructionLimit);
    EXPECT_EQ(m.host.sleeps, 0);
    EXPECT_EQ(m.machine.scheduler().now(), start);
    EXPECT_EQ(m.ticks(), 0u);
}

// Every host clock read moves the host on by a millisecond: the clock, and the BIOS time of
// day with it, follows the host whatever the number of instructions.
TEST(MachinePace, AtFullSpeedTheTimeOfDayFollowsTheHostClock) {
    PacedMachine m(ClockMode::RealTime, 0, MS);
    const uint64_t host_start = m.host.now_ns;
    const Clocks start = m.machine.scheduler().now();
    EXPECT_EQ(m.run(3'000'000).reason, StopReason::InstructionLimit);
    const Clocks host_elapsed = clocks_from_ns(m.host.now_ns - host_start);
    const Clocks elapsed = m.machine.scheduler().now() - start;
    EXPECT_LE(elapsed, host_elapsed);
    EXPECT_GE(elapsed + clocks_from_ms(2), host_elapsed) << "behind the host by at most a clock read or two";
    EXPECT_GT(m.ticks(), 0u);
    EXPECT_NEAR(double(m.ticks()), double(elapsed) / double(CLOCKS_PER_TICK), 1.0);
    EXPECT_EQ(m.host.sleeps, 0);
}

// Held to a speed, the same loop costs host time: at 1,193,182 instructions per second,
// 1,193,182 instructions take a second, slept where the host is ahead.
TEST(MachinePace, ACpuSpeedHoldsComputeToTheHostClock) {
    PacedMachine m(ClockMode::RealTime, TIMER_INPUT_HZ);
    const Clocks start = m.machine.scheduler().now();
    EXPECT_EQ(m.run(TIMER_INPUT_HZ).reason, StopReason::InstructionLimit);
    EXPECT_EQ(m.machine.scheduler().now() - start, TIMER_INPUT_HZ);
    EXPECT_GE(m.host.slept_ns, 990 * MS);
    EXPECT_LE(m.host.slept_ns, 1'000 * MS);
    EXPECT_NEAR(double(m.ticks()), double(TIMER_INPUT_HZ) / double(CLOCKS_PER_TICK), 1.0);
}

TEST(MachinePace, PresetsAreOrderedPeriodSpeeds) {
    ASSERT_EQ(std::size(CPU_SPEED_PRESETS), 3u);
    EXPECT_LT(CPU_SPEED_PRESETS[0].instructions_per_second, CPU_SPEED_PRESETS[1].instructions_per_second);
    EXPECT_LT(CPU_SPEED_PRESETS[1].instructions_per_second, CPU_SPEED_PRESETS[2].instructions_per_second);
}

}  // namespace
