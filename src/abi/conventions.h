#pragma once
// The values compiled code, the run-time module and the machine below it agree on beyond the
// routine table and the data layouts: the interrupt vectors the run-time takes over, the exit
// codes of a compiled program, and the argument values that mean something special.

#include <cstdint>

namespace basrun::abi {

// Interrupt vectors. Compiled code reaches every routine first through the patch trap.
constexpr uint8_t VECTOR_DIVIDE_ERROR = 0x00;
constexpr uint8_t VECTOR_OVERFLOW = 0x04;
constexpr uint8_t VECTOR_CRITICAL_ERROR = 0x24;
constexpr uint8_t VECTOR_PATCH_TRAP = 0x3F;

// The process's exit code.
constexpr uint8_t EXIT_NORMAL = 0;      // END, SYSTEM, an untrapped error after its report
constexpr uint8_t EXIT_STANDALONE = 1;  // the run-time module started by itself
constexpr uint8_t EXIT_FATAL = 255;     // C-level fatal errors and CHAIN failures

// ON ERROR GOTO's argument for GOTO 0 (0 itself means the same).
constexpr uint16_t ON_ERROR_GOTO_ZERO = 0xFFFF;
// MID$'s length argument when the source gives none: all the rest of the string.
constexpr uint16_t MID_REST_OF_STRING = 0x7FFF;
// Program data initialisation fills the free stack with FE80h, FE82h, ... from its bottom up;
// FRE(-2) counts the words still holding their fill.
constexpr uint16_t STACK_FILL_FIRST = 0xFE80;

}  // namespace basrun::abi
