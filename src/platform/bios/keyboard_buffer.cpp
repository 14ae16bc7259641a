/*
 * Keeps the ring of key words in the BIOS data area, where a running program can change the bounds
 * and pointers, so nothing is cached here. The operations fetch the bounds through ring(), pull
 * head and tail into them with inside(), and then compare, read or advance. Storing moves only the
 * tail; dropping and flushing move only the head.
 */
#include "platform/bios/keyboard_buffer.h"

namespace basrun::platform {

namespace {

// The ring must lie in the data area's segment and hold at least two words.
constexpr uint16_t MINIMUM_RING = 4;
// With the end at most FFFEh the last slot is FFFCh, so adding 2 in next() cannot overflow.
constexpr uint16_t RING_LIMIT = 0xFFFE;

}  // namespace

KeyboardBuffer::Ring KeyboardBuffer::ring() const {
    const uint16_t start = m_data_area.keyboard_buffer_start();
    const uint16_t end = m_data_area.keyboard_buffer_end();
    const bool sound =
        start % 2 == 0 && end % 2 == 0 && start < end && end - start >= MINIMUM_RING && end <= RING_LIMIT;
    if (!sound) return {BiosDataArea::KEYBOARD_BUFFER, BiosDataArea::KEYBOARD_BUFFER_LIMIT};
    return {start, end};
}

uint16_t KeyboardBuffer::inside(uint16_t offset, const Ring& ring) const {
    if (offset < ring.start || offset >= ring.end) return ring.start;
    // An odd distance from the start rounds down: with start 1Eh, offset 21h becomes 20h.
    return uint16_t(offset - (offset - ring.start) % 2);
}

uint16_t KeyboardBuffer::next(uint16_t offset, const Ring& ring) const {
    const uint16_t following = uint16_t(offset + 2);
    return following >= ring.end ? ring.start : following;
}

bool KeyboardBuffer::empty() const {
    const Ring r = ring();
    return inside(m_data_area.keyboard_head(), r) == inside(m_data_area.keyboard_tail(), r);
}

bool KeyboardBuffer::has_room() const {
    const Ring r = ring();
    // With the default ring, tail 3Ch and head 1Eh mean full: the tail would wrap onto the head
    // and look empty.
    return next(inside(m_data_area.keyboard_tail(), r), r) != inside(m_data_area.keyboard_head(), r);
}

bool KeyboardBuffer::store(uint16_t key) {
    if (!has_room()) return false;
    const Ring r = ring();
    const uint16_t tail = inside(m_data_area.keyboard_tail(), r);
    m_data_area.set_keyboard_word(tail, key);
    m_data_area.set_keyboard_tail(next(tail, r));
    return true;
}

std::optional<uint16_t> KeyboardBuffer::peek() const {
    if (empty()) return std::nullopt;
    return m_data_area.keyboard_word(inside(m_data_area.keyboard_head(), ring()));
}

void KeyboardBuffer::drop() {
    if (empty()) return;
    const Ring r = ring();
    m_data_area.set_keyboard_head(next(inside(m_data_area.keyboard_head(), r), r));
}

void KeyboardBuffer::flush() { m_data_area.set_keyboard_head(inside(m_data_area.keyboard_tail(), ring())); }

}  // namespace basrun::platform
