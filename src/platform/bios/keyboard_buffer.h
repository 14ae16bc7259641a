#pragma once
// The BIOS keyboard buffer: a ring of key words in segment 0040h between the start and end
// offsets at 0040:0080h and 0040:0082h, read at the head (0040:001Ah) and written at the tail
// (0040:001Ch); head = tail is empty, so one word always stays unused. A program may move the
// ring; offsets that make no ring (start not below end, odd, outside the segment's first 64 KB
// of sense) fall back to the default ring at 001Eh-003Eh rather than wander through memory.

#include <cstdint>
#include <optional>

#include "platform/bios/bios_data_area.h"

namespace basrun::platform {

class KeyboardBuffer {
public:
    explicit KeyboardBuffer(BiosDataArea& data_area) : m_data_area(data_area) {}

    bool empty() const;
    bool has_room() const;
    // False, and nothing stored, when the ring is full.
    bool store(uint16_t key);
    std::optional<uint16_t> peek() const;
    void drop();
    void flush();

private:
    struct Ring {
        uint16_t start;
        uint16_t end;
    };
    Ring ring() const;
    // Head and tail inside the ring, word-aligned to its start.
    uint16_t inside(uint16_t offset, const Ring& ring) const;
    uint16_t next(uint16_t offset, const Ring& ring) const;

    BiosDataArea& m_data_area;
};

}  // namespace basrun::platform
