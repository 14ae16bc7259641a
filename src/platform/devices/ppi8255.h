#pragma once
// The system control port of an AT, at the address of the PC's 8255 port B.
//
//   port  dir  bit  meaning
//   61h   RW   0    timer channel 2 gate
//   61h   RW   1    speaker data enable (channel 2's output reaches the speaker)
//   61h   RW   2-3  parity and I/O channel check disables: stored and read back, no effect
//   61h   R    4    refresh request: toggles on every read (programs time short delays with it)
//   61h   R    5    timer channel 2 output
//   61h   R    6-7  I/O channel check and parity error: never set
//
// Port 60h, the keyboard data port, belongs to the keyboard controller.

#include <cstdint>

#include "platform/clock.h"
#include "platform/ports.h"

namespace basrun::platform {

class IntervalTimer;

constexpr uint16_t SYSTEM_CONTROL_PORT = 0x61;
constexpr uint8_t SYSTEM_CONTROL_TIMER_2_GATE = 0x01;
constexpr uint8_t SYSTEM_CONTROL_SPEAKER_DATA = 0x02;
constexpr uint8_t SYSTEM_CONTROL_REFRESH_TOGGLE = 0x10;
constexpr uint8_t SYSTEM_CONTROL_TIMER_2_OUTPUT = 0x20;

// What the speaker is being driven with, for the sound output.
struct SpeakerState {
    bool gate;          // channel 2 counts
    bool data_enabled;  // its output reaches the speaker
    uint8_t mode;       // channel 2's mode (3 makes a tone)
    Clocks period;      // input clocks per cycle of channel 2's output
    // Tone frequency in thousandths of a hertz, rounded.
    uint64_t frequency_millihertz() const { return (TIMER_INPUT_HZ * 1000 + period / 2) / period; }
};

class SystemControlPort {
public:
    explicit SystemControlPort(IntervalTimer& timer);
    void register_ports(PortBus& bus);

    uint8_t read();
    void write(uint8_t value);
    SpeakerState speaker_state() const;

private:
    static constexpr uint8_t WRITABLE_BITS = 0x0F;

    IntervalTimer& m_timer;
    uint8_t m_written = 0;
    bool m_refresh_toggle = false;
};

}  // namespace basrun::platform
