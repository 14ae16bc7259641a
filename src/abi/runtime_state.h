#pragma once
// The RuntimeState's layout: the run-time's own variables at offset 0 of the shared data
// segment. runtime_state.def is the list of fields; this header turns it into offsets
// (abi::state::name), so no code computes a field's place by hand, and names the bits of its
// flag fields. Compiled programs place their own data after RUNTIME_STATE_SIZE bytes.

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace basrun::abi {

constexpr uint16_t RUNTIME_STATE_SIZE = 0x0DC0;

namespace state {
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) constexpr uint16_t name = offset;
#include "abi/runtime_state.def"
#undef BASRUN_STATE_FIELD

struct FieldExtent {
    uint16_t offset;
    uint16_t bytes;
};
constexpr FieldExtent FIELDS[] = {
#define BASRUN_STATE_FIELD(name, kind, offset, bytes) {offset, bytes},
#include "abi/runtime_state.def"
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

// console_flags bits.
namespace console_flag {
constexpr uint8_t STDIN_REDIRECTED = 0x01;
constexpr uint8_t STDOUT_REDIRECTED = 0x02;
constexpr uint8_t PRINTER_ECHO = 0x04;  // Ctrl-PrtSc
constexpr uint8_t KEY_LINE_DRAWING = 0x08;
constexpr uint8_t LINE_EDITOR_ECHO = 0x10;
constexpr uint8_t LINE_EDITOR_COMMANDS = 0x20;  // FFh is an escape for a command code
constexpr uint8_t SCREEN_READY = 0x40;
constexpr uint8_t CURSOR_ON_LAST_ROW = 0x80;  // at start-up: scroll once when the screen gets ready
}  // namespace console_flag

// runtime_flags bits.
namespace runtime_flag {
constexpr uint16_t TRACE = 0x0001;  // TRON
}  // namespace runtime_flag

// loader_flags bits.
namespace loader_flag {
constexpr uint16_t STACK_SETUP_FAILED = 0x0001;
}  // namespace loader_flag

}  // namespace basrun::abi
