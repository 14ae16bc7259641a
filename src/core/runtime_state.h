#pragma once
// The RuntimeState: the run-time's own variables, at offset 0 of the shared data segment, in
// emulated memory. runtime_state.def is the layout; this header turns it into offsets and
// typed accessors, so no code computes a field's place by hand.

#include <array>
#include <cstdint>

#include "platform/memory.h"

namespace basrun::core {

using platform::FarAddress;
using platform::Memory;

constexpr uint16_t RUNTIME_STATE_SIZE = 0x0DC0;

namespace state {
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) constexpr uint16_t name = offset;
#include "core/runtime_state.def"
#undef BASRUN_STATE_FIELD

struct FieldExtent {
    uint16_t offset;
    uint16_t bytes;
};
constexpr FieldExtent FIELDS[] = {
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) {offset, bytes},
#include "core/runtime_state.def"
#undef BASRUN_STATE_FIELD
};

constexpr bool fields_ascend_without_overlap() {
    for (size_t i = 1; i < std::size(FIELDS); ++i)
        if (FIELDS[i].offset < FIELDS[i - 1].offset + FIELDS[i - 1].bytes) return false;
    const auto& last = FIELDS[std::size(FIELDS) - 1];
    return last.offset + last.bytes <= RUNTIME_STATE_SIZE;
}
static_assert(fields_ascend_without_overlap(), "runtime_state.def: fields overlap or overflow");

// The 23 bytes of error state that program data initialisation zeroes together.
constexpr uint16_t ERROR_STATE_BYTES = 23;
static_assert(error_state_rest + 10 == error_code + ERROR_STATE_BYTES);
}  // namespace state

class RuntimeState {
public:
    RuntimeState(Memory& memory, uint16_t data_segment)
        : m_memory(memory), m_segment(data_segment) {}

    Memory& memory() const { return m_memory; }
    uint16_t segment() const { return m_segment; }

    uint8_t byte_at(uint16_t offset) const { return m_memory.read8(m_segment, offset); }
    uint16_t word_at(uint16_t offset) const { return m_memory.read16(m_segment, offset); }
    FarAddress far_at(uint16_t offset) const { return m_memory.read_far(m_segment, offset); }
    void set_byte_at(uint16_t offset, uint8_t v) const { m_memory.write8(m_segment, offset, v); }
    void set_word_at(uint16_t offset, uint16_t v) const { m_memory.write16(m_segment, offset, v); }
    void set_far_at(uint16_t offset, FarAddress v) const { m_memory.write_far(m_segment, offset, v); }
    FarAddress address_of(uint16_t offset) const { return {m_segment, offset}; }

#define BASRUN_STATE_ACCESSOR_Byte(name)                                   \
    uint8_t name() const { return byte_at(state::name); }                  \
    void set_##name(uint8_t v) const { set_byte_at(state::name, v); }
#define BASRUN_STATE_ACCESSOR_Word(name)                                   \
    uint16_t name() const { return word_at(state::name); }                 \
    void set_##name(uint16_t v) const { set_word_at(state::name, v); }
#define BASRUN_STATE_ACCESSOR_Far(name)                                    \
    FarAddress name() const { return far_at(state::name); }                \
    void set_##name(FarAddress v) const { set_far_at(state::name, v); }
#define BASRUN_STATE_ACCESSOR_Block(name)
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) BASRUN_STATE_ACCESSOR_##kind(name)
#include "core/runtime_state.def"
#undef BASRUN_STATE_FIELD
#undef BASRUN_STATE_ACCESSOR_Byte
#undef BASRUN_STATE_ACCESSOR_Word
#undef BASRUN_STATE_ACCESSOR_Far
#undef BASRUN_STATE_ACCESSOR_Block

private:
    Memory& m_memory;
    uint16_t m_segment;
};

// console_flags bits.
namespace console_flag {
constexpr uint8_t STDIN_REDIRECTED = 0x01;
constexpr uint8_t STDOUT_REDIRECTED = 0x02;
constexpr uint8_t PRINTER_ECHO = 0x04;          // Ctrl-PrtSc
constexpr uint8_t KEY_LINE_DRAWING = 0x08;
constexpr uint8_t LINE_EDITOR_ECHO = 0x10;
constexpr uint8_t LINE_EDITOR_COMMANDS = 0x20;  // FFh is an escape for a command code
constexpr uint8_t SCREEN_READY = 0x40;
constexpr uint8_t CURSOR_ON_LAST_ROW = 0x80;    // at start-up: scroll once when the screen gets ready
}  // namespace console_flag

// runtime_flags bits.
namespace runtime_flag {
constexpr uint16_t TRACE = 0x0001;  // TRON
}  // namespace runtime_flag

// loader_flags bits.
namespace loader_flag {
constexpr uint16_t STACK_SETUP_FAILED = 0x0001;
}  // namespace loader_flag

}  // namespace basrun::core
