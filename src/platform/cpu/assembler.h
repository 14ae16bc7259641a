#pragma once
// A builder for bytecode: one emit method per opcode (generated from opcodes.def), labels with
// forward references, and a few helpers for data. Used by tests and, later, by the compiler's
// code generator.
//
//   Assembler a({0x1000, 0x0100});
//   Label loop = a.new_label();
//   a.bind(loop).ld16_loc(-2).push(1).add().dup().st16_loc(-2).push(10).cmp().jl(loop);
//   std::vector<uint8_t> code = a.finish();
//
// Misuse (a label bound twice, a label never bound) is a bug in the caller and throws
// std::logic_error. Relative displacements wrap within the segment, so every target reaches.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/cpu/opcodes.h"
#include "platform/cpu/registers.h"
#include "platform/memory.h"

namespace basrun::platform {

class Label {
public:
    friend bool operator==(Label, Label) = default;

private:
    friend class Assembler;
    friend class FarTarget;
    explicit Label(uint32_t index) : m_index(index) {}
    uint32_t m_index;
};

// The target of a far call or jump: a fixed address, or a label in the code being assembled
// (whose segment is the assembler's origin segment).
class FarTarget {
public:
    FarTarget(FarAddress address) : m_address(address) {}
    FarTarget(Label label) : m_label(label), m_is_label(true) {}

private:
    friend class Assembler;
    FarAddress m_address{};
    Label m_label{0};
    bool m_is_label = false;
};

class Assembler {
public:
    // `origin` is the address the first byte will be loaded at; labels resolve against it.
    explicit Assembler(FarAddress origin = {});

    Label new_label();
    Assembler& bind(Label label);
    bool is_bound(Label label) const;
    uint16_t offset_of(Label label) const;
    FarAddress address_of(Label label) const;
    // Offset of the next byte to be emitted.
    uint16_t here() const { return uint16_t(m_origin.offset + m_code.size()); }
    FarAddress origin() const { return m_origin; }
    size_t size() const { return m_code.size(); }

    // Generated: one method per opcode, named as in opcodes.def.
#define BASRUN_EMIT_None(name, method) \
    Assembler& method() { return opcode(Opcode::name); }
#define BASRUN_EMIT_U8(name, method) \
    Assembler& method(uint8_t value) { return opcode(Opcode::name).byte(value); }
#define BASRUN_EMIT_Reg(name, method) \
    Assembler& method(Reg reg) { return opcode(Opcode::name).byte(uint8_t(reg)); }
#define BASRUN_EMIT_Cond(name, method) \
    Assembler& method(Condition condition) { return opcode(Opcode::name).byte(uint8_t(condition)); }
#define BASRUN_EMIT_Imm16(name, method) \
    Assembler& method(uint16_t value) { return opcode(Opcode::name).word(value); }
#define BASRUN_EMIT_Addr16(name, method) \
    Assembler& method(uint16_t address) { return opcode(Opcode::name).word(address); }
#define BASRUN_EMIT_Disp16(name, method) \
    Assembler& method(int16_t displacement) { return opcode(Opcode::name).word(uint16_t(displacement)); }
#define BASRUN_EMIT_Rel8(name, method) \
    Assembler& method(Label target) { return opcode(Opcode::name).short_relative(target); }
#define BASRUN_EMIT_Rel16(name, method) \
    Assembler& method(Label target) { return opcode(Opcode::name).relative(target); }
#define BASRUN_EMIT_Far(name, method) \
    Assembler& method(FarTarget target) { return opcode(Opcode::name).far(target); }
#define BASRUN_EMIT_Imm32(name, method) \
    Assembler& method(uint32_t value) { return opcode(Opcode::name).dword(value); }
#define BASRUN_EMIT_F64(name, method) \
    Assembler& method(double value) { return opcode(Opcode::name).real(value); }
#define BASRUN_EMIT_RegImm16(name, method) \
    Assembler& method(Reg reg, uint16_t value) { return opcode(Opcode::name).byte(uint8_t(reg)).word(value); }
#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) BASRUN_EMIT_##format(name, method)
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE
#undef BASRUN_EMIT_None
#undef BASRUN_EMIT_U8
#undef BASRUN_EMIT_Reg
#undef BASRUN_EMIT_Cond
#undef BASRUN_EMIT_Imm16
#undef BASRUN_EMIT_Addr16
#undef BASRUN_EMIT_Disp16
#undef BASRUN_EMIT_Rel16
#undef BASRUN_EMIT_Rel8
#undef BASRUN_EMIT_Far
#undef BASRUN_EMIT_Imm32
#undef BASRUN_EMIT_F64
#undef BASRUN_EMIT_RegImm16

    // Any instruction from its raw form (the disassembler's output).
    Assembler& instruction(const Instruction& instruction);
    // Jcc by condition number.
    Assembler& jump_if(Condition condition, Label target);
    // Pushes the offset of a label (a return point, a jump table entry).
    Assembler& push_offset(Label label);

    // Data.
    Assembler& byte(uint8_t value);
    Assembler& word(uint16_t value);
    Assembler& dword(uint32_t value);
    Assembler& bytes(std::span<const uint8_t> values);
    // A word holding a label's offset (jump tables).
    Assembler& word_offset(Label label);

    // The code with every reference resolved.
    std::vector<uint8_t> finish() const;
    // finish(), written to memory at the origin.
    void load_into(Memory& memory) const;

private:
    enum class FixupKind : uint8_t { Relative, ShortRelative, Offset, Far };
    struct Fixup {
        size_t position;  // of the operand in m_code
        Label label;
        FixupKind kind;
    };
    static constexpr uint32_t UNBOUND = 0xFFFFFFFF;

    Assembler& opcode(Opcode opcode);
    Assembler& relative(Label target);
    Assembler& short_relative(Label target);
    Assembler& far(FarTarget target);
    Assembler& real(double value);
    Assembler& reference(Label label, FixupKind kind, size_t size);

    FarAddress m_origin;
    std::vector<uint8_t> m_code;
    std::vector<uint32_t> m_label_positions;  // position in m_code, or UNBOUND
    std::vector<Fixup> m_fixups;
};

}  // namespace basrun::platform
