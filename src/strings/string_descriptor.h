#pragma once
// A string descriptor in the data segment: two words, the length and the data-segment offset of
// the first character (meaningless when the length is 0).

#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace basrun::strings {

using platform::Memory;

constexpr uint16_t DESCRIPTOR_BYTES = 4;

class StringDescriptor {
public:
    StringDescriptor(Memory& memory, uint16_t segment, uint16_t location)
        : m_memory(&memory), m_segment(segment), m_location(location) {}

    // Where the descriptor itself lies.
    uint16_t location() const { return m_location; }
    uint16_t length() const { return m_memory->read16(m_segment, m_location); }
    uint16_t address() const { return m_memory->read16(m_segment, uint16_t(m_location + 2)); }
    void set_length(uint16_t length) const { m_memory->write16(m_segment, m_location, length); }
    void set_address(uint16_t address) const { m_memory->write16(m_segment, uint16_t(m_location + 2), address); }
    void set(uint16_t length, uint16_t address) const {
        set_length(length);
        set_address(address);
    }
    // The characters, copied out.
    std::string text() const {
        std::string characters(length(), '\0');
        const uint16_t at = address();
        for (uint16_t i = 0; i < characters.size(); ++i)
            characters[i] = char(m_memory->read8(m_segment, uint16_t(at + i)));
        return characters;
    }

private:
    Memory* m_memory;
    uint16_t m_segment;
    uint16_t m_location;
};

}  // namespace basrun::strings
