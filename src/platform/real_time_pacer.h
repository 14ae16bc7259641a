#pragma once
// Holds virtual time to the host clock in real-time mode.
//
// The pacer remembers one pairing of virtual time and host time (taken on the first call, or
// on resynchronise) and from then on compares elapsed virtual time with elapsed host time.
// Virtual time ahead of the host by more than the slack: the pacer sleeps the difference, so
// PLAY and TIMER run at their true speed. Virtual time behind: it reports the lag, and the
// machine may jump its clock forward. In deterministic mode it never reads the host clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"

namespace basrun::platform {

class RealTimePacer {
public:
    // Monotonic host time in nanoseconds, and a sleep of at least the given nanoseconds.
    using HostClock = std::function<uint64_t()>;
    using HostSleep = std::function<void(uint64_t nanoseconds)>;

    // Small enough to be inaudible in music, large enough not to sleep for every slice.
    static constexpr Clocks DEFAULT_SLACK = clocks_from_ms(5);

    RealTimePacer(ClockMode mode, HostClock host_clock, HostSleep host_sleep, Clocks slack = DEFAULT_SLACK);

    ClockMode mode() const { return m_mode; }

    // Sleeps while `virtual_now` is ahead of the host by more than the slack. Returns how many
    // clocks virtual time lags behind the host when that exceeds the slack, otherwise 0.
    Clocks pace(Clocks virtual_now);

    // The virtual time the host clock gives now: the time of the pairing plus the host time
    // elapsed since, and never before `virtual_now`. In deterministic mode, `virtual_now`.
    Clocks host_time(Clocks virtual_now);

    // Forgets the pairing, so time spent with the machine stopped is neither slept nor caught up.
    void resynchronise(Clocks virtual_now);

private:
    struct Pairing {
        Clocks virtual_time;
        uint64_t host_ns;
    };
    Clocks host_elapsed_clocks(uint64_t host_ns) const;

    ClockMode m_mode;
    HostClock m_host_clock;
    HostSleep m_host_sleep;
    Clocks m_slack;
    std::optional<Pairing> m_origin;
};

// The host's monotonic clock (std::chrono::steady_clock) in nanoseconds.
uint64_t host_monotonic_ns();

// The pacer for a real machine: host_monotonic_ns and std::this_thread::sleep_for.
std::unique_ptr<RealTimePacer> make_host_pacer(ClockMode mode);

}  // namespace basrun::platform
