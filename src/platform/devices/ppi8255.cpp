/*
 * Links port 61h to timer channel 2: a write stores the low four bits and drives the channel's
 * gate, and a read merges the stored bits with the channel's live output and a bit that flips each
 * time.
 */
#include "platform/devices/ppi8255.h"

#include "platform/devices/pit8253.h"

namespace basrun::platform {

SystemControlPort::SystemControlPort(IntervalTimer& timer) : m_timer(timer) {
    // Matches m_written, which starts with the gate bit clear.
    m_timer.set_gate(PIT_SPEAKER, SignalLevel::Low);
}

void SystemControlPort::register_ports(PortBus& bus) {
    bus.map_read8(SYSTEM_CONTROL_PORT, [this](uint16_t) { return read(); });
    bus.map_write8(SYSTEM_CONTROL_PORT, [this](uint16_t, uint8_t value) { write(value); });
}

uint8_t SystemControlPort::read() {
    m_refresh_toggle = !m_refresh_toggle;
    uint8_t value = m_written;
    if (m_refresh_toggle) value |= SYSTEM_CONTROL_REFRESH_TOGGLE;
    if (m_timer.output(PIT_SPEAKER) == SignalLevel::High) value |= SYSTEM_CONTROL_TIMER_2_OUTPUT;
    return value;
}

void SystemControlPort::write(uint8_t value) {
    m_written = value & WRITABLE_BITS;
    const bool gate = (value & SYSTEM_CONTROL_TIMER_2_GATE) != 0;
    // Rewriting the same gate bit does not restart the tone, because set_gate ignores an unchanged
    // level.
    m_timer.set_gate(PIT_SPEAKER, gate ? SignalLevel::High : SignalLevel::Low);
}

SpeakerState SystemControlPort::speaker_state() const {
    const TimerChannelSettings channel = m_timer.settings(PIT_SPEAKER);
    return {(m_written & SYSTEM_CONTROL_TIMER_2_GATE) != 0, (m_written & SYSTEM_CONTROL_SPEAKER_DATA) != 0,
            channel.mode, channel.reload};
}

}  // namespace basrun::platform
