/*
 * Turns keystrokes into keyboard bytes and feeds them to the keyboard controller from scheduler
 * events. Keys and pauses share one queue, and at most one event is outstanding; its step handles
 * items from the front until it must wait, then schedules itself again. The earliest-time mark
 * carries both pauses and the typing interval from one item to the next.
 */
#include "platform/key_typist.h"

#include <algorithm>

#include "platform/bios/keyboard_buffer.h"
#include "platform/bios/keyboard_layout.h"
#include "platform/devices/keyboard8042.h"

namespace basrun::platform {

namespace {

struct ModifierKey {
    uint8_t modifier;
    uint8_t scan_code;
};
// Pressed in this order, released in the reverse one.
constexpr ModifierKey MODIFIER_KEYS[] = {
    {key_modifier::CTRL, SCAN_CTRL},
    {key_modifier::ALT, SCAN_ALT},
    {key_modifier::SHIFT, SCAN_LEFT_SHIFT},
};

}  // namespace

// A grey key with CTRL gives CTRL, prefix, make code, prefix, release code, CTRL release.
std::vector<uint8_t> keystroke_scan_codes(const Keystroke& keystroke) {
    std::vector<uint8_t> codes;
    for (const ModifierKey& key : MODIFIER_KEYS)
        if (keystroke.modifiers & key.modifier) codes.push_back(key.scan_code);
    for (const uint8_t release : {uint8_t(0), SCAN_RELEASE}) {
        if (keystroke.grey) codes.push_back(SCAN_EXTENDED_PREFIX);
        codes.push_back(uint8_t(keystroke.scan_code | release));
    }
    for (auto key = std::rbegin(MODIFIER_KEYS); key != std::rend(MODIFIER_KEYS); ++key)
        if (keystroke.modifiers & key->modifier) codes.push_back(uint8_t(key->scan_code | SCAN_RELEASE));
    return codes;
}

KeyTypist::KeyTypist(Scheduler& scheduler, KeyboardController& controller, const KeyboardBuffer& buffer)
    : m_scheduler(scheduler), m_controller(controller), m_buffer(buffer) {}

KeyTypist::~KeyTypist() {
    if (m_step_event) m_scheduler.cancel(*m_step_event);
}

void KeyTypist::type_scan_codes(std::vector<uint8_t> scan_codes) {
    // An empty entry in the queue would be taken for a pause.
    if (scan_codes.empty()) return;
    m_queue.push_back({std::move(scan_codes)});
    step_in(m_earliest > m_scheduler.now() ? m_earliest - m_scheduler.now() : 0);
}

void KeyTypist::pause(Clocks duration) {
    m_queue.push_back({{}, duration});
    step_in(m_earliest > m_scheduler.now() ? m_earliest - m_scheduler.now() : 0);
}

bool KeyTypist::may_type() const {
    if (m_live) return true;
    const Clocks now = m_scheduler.now();
    const std::optional<Clocks> held = m_controller.output_full_since();
    // Tested before the queue, because keys queued behind an unread byte would otherwise keep the
    // answer true forever.
    if (held && now - *held > KEYBOARD_STUCK) return false;
    return !m_queue.empty() || !m_controller.drained() || now < m_earliest;
}

void KeyTypist::step_in(Clocks delay) {
    // The pending step will reach newly queued items too, so a second event is not needed.
    if (m_step_event) return;
    m_step_event = m_scheduler.schedule_in(
        delay,
        [this] {
        // Cleared first: step() may call step_in(), which does nothing while an event is recorded.
        m_step_event.reset();
        step();
        },
        "typist");
}

void KeyTypist::step() {
    const Clocks now = m_scheduler.now();
    while (!m_queue.empty()) {
        if (now < m_earliest) {
            step_in(m_earliest - now);
            return;
        }
        Item& next = m_queue.front();
        if (next.scan_codes.empty()) {
            // A pause counts from when it reaches the front, not from when it was queued.
            m_earliest = now + next.pause;
            m_queue.pop_front();
            continue;
        }
        if (!m_controller.drained() || !m_buffer.has_room()) {
            step_in(TYPING_RETRY);
            return;
        }
        m_controller.type(next.scan_codes);
        m_queue.pop_front();
        m_earliest = now + m_interval;
    }
}

}  // namespace basrun::platform
