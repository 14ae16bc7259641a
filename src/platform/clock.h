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
constexpr uint64_t NANOSECONDS_PER_SECOND = 1'000'000'000;

constexpr Clocks clocks_from_ms(uint64_t ms) { return ms * TIMER_INPUT_HZ / 1000; }

// Split into whole seconds and remainder so that neither product can overflow 64 bits for any
// duration the machine can reach (centuries).
constexpr Clocks clocks_from_ns(uint64_t ns) {
    return ns / NANOSECONDS_PER_SECOND * TIMER_INPUT_HZ +
           ns % NANOSECONDS_PER_SECOND * TIMER_INPUT_HZ / NANOSECONDS_PER_SECOND;
}
constexpr uint64_t ns_from_clocks(Clocks clocks) {
    return clocks / TIMER_INPUT_HZ * NANOSECONDS_PER_SECOND +
           clocks % TIMER_INPUT_HZ * NANOSECONDS_PER_SECOND / TIMER_INPUT_HZ;
}

enum class ClockMode {
    Deterministic,  // virtual time never waits for the host: every run is identical
    RealTime,       // virtual time is held to the host clock, so music and TIMER run at true speed
};

class Scheduler {
public:
    using EventId = uint64_t;
    using Action = std::function<void()>;

    Clocks now() const { return m_now; }
    // An event asked for in the past runs at the next advance, at the current time.
    EventId schedule_at(Clocks when, Action action, std::string name = {});
    EventId schedule_in(Clocks delay, Action action, std::string name = {}) {
        const Clocks when = delay >= NEVER - m_now ? NEVER : m_now + delay;
        return schedule_at(when, std::move(action), std::move(name));
    }
    // Cancelling an event that already ran or was cancelled is harmless.
    void cancel(EventId id);
    bool is_scheduled(EventId id) const;
    Clocks next_deadline() const;
    size_t pending_count() const { return m_heap.size(); }

    // Moves time forward to `when`, running every event due at or before it in time order
    // (equal times in the order they were scheduled). An action may schedule further events;
    // those due by `when` run in the same call. Time never goes backwards: an earlier `when`
    // only runs what is already due.
    void advance_to(Clocks when);
    void advance_by(Clocks delay) { advance_to(delay >= NEVER - m_now ? NEVER : m_now + delay); }

private:
    // Ids grow with every schedule call, so they double as the tie-break for equal times.
    struct Event {
        Clocks when;
        EventId id;
        Action action;
        std::string name;
    };
    static bool later(const Event& a, const Event& b) { return a.when != b.when ? a.when > b.when : a.id > b.id; }

    std::vector<Event> m_heap;  // min-heap on (when, id); cancelled events are removed at once
    Clocks m_now = 0;
    EventId m_next_id = 1;
    bool m_advancing = false;
};

}  // namespace basrun::platform
