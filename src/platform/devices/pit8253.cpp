/*
 * Emulates the counters without stepping them: port writes and gate changes record a start time, a
 * count and a phase, and count and output are worked out from the scheduler's clock on demand.
 * Code that alters a programmed channel first settles it, so that a count whose turn has come is
 * in force, while const readers settle a copy. Changes to counting end in changed(), which
 * replaces the one pending event for channel 0. When that event fires, it pulses the interrupt
 * line and schedules the next edge.
 */
#include "platform/devices/pit8253.h"

#include <cassert>

#include "platform/devices/bcd.h"
#include "platform/devices/pic8259.h"

namespace basrun::platform {

namespace {

constexpr uint8_t CONTROL_CHANNEL_SHIFT = 6;
constexpr uint8_t CONTROL_ACCESS_SHIFT = 4;
constexpr uint8_t CONTROL_MODE_SHIFT = 1;
constexpr uint8_t CONTROL_BCD = 0x01;
constexpr uint8_t READ_BACK_CHANNEL = 3;
constexpr uint8_t HIGHEST_MODE = 5;

// What a BIOS writes at POST: control word, then the count bytes.
struct PostProgramming {
    uint8_t control;
    std::array<uint8_t, 2> count;
    uint8_t count_bytes;
};
// Indexed by channel: the constructor sends entry n's control word to 43h and its count bytes to
// port 40h + n.
constexpr std::array<PostProgramming, PIT_CHANNEL_COUNT> POST_PROGRAMMING{{
    {0x36, {0x00, 0x00}, 2},  // channel 0, low then high, mode 3, count 65536
    {0x54, {18, 0x00}, 1},    // channel 1, low byte, mode 2, count 18
    {0xB6, {0x00, 0x00}, 2},  // channel 2, low then high, mode 3, count 65536
}};

}  // namespace

IntervalTimer::IntervalTimer(Scheduler& scheduler, InterruptController& pic) : m_scheduler(scheduler), m_pic(pic) {
    // Set before the counts are loaded, so that load_count leaves channel 2 paused at 65536
    // instead of starting it.
    m_channels[PIT_SPEAKER].gate = SignalLevel::Low;
    for (int index = 0; index < PIT_CHANNEL_COUNT; ++index) {
        const PostProgramming& post = POST_PROGRAMMING[index];
        write_port(PIT_CONTROL_PORT, post.control);
        // Channel 1 takes one byte. A second would be a load of its own, and a 0 there would mean
        // 65536.
        for (uint8_t byte = 0; byte < post.count_bytes; ++byte) {
            write_port(uint16_t(PIT_CHANNEL_0_PORT + index), post.count[byte]);
        }
    }
}

IntervalTimer::~IntervalTimer() {
    // The event's callback captures this, so it must not stay scheduled after the timer is gone.
    if (m_irq_event) m_scheduler.cancel(*m_irq_event);
}

void IntervalTimer::register_ports(PortBus& bus) {
    for (int index = 0; index < PIT_CHANNEL_COUNT; ++index) {
        const uint16_t port = uint16_t(PIT_CHANNEL_0_PORT + index);
        bus.map_read8(port, [this](uint16_t p) { return read_port(p); });
        bus.map_write8(port, [this](uint16_t p, uint8_t value) { write_port(p, value); });
    }
    // The control register is write-only: reads float.
    bus.map_write8(PIT_CONTROL_PORT, [this](uint16_t p, uint8_t value) { write_port(p, value); });
}

uint8_t IntervalTimer::read_port(uint16_t port) {
    const int index = port - PIT_CHANNEL_0_PORT;
    // Port 43h gives index 3 and so also reads as FFh here.
    if (index < 0 || index >= PIT_CHANNEL_COUNT) return 0xFF;
    return read_count(index);
}

void IntervalTimer::write_port(uint16_t port, uint8_t value) {
    if (port == PIT_CONTROL_PORT) {
        write_control(value);
        return;
    }
    const int index = port - PIT_CHANNEL_0_PORT;
    if (index >= 0 && index < PIT_CHANNEL_COUNT) write_count(index, value);
}

// Applies a count that was waiting for the end of a period, once that period is over.
void IntervalTimer::settle(Channel& channel) const {
    // Moves start to the period boundary, not to now, so a late call loses no clocks. With start
    // 0, period 100 and a count of 40 written at clock 250, the boundary is 300; settling at 310
    // gives start 300 and elapsed 10.
    if (channel.next_period && m_scheduler.now() >= channel.next_period_start) {
        channel.start = channel.next_period_start;
        channel.period = *channel.next_period;
        channel.next_period.reset();
    }
}

IntervalTimer::Snapshot IntervalTimer::snapshot(const Channel& channel) const {
    switch (channel.phase) {
        case Phase::WaitingForCount:
            // Until a count arrives, the value frozen by write_control stays readable and only
            // mode 0 holds its output low.
            return {channel.paused_value, channel.mode == 0 ? SignalLevel::Low : SignalLevel::High};
        case Phase::WaitingForTrigger: return {channel.paused_value, SignalLevel::High};
        case Phase::Paused: {
            const bool low = channel.mode == 0 && !channel.terminal_reached;
            return {channel.paused_value, low ? SignalLevel::Low : SignalLevel::High};
        }
        case Phase::Counting: {
            // Works on a copy because reading must not change the channel.
            Channel settled = channel;
            settle(settled);
            return counting_snapshot(settled, m_scheduler.now() - settled.start);
        }
    }
    return {0, SignalLevel::High};
}

IntervalTimer::Snapshot IntervalTimer::counting_snapshot(const Channel& channel, Clocks elapsed) const {
    const uint32_t wrap = modulus(channel);
    if (is_periodic(channel.mode)) {
        const uint32_t period = channel.period;
        const uint32_t position = uint32_t(elapsed % period);
        if (channel.mode == 2) {
            const bool low = position == period - 1;
            // With period 18, position 0 reads 18 and position 17 reads 1 with the output low. The
            // modulo turns a full 65536 into 0, as 16 bits show it.
            return {(period - position) % wrap, low ? SignalLevel::Low : SignalLevel::High};
        }
        // Mode 3 counts down by two, through each half of the period in turn; an odd count
        // gives the extra clock to the high half.
        const uint32_t high_length = (period + 1) / 2;
        const bool high = position < high_length;
        const uint32_t step = high ? position : position - high_length;
        // With period 5 the high half lasts 3 clocks and reads 4, 2, 0; the low half lasts 2 and
        // reads 4, 2.
        return {((period & ~1u) - 2 * step) % wrap, high ? SignalLevel::High : SignalLevel::Low};
    }
    const uint32_t distance = channel.start_value;
    // A one-shot count runs on through zero. Adding wrap first keeps the unsigned subtraction from
    // underflowing: start 3 after 5 clocks gives 65534.
    const uint32_t count = uint32_t((distance + wrap - elapsed % wrap) % wrap);
    const bool through = channel.terminal_reached || elapsed >= distance;
    if (channel.mode == 0 || channel.mode == 1) {
        return {count, through ? SignalLevel::High : SignalLevel::Low};
    }
    // A count resumed after terminal count must not strobe again when it wraps round to zero,
    // hence the flag.
    const bool strobe = !channel.terminal_reached && elapsed == distance;
    return {count, strobe ? SignalLevel::Low : SignalLevel::High};
}

Clocks IntervalTimer::next_rising_edge(const Channel& channel) const {
    if (channel.phase != Phase::Counting) return NEVER;
    const Clocks now = m_scheduler.now();
    if (is_periodic(channel.mode)) {
        Channel settled = channel;
        settle(settled);
        // Gives the first period boundary strictly after now: with start 0 and period 100, clock
        // 100 yields 200. An event that has just fired therefore never reschedules itself for the
        // same clock.
        return settled.start + ((now - settled.start) / settled.period + 1) * settled.period;
    }
    if (channel.terminal_reached) return NEVER;
    // Modes 0 and 1 rise at terminal count; the strobe modes rise one clock after it.
    const Clocks rise = channel.mode == 0 || channel.mode == 1 ? 0 : 1;
    const Clocks edge = channel.start + channel.start_value + rise;
    // Time alone does not set terminal_reached, only pause() does, so an edge already behind now
    // must be ruled out here.
    return edge > now ? edge : NEVER;
}

uint16_t IntervalTimer::port_value(const Channel& channel) const {
    const uint32_t value = snapshot(channel).count;
    // While stopped, a channel can hold the full 10000 or 65536, which does not fit four digits or
    // 16 bits; both read as 0.
    return channel.bcd ? to_bcd16(uint16_t(value % 10000)) : uint16_t(value);
}

void IntervalTimer::write_control(uint8_t value) {
    const uint8_t index = value >> CONTROL_CHANNEL_SHIFT;
    // Also keeps index within the three channels.
    if (index == READ_BACK_CHANNEL) return;
    Channel& channel = m_channels[index];
    settle(channel);
    const auto access = static_cast<Access>((value >> CONTROL_ACCESS_SHIFT) & 3);
    if (access == Access::Latch) {
        // A second latch before the first is read is ignored, as on the chip.
        if (!channel.latched) channel.latched = port_value(channel);
        return;
    }
    uint8_t mode = (value >> CONTROL_MODE_SHIFT) & 7;
    if (mode > HIGHEST_MODE) mode = uint8_t(mode - 4);
    // Must come before the fields below are overwritten, since the snapshot depends on the old
    // mode, BCD setting and phase.
    channel.paused_value = snapshot(channel).count;
    channel.mode = mode;
    channel.access = access;
    channel.bcd = (value & CONTROL_BCD) != 0;
    channel.phase = Phase::WaitingForCount;
    channel.next_period.reset();
    channel.terminal_reached = false;
    // Both byte sequences restart at the low byte and an unread latch is dropped, so a
    // half-finished transfer cannot mix with the new programming.
    channel.expect_high_byte = false;
    channel.latched.reset();
    channel.read_high_byte = false;
    // The channel no longer counts, so for channel 0 this cancels the pending interrupt until a
    // count is loaded.
    changed(index);
}

void IntervalTimer::write_count(int index, uint8_t value) {
    Channel& channel = m_channels[index];
    switch (channel.access) {
        case Access::LowByte: load_count(index, value); return;
        case Access::HighByte: load_count(index, uint32_t(value) << 8); return;
        case Access::LowThenHigh:
            if (!channel.expect_high_byte) {
                // Held back until the high byte comes; the current count goes on meanwhile.
                // Writing 34h, then 12h, loads 1234h.
                channel.pending_low_byte = value;
                channel.expect_high_byte = true;
                return;
            }
            channel.expect_high_byte = false;
            load_count(index, channel.pending_low_byte | uint32_t(value) << 8);
            return;
        case Access::Latch: break;
    }
    // write_control returns on a latch command before it stores the access mode.
    assert(false && "a channel's access mode is never the latch command");
}

void IntervalTimer::load_count(int index, uint32_t written) {
    Channel& channel = m_channels[index];
    settle(channel);
    const uint32_t wrap = modulus(channel);
    uint32_t value = channel.bcd ? from_bcd16(uint16_t(written)) % wrap : written;
    // Keeps reload and period above zero, which the divisions by period rely on.
    if (value == 0) value = wrap;
    channel.reload = value;

    const bool gate_high = channel.gate == SignalLevel::High;
    if (is_periodic(channel.mode) && channel.phase == Phase::Counting) {
        const Clocks now = m_scheduler.now();
        // A further write within the same period replaces this one, so the last count written
        // wins.
        channel.next_period = value;
        channel.next_period_start = channel.start + ((now - channel.start) / channel.period + 1) * channel.period;
    } else if (is_gate_triggered(channel.mode)) {
        // Waits for the next gate edge; a count already running goes on.
        if (channel.phase != Phase::Counting) {
            // A gate that is already high does not start the count; set_gate acts on a change of
            // level only.
            channel.phase = Phase::WaitingForTrigger;
            channel.paused_value = value;
        }
    } else if (gate_high) {
        // Modes 0 and 4 restart at once, even in mid-count; modes 2 and 3 get here only when not
        // yet counting.
        start_counting(channel, value);
    } else if (channel.phase == Phase::WaitingForCount || !is_periodic(channel.mode)) {
        // A periodic channel that is already paused skips this branch: set_gate starts it from
        // reload, which is set above, not from paused_value.
        channel.phase = Phase::Paused;
        channel.paused_value = value;
        channel.terminal_reached = false;
    }
    changed(index);
}

uint8_t IntervalTimer::read_count(int index) {
    Channel& channel = m_channels[index];
    // Without a latch, each byte comes from the count at its own read, so the two halves can
    // belong to different counts if the clock moves between them.
    const uint16_t value = channel.latched ? *channel.latched : port_value(channel);
    bool high = channel.access == Access::HighByte;
    bool done = true;
    if (channel.access == Access::LowThenHigh) {
        high = channel.read_high_byte;
        channel.read_high_byte = !channel.read_high_byte;
        // In two-byte access the latch is kept through the low byte and released with the high
        // one.
        done = high;
    }
    if (done) channel.latched.reset();
    return high ? uint8_t(value >> 8) : uint8_t(value);
}

// Expects a value above zero and leaves it to the caller to call changed().
void IntervalTimer::start_counting(Channel& channel, uint32_t value) {
    channel.phase = Phase::Counting;
    channel.start = m_scheduler.now();
    channel.terminal_reached = false;
    channel.next_period.reset();
    if (is_periodic(channel.mode)) {
        channel.period = value;
    } else {
        channel.start_value = value;
    }
}

void IntervalTimer::pause(Channel& channel) {
    const Clocks elapsed = m_scheduler.now() - channel.start;
    // Taken while the phase is still Counting, since otherwise snapshot would return the old
    // paused_value.
    channel.paused_value = snapshot(channel).count;
    // Past zero the count has wrapped and no longer shows that terminal count was reached, so the
    // flag carries this over the pause.
    if (!is_periodic(channel.mode) && elapsed >= channel.start_value) {
        channel.terminal_reached = true;
    }
    channel.phase = Phase::Paused;
}

void IntervalTimer::set_gate(int index, SignalLevel level) {
    assert(index >= 0 && index < PIT_CHANNEL_COUNT);
    Channel& channel = m_channels[index];
    if (channel.gate == level) return;
    settle(channel);
    channel.gate = level;
    // Only the level is recorded; load_count looks at it when the count arrives.
    if (channel.phase == Phase::WaitingForCount) return;
    if (level == SignalLevel::High) {
        if (is_gate_triggered(channel.mode) || is_periodic(channel.mode)) {
            // Restarts from the full reload, which is also how a one-shot still running is
            // retriggered.
            start_counting(channel, channel.reload);
        } else if (channel.phase == Phase::Paused) {
            // Modes 0 and 4 resume from where the gate stopped them.
            const bool through = channel.terminal_reached;
            const uint32_t value = channel.paused_value;
            // A count stopped exactly at 0 resumes as a full cycle, so the next clock gives 65535,
            // or 9999 in BCD.
            start_counting(channel, value == 0 ? modulus(channel) : value);
            // start_counting clears the flag. Without restoring it, mode 0 would drop its output
            // low again and mode 4 would strobe twice.
            channel.terminal_reached = through;
        }
    } else if (!is_gate_triggered(channel.mode) && channel.phase == Phase::Counting) {
        pause(channel);
    }
    changed(index);
}

SignalLevel IntervalTimer::output(int index) const {
    assert(index >= 0 && index < PIT_CHANNEL_COUNT);
    return snapshot(m_channels[index]).output;
}

uint32_t IntervalTimer::count(int index) const {
    assert(index >= 0 && index < PIT_CHANNEL_COUNT);
    return snapshot(m_channels[index]).count;
}

TimerChannelSettings IntervalTimer::settings(int index) const {
    assert(index >= 0 && index < PIT_CHANNEL_COUNT);
    Channel settled = m_channels[index];
    settle(settled);
    const bool counting = settled.phase == Phase::Counting;
    // Reports the period in force, so a count waiting for the end of the period shows up only once
    // that period is over.
    const uint32_t reload = is_periodic(settled.mode) && counting ? settled.period : settled.reload;
    return {settled.mode, reload, settled.bcd, counting};
}

void IntervalTimer::changed(int index) {
    if (index != PIT_SYSTEM_TIMER) return;
    // Cancelling first keeps at most one event pending however often the channel is reprogrammed.
    if (m_irq_event) m_scheduler.cancel(*m_irq_event);
    m_irq_event.reset();
    const Clocks edge = next_rising_edge(m_channels[PIT_SYSTEM_TIMER]);
    if (edge == NEVER) return;
    m_irq_event = m_scheduler.schedule_at(
        edge, [this] { system_timer_edge(); }, "pit channel 0");
}

// IRQ 0 is edge-triggered and the controller latches the request, so a pulse delivers it.
void IntervalTimer::system_timer_edge() {
    // This event has fired, so its id is cleared before changed() could try to cancel it.
    m_irq_event.reset();
    m_pic.raise_irq(PIT_SYSTEM_TIMER_IRQ);
    m_pic.lower_irq(PIT_SYSTEM_TIMER_IRQ);
    settle(m_channels[PIT_SYSTEM_TIMER]);
    changed(PIT_SYSTEM_TIMER);
}

}  // namespace basrun::platform
