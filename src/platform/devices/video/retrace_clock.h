#pragma once
// Frame timing of a display: the vertical retrace is a pair of events per frame on the
// machine's scheduler; the horizontal blanking within a line is read off the time since the
// frame began. The frames start when a program first looks at a status port, so a machine that
// never does carries no display events.

#include <cstdint>

#include "platform/clock.h"

namespace basrun::platform {

struct FrameTiming {
    Clocks line_clocks;           // one scan line
    uint16_t total_lines;         // lines in a frame
    uint16_t visible_lines;       // lines with the display enabled
    uint16_t retrace_first_line;  // vertical sync starts here ...
    uint16_t retrace_lines;       // ... and lasts this many lines
    Clocks line_active_clocks;    // part of a line with the display enabled

    constexpr Clocks frame_clocks() const { return line_clocks * total_lines; }
};

// 262 lines of 76 clocks: a 59.9 Hz frame with 200 lines shown.
constexpr FrameTiming CGA_TIMING = {76, 262, 200, 224, 16, 60};
// 370 lines of 54 clocks: a 59.7 Hz frame with 350 lines shown.
constexpr FrameTiming MDA_TIMING = {54, 370, 350, 354, 16, 44};
// 449 lines of 38 clocks: a 69.9 Hz frame with 400 lines shown.
constexpr FrameTiming VGA_TIMING = {38, 449, 400, 412, 2, 30};

class RetraceClock {
public:
    RetraceClock(Scheduler& scheduler, FrameTiming timing) : m_scheduler(scheduler), m_timing(timing) {}
    ~RetraceClock();
    RetraceClock(const RetraceClock&) = delete;
    RetraceClock& operator=(const RetraceClock&) = delete;

    bool in_vertical_retrace();
    // Horizontal or vertical blanking: the time a program may touch memory without snow.
    bool display_inactive();
    const FrameTiming& timing() const { return m_timing; }

private:
    void start_if_idle();
    void begin_frame();

    Scheduler& m_scheduler;
    FrameTiming m_timing;
    bool m_running = false;
    bool m_vertical_retrace = false;
    Clocks m_frame_start = 0;
    Scheduler::EventId m_next_event = 0;
};

}  // namespace basrun::platform
