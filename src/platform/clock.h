#pragma once
// The one time base of the machine: timer input clocks (1,193,182 per second) since power-on.
// Devices schedule events on it and never poll. Time is an integer; nothing here uses doubles.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace basrun::platform {

using Clocks = uint64_t;
constexpr Clocks TIMER_INPUT_HZ = 1'193'182;
constexpr Clocks NEVER = std::numeric_limits<Clocks>::max();

constexpr Clocks clocks_from_ms(uint64_t ms) { return ms * TIMER_INPUT_HZ / 1000; }

enum class ClockMode {
    Deterministic,  // virtual time never waits for the host: every run is identical
    RealTime,       // virtual time is held to the host clock, so music and TIMER run at true speed
};

class Scheduler {
public:
    using EventId = uint64_t;
    using Action = std::function<void()>;

    Clocks now() const { return m_now; }
    EventId schedule_at(Clocks when, Action action, std::string name = {});
    EventId schedule_in(Clocks delay, Action action, std::string name = {}) {
        return schedule_at(m_now + delay, std::move(action), std::move(name));
    }
    // Cancelling an event that already ran or was cancelled is harmless.
    void cancel(EventId id);
    bool is_scheduled(EventId id) const;
    Clocks next_deadline() const;

    // Moves time forward to `when`, running every event due at or before it in time order
    // (equal times in the order they were scheduled). An action may schedule further events;
    // those due by `when` run in the same call. Time never goes backwards.
    void advance_to(Clocks when);

private:
    struct Event {
        Clocks when;
        uint64_t sequence;
        EventId id;
        Action action;
        std::string name;
    };
    std::vector<Event> m_heap;  // min-heap on (when, sequence)
    Clocks m_now = 0;
    uint64_t m_next_sequence = 0;
    EventId m_next_id = 1;
};

}  // namespace basrun::platform
