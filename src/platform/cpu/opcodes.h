#pragma once
// The opcode enum and its description table, both generated from opcodes.def.
//
//   +--------+-------------------------------+
//   | opcode | operands (fixed by format)    |   little-endian, no alignment
//   +--------+-------------------------------+

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cpu/registers.h"

namespace basrun::platform {

enum class OperandFormat : uint8_t {
    None,
    U8,        // an interrupt vector
    Reg,       // a register number (Reg)
    Cond,      // a condition number, 8086 order
    Imm16,     // a word
    Addr16,    // a DS offset
    Disp16,    // a signed displacement from BP or added to SP
    Rel16,     // a signed displacement from the next instruction
    Far,       // offset16 then segment16
    Imm32,     // a long
    F64,       // a DOUBLE
    RegImm16,  // a register number, then a word
    Rel8,      // a signed byte displacement from the next instruction
};

constexpr uint8_t operand_size(OperandFormat format) {
    constexpr uint8_t SIZES[] = {0, 1, 1, 1, 2, 2, 2, 2, 4, 4, 8, 3, 1};
    return SIZES[static_cast<int>(format)];
}

enum class Opcode : uint8_t {
#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) name,
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE
};

struct OpcodeInfo {
    std::string_view mnemonic;
    OperandFormat format;
    std::string_view meaning;
};

inline constexpr OpcodeInfo OPCODE_TABLE[] = {
#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) {mnemonic, OperandFormat::format, meaning},
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE
};

constexpr int OPCODE_COUNT = int(std::size(OPCODE_TABLE));
static_assert(OPCODE_COUNT <= 256, "an opcode is one byte");

constexpr const OpcodeInfo& opcode_info(Opcode opcode) { return OPCODE_TABLE[static_cast<int>(opcode)]; }
constexpr std::optional<Opcode> decode_opcode(uint8_t byte) {
    if (byte >= OPCODE_COUNT) return std::nullopt;
    return static_cast<Opcode>(byte);
}
constexpr uint8_t instruction_size(Opcode opcode) { return uint8_t(1 + operand_size(opcode_info(opcode).format)); }
constexpr uint16_t MAX_INSTRUCTION_SIZE = [] {
    uint8_t longest = 0;
    for (const OpcodeInfo& info : OPCODE_TABLE) longest = std::max(longest, operand_size(info.format));
    return uint16_t(1 + longest);
}();

// One instruction in raw form: the operand bytes as a little-endian integer (Far: offset |
// segment << 16; RegImm16: register | word << 8; F64: the bit pattern of the DOUBLE).
struct Instruction {
    Opcode opcode;
    uint64_t operand = 0;
    friend bool operator==(const Instruction&, const Instruction&) = default;
};

// Condition numbers of SET and the order of the Jcc opcodes.
enum class Condition : uint8_t { O, NO, B, AE, E, NE, BE, A, S, NS, P, NP, L, GE, LE, G };
constexpr int CONDITION_COUNT = 16;
inline constexpr std::array<std::string_view, CONDITION_COUNT> CONDITION_NAMES = {
    "o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};
static_assert(int(Opcode::JG) - int(Opcode::JO) == CONDITION_COUNT - 1, "the Jcc opcodes follow the condition order");

inline constexpr std::array<std::string_view, REGISTER_COUNT> REGISTER_NAMES = {"ax", "cx", "dx", "bx", "sp", "bp",
                                                                                "si", "di", "es", "cs", "ss", "ds"};

}  // namespace basrun::platform
