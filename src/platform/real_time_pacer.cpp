#include "platform/real_time_pacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace basrun::platform {

RealTimePacer::RealTimePacer(ClockMode mode, HostClock host_clock, HostSleep host_sleep, Clocks slack)
    : m_mode(mode), m_host_clock(std::move(host_clock)), m_host_sleep(std::move(host_sleep)), m_slack(slack) {}

Clocks RealTimePacer::host_elapsed_clocks(uint64_t host_ns) const {
    // A host clock that steps backwards counts as no time passing.
    return host_ns > m_origin->host_ns ? clocks_from_ns(host_ns - m_origin->host_ns) : 0;
}

Clocks RealTimePacer::pace(Clocks virtual_now) {
    if (m_mode == ClockMode::Deterministic) return 0;
    if (!m_origin) {
        resynchronise(virtual_now);
        return 0;
    }
    const Clocks virtual_elapsed = virtual_now > m_origin->virtual_time ? virtual_now - m_origin->virtual_time : 0;
    const Clocks host_elapsed = host_elapsed_clocks(m_host_clock());
    if (virtual_elapsed > host_elapsed + m_slack) {
        // One sleep per call: the machine calls again after its next slice, so an early wake-up
        // is corrected then, and a host clock that never moves cannot trap us here.
        m_host_sleep(ns_from_clocks(virtual_elapsed - host_elapsed));
        return 0;
    }
    if (host_elapsed > virtual_elapsed + m_slack) return host_elapsed - virtual_elapsed;
    return 0;
}

Clocks RealTimePacer::host_time(Clocks virtual_now) {
    if (m_mode == ClockMode::Deterministic) return virtual_now;
    if (!m_origin) {
        resynchronise(virtual_now);
        return virtual_now;
    }
    return std::max(virtual_now, m_origin->virtual_time + host_elapsed_clocks(m_host_clock()));
}

void RealTimePacer::resynchronise(Clocks virtual_now) {
    if (m_mode == ClockMode::Deterministic) return;
    m_origin = Pairing{virtual_now, m_host_clock()};
}

uint64_t host_monotonic_ns() {
    const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

std::unique_ptr<RealTimePacer> make_host_pacer(ClockMode mode) {
    auto host_sleep = [](uint64_t nanoseconds) { std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds)); };
    return std::make_unique<RealTimePacer>(mode, host_monotonic_ns, host_sleep);
}

}  // namespace basrun::platform
