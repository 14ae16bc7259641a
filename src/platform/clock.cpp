#include "platform/clock.h"

#include <algorithm>
#include <cassert>

namespace basrun::platform {

Scheduler::EventId Scheduler::schedule_at(Clocks when, Action action, std::string name) {
    assert(action);
    const EventId id = m_next_id++;
    m_heap.push_back(Event{std::max(when, m_now), id, std::move(action), std::move(name)});
    std::push_heap(m_heap.begin(), m_heap.end(), later);
    return id;
}

// The heap holds a handful of events (one per active device channel), so removing from the
// middle and re-heaping costs less than carrying tombstones around.
void Scheduler::cancel(EventId id) {
    const auto it = std::find_if(m_heap.begin(), m_heap.end(), [id](const Event& event) { return event.id == id; });
    if (it == m_heap.end()) return;
    m_heap.erase(it);
    std::make_heap(m_heap.begin(), m_heap.end(), later);
}

bool Scheduler::is_scheduled(EventId id) const {
    return std::any_of(m_heap.begin(), m_heap.end(), [id](const Event& event) { return event.id == id; });
}

Clocks Scheduler::next_deadline() const { return m_heap.empty() ? NEVER : m_heap.front().when; }

void Scheduler::advance_to(Clocks when) {
    // An action runs with time at its own deadline; advancing from inside one would run later
    // events before that action has finished.
    assert(!m_advancing);
    struct AdvancingFlag {
        bool& flag;
        explicit AdvancingFlag(bool& f) : flag(f) { flag = true; }
        ~AdvancingFlag() { flag = false; }
    } advancing(m_advancing);
    while (!m_heap.empty() && m_heap.front().when <= when) {
        std::pop_heap(m_heap.begin(), m_heap.end(), later);
        Event event = std::move(m_heap.back());
        m_heap.pop_back();
        m_now = event.when;
        event.action();
    }
    m_now = std::max(m_now, when);
}

}  // namespace basrun::platform
