/*
 * Gives the native code a typed window on variables kept in emulated memory. An object holds just
 * a segment and a reference to the memory and caches no value, so what emulated code writes to a
 * field is seen by the next read here. The field accessors are made by macros from the layout list
 * and go through the byte, word and far helpers. Code that computes an offset, such as that of a
 * hook slot, calls these helpers directly.
 */
#pragma once
// The RuntimeState: the run-time's own variables, at offset 0 of the shared data segment, in
// emulated memory, read and written through typed accessors generated from its layout
// (abi/runtime_state.def), so no code computes a field's place by hand.

#include <cstdint>

#include "abi/runtime_state.h"
#include "platform/memory.h"

namespace basrun::core {

using platform::FarAddress;
using platform::Memory;

using abi::RUNTIME_STATE_SIZE;
namespace state = abi::state;
namespace console_flag = abi::console_flag;
namespace runtime_flag = abi::runtime_flag;
namespace loader_flag = abi::loader_flag;

class RuntimeState {
public:
    RuntimeState(Memory& memory, uint16_t data_segment) : m_memory(memory), m_segment(data_segment) {}

    Memory& memory() const { return m_memory; }
    uint16_t segment() const { return m_segment; }

    uint8_t byte_at(uint16_t offset) const { return m_memory.read8(m_segment, offset); }
    uint16_t word_at(uint16_t offset) const { return m_memory.read16(m_segment, offset); }
    FarAddress far_at(uint16_t offset) const { return m_memory.read_far(m_segment, offset); }
    // The setters are const because they change emulated memory, not this object.
    void set_byte_at(uint16_t offset, uint8_t v) const { m_memory.write8(m_segment, offset, v); }
    void set_word_at(uint16_t offset, uint16_t v) const { m_memory.write16(m_segment, offset, v); }
    void set_far_at(uint16_t offset, FarAddress v) const { m_memory.write_far(m_segment, offset, v); }
    FarAddress address_of(uint16_t offset) const { return {m_segment, offset}; }

#define BASRUN_STATE_ACCESSOR_Byte(name)                  \
    uint8_t name() const { return byte_at(state::name); } \
    void set_##name(uint8_t v) const { set_byte_at(state::name, v); }
#define BASRUN_STATE_ACCESSOR_Word(name)                   \
    uint16_t name() const { return word_at(state::name); } \
    void set_##name(uint16_t v) const { set_word_at(state::name, v); }
#define BASRUN_STATE_ACCESSOR_Far(name)                     \
    FarAddress name() const { return far_at(state::name); } \
    void set_##name(FarAddress v) const { set_far_at(state::name, v); }
// A block has no single value, so it gets no accessor; its bytes are reached through its offset.
#define BASRUN_STATE_ACCESSOR_Block(name)
// The kind is pasted onto the macro name: a Word field x becomes x() and set_x().
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) BASRUN_STATE_ACCESSOR_##kind(name)
#include "abi/runtime_state.def"
#undef BASRUN_STATE_FIELD
#undef BASRUN_STATE_ACCESSOR_Byte
#undef BASRUN_STATE_ACCESSOR_Word
#undef BASRUN_STATE_ACCESSOR_Far
#undef BASRUN_STATE_ACCESSOR_Block

private:
    Memory& m_memory;
    uint16_t m_segment;
};

}  // namespace basrun::core
