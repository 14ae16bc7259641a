/*
 * Runs a display's frame timing as a chain of scheduler events, each scheduling the next. The
 * first status query starts the chain, and after that it renews itself frame by frame. Vertical
 * retrace is a flag the events flip, while blanking is computed from the frame start they share.
 */
#include "platform/devices/video/retrace_clock.h"

namespace basrun::platform {

RetraceClock::~RetraceClock() {
    // The pending callback captures this, so it must not outlive the object; one id is enough
    // because the chain has one event outstanding at a time.
    if (m_running) m_scheduler.cancel(m_next_event);
}

void RetraceClock::start_if_idle() {
    if (m_running) return;
    m_running = true;
    begin_frame();
}

// Each frame chains its own three moments: retrace on, retrace off, next frame.
void RetraceClock::begin_frame() {
    m_frame_start = m_scheduler.now();
    m_vertical_retrace = false;
    const Clocks retrace_on = m_frame_start + m_timing.retrace_first_line * m_timing.line_clocks;
    m_next_event = m_scheduler.schedule_at(
        retrace_on,
        [this, retrace_on] {
        m_vertical_retrace = true;
        m_next_event = m_scheduler.schedule_at(
            retrace_on + m_timing.retrace_lines * m_timing.line_clocks,
            [this] {
            m_vertical_retrace = false;
            m_next_event = m_scheduler.schedule_at(
                m_frame_start + m_timing.frame_clocks(), [this] { begin_frame(); }, "display frame");
            },
            "display retrace end");
        },
        "display retrace start");
}

bool RetraceClock::in_vertical_retrace() {
    start_if_idle();
    return m_vertical_retrace;
}

bool RetraceClock::display_inactive() {
    start_if_idle();
    const Clocks phase = m_scheduler.now() - m_frame_start;
    const Clocks line = phase / m_timing.line_clocks;
    return line >= m_timing.visible_lines || phase % m_timing.line_clocks >= m_timing.line_active_clocks;
}

}  // namespace basrun::platform
