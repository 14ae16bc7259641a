#pragma once
// The 8253 programmable interval timer, clocked at 1,193,182 Hz.
//
//   port  dir  meaning
//   40h   RW   channel 0 count: the system timer, output wired to IRQ 0
//   41h   RW   channel 1 count: memory refresh
//   42h   RW   channel 2 count: the speaker tone; gate and output through port 61h
//   43h   W    control word
//
//   control word  bits 7-6 channel (11 is not a command on an 8253)
//                 bits 5-4 00 latch the count, 01 low byte, 10 high byte, 11 low then high
//                 bits 3-1 mode 0-5 (6 and 7 are 2 and 3), bit 0 BCD counting
//   mode 0  interrupt on terminal count   output low, high at terminal count
//   mode 1  retriggerable one-shot        gate edge starts; output low until terminal count
//   mode 2  rate generator                output low for one clock every count clocks
//   mode 3  square wave                   output high for the first half of every count clocks
//   mode 4  software triggered strobe     output low for one clock at terminal count
//   mode 5  hardware triggered strobe     as 4, started by a gate edge
//   A count of 0 means 65536 (10000 in BCD). In modes 2 and 3 a count written without a new
//   control word takes effect at the end of the current period.
//
// The counters are not stepped: each channel remembers when it started counting from what, and
// its count and output are computed from the clock when read. Channel 0 schedules an event at
// each rising edge of its output, which pulses IRQ 0. A machine starts as the BIOS leaves the
// timer after POST: channel 0 mode 3 count 65536 (18.2065 Hz), channel 1 mode 2 count 18,
// channel 2 mode 3 count 65536 with its gate low.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/ports.h"

namespace basrun::platform {

class InterruptController;

enum class SignalLevel : uint8_t { Low, High };

constexpr uint16_t PIT_CHANNEL_0_PORT = 0x40;
constexpr uint16_t PIT_CONTROL_PORT = 0x43;
constexpr int PIT_CHANNEL_COUNT = 3;
constexpr int PIT_SYSTEM_TIMER = 0;
constexpr int PIT_REFRESH = 1;
constexpr int PIT_SPEAKER = 2;
constexpr int PIT_SYSTEM_TIMER_IRQ = 0;

struct TimerChannelSettings {
    uint8_t mode;
    uint32_t reload;  // in input clocks per count cycle, 1-65536
    bool bcd;
    bool counting;
};

class IntervalTimer {
public:
    IntervalTimer(Scheduler& scheduler, InterruptController& pic);
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    void register_ports(PortBus& bus);
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);

    // Channels 0 and 1 have their gates tied high; port 61h drives channel 2's.
    void set_gate(int channel, SignalLevel level);
    SignalLevel output(int channel) const;
    TimerChannelSettings settings(int channel) const;
    // The counting element now, as a latch command would capture it (before BCD encoding).
    uint32_t count(int channel) const;

private:
    enum class Access : uint8_t { Latch, LowByte, HighByte, LowThenHigh };
    enum class Phase : uint8_t { WaitingForCount, WaitingForTrigger, Counting, Paused };

    struct Channel {
        uint8_t mode = 0;
        Access access = Access::LowThenHigh;
        bool bcd = false;
        uint32_t reload = 0x10000;
        SignalLevel gate = SignalLevel::High;
        Phase phase = Phase::WaitingForCount;

        // Counting: one-shot modes count down from start_value; periodic modes repeat
        // `period`, switching to next_period at next_period_start if a count is pending.
        Clocks start = 0;
        uint32_t start_value = 0;
        uint32_t period = 0x10000;
        std::optional<uint32_t> next_period;
        Clocks next_period_start = 0;
        bool terminal_reached = false;  // one-shot modes: the output already went through
        uint32_t paused_value = 0;      // the count while not counting

        uint8_t pending_low_byte = 0;
        bool expect_high_byte = false;
        std::optional<uint16_t> latched;
        bool read_high_byte = false;
    };
    struct Snapshot {
        uint32_t count;
        SignalLevel output;
    };

    static bool is_periodic(uint8_t mode) { return mode == 2 || mode == 3; }
    static bool is_gate_triggered(uint8_t mode) { return mode == 1 || mode == 5; }
    static uint32_t modulus(const Channel& channel) { return channel.bcd ? 10000 : 0x10000; }

    void settle(Channel& channel) const;
    Snapshot snapshot(const Channel& channel) const;
    Snapshot counting_snapshot(const Channel& channel, Clocks elapsed) const;
    Clocks next_rising_edge(const Channel& channel) const;
    uint16_t port_value(const Channel& channel) const;

    void write_control(uint8_t value);
    void write_count(int index, uint8_t value);
    void load_count(int index, uint32_t written);
    uint8_t read_count(int index);
    void start_counting(Channel& channel, uint32_t value);
    void pause(Channel& channel);
    void changed(int index);
    void system_timer_edge();

    Scheduler& m_scheduler;
    InterruptController& m_pic;
    std::array<Channel, PIT_CHANNEL_COUNT> m_channels;
    std::optional<Scheduler::EventId> m_irq_event;
};

}  // namespace basrun::platform
