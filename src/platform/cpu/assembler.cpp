/*
 * Collects bytecode in a growing buffer, with multi-byte values low byte first. An operand that
 * refers to a label goes in as zero bytes plus a fixup, so the label may be bound before or after
 * its use. finish() then works out each target and patches it into a copy of the buffer. Label
 * positions count from the start of the buffer; the origin's offset is added only when an address
 * is asked for.
 */
#include "platform/cpu/assembler.h"

#include <bit>
#include <stdexcept>

namespace basrun::platform {

Assembler::Assembler(FarAddress origin) : m_origin(origin) {}

// A label is just an index into this assembler's table, so it means nothing to another assembler.
Label Assembler::new_label() {
    m_label_positions.push_back(UNBOUND);
    return Label(uint32_t(m_label_positions.size() - 1));
}

Assembler& Assembler::bind(Label label) {
    auto& position = m_label_positions.at(label.m_index);
    if (position != UNBOUND) throw std::logic_error("label bound twice");
    // The label names the next byte to be emitted, so bind it before emitting the code it marks.
    position = uint32_t(m_code.size());
    return *this;
}

bool Assembler::is_bound(Label label) const { return m_label_positions.at(label.m_index) != UNBOUND; }

uint16_t Assembler::offset_of(Label label) const {
    const uint32_t position = m_label_positions.at(label.m_index);
    if (position == UNBOUND) throw std::logic_error("label never bound");
    return uint16_t(m_origin.offset + position);
}

FarAddress Assembler::address_of(Label label) const { return {m_origin.segment, offset_of(label)}; }

Assembler& Assembler::opcode(Opcode opcode) { return byte(uint8_t(opcode)); }

// The operand is written as it stands, without a fixup: a two-byte 0x1234 becomes 34 12, and a
// relative displacement is not adjusted to its new place.
Assembler& Assembler::instruction(const Instruction& instruction) {
    opcode(instruction.opcode);
    const uint8_t size = operand_size(opcode_info(instruction.opcode).format);
    for (uint8_t i = 0; i < size; ++i) byte(uint8_t(instruction.operand >> (8 * i)));
    return *this;
}

Assembler& Assembler::jump_if(Condition condition, Label target) {
    // Needs the conditional jumps in opcodes.def to follow JO in the order of the condition
    // numbers.
    return opcode(Opcode(uint8_t(Opcode::JO) + uint8_t(condition))).relative(target);
}

Assembler& Assembler::push_offset(Label label) { return opcode(Opcode::PUSH).word_offset(label); }

Assembler& Assembler::byte(uint8_t value) {
    m_code.push_back(value);
    return *this;
}

Assembler& Assembler::word(uint16_t value) { return byte(uint8_t(value)).byte(uint8_t(value >> 8)); }

Assembler& Assembler::dword(uint32_t value) { return word(uint16_t(value)).word(uint16_t(value >> 16)); }

Assembler& Assembler::bytes(std::span<const uint8_t> values) {
    m_code.insert(m_code.end(), values.begin(), values.end());
    return *this;
}

Assembler& Assembler::word_offset(Label label) { return reference(label, FixupKind::Offset, 2); }

Assembler& Assembler::relative(Label target) { return reference(target, FixupKind::Relative, 2); }
Assembler& Assembler::short_relative(Label target) { return reference(target, FixupKind::ShortRelative, 1); }

Assembler& Assembler::far(FarTarget target) {
    if (target.m_is_label) return reference(target.m_label, FixupKind::Far, 4);
    return word(target.m_address.offset).word(target.m_address.segment);
}

Assembler& Assembler::real(double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    return dword(uint32_t(bits)).dword(uint32_t(bits >> 32));
}

Assembler& Assembler::reference(Label label, FixupKind kind, size_t size) {
    m_label_positions.at(label.m_index);  // validates the label now, not at finish()
    // Recorded before the placeholder is added, so that the position is that of the operand's
    // first byte.
    m_fixups.push_back({m_code.size(), label, kind});
    m_code.insert(m_code.end(), size, 0);
    return *this;
}

std::vector<uint8_t> Assembler::finish() const {
    // Patching a copy leaves the zeros and fixups in place, so more code can be added and finish()
    // called again.
    std::vector<uint8_t> code = m_code;
    auto put16 = [&](size_t position, uint16_t value) {
        code[position] = uint8_t(value);
        code[position + 1] = uint8_t(value >> 8);
    };
    for (const Fixup& fixup : m_fixups) {
        const uint16_t target = offset_of(fixup.label);
        switch (fixup.kind) {
            case FixupKind::Relative: {
                // Relative to the next instruction, which the 2-byte operand ends.
                const uint16_t next = uint16_t(m_origin.offset + fixup.position + 2);
                // With origin offset 0x0100 and the operand at 0x10, `next` is 0x0112; a target of
                // 0x0105 gives 0xFFF3, which is -13.
                put16(fixup.position, uint16_t(target - next));
                break;
            }
            case FixupKind::ShortRelative: {
                const uint16_t next = uint16_t(m_origin.offset + fixup.position + 1);
                // The distance wraps at 16 bits before the range check, so a jump from 0xFFFE to
                // 0x0002 counts as +4.
                const int displacement = int16_t(uint16_t(target - next));
                if (displacement < -128 || displacement > 127) throw std::logic_error("short jump target out of reach");
                code[fixup.position] = uint8_t(displacement);
                break;
            }
            case FixupKind::Offset: put16(fixup.position, target); break;
            case FixupKind::Far:
                put16(fixup.position, target);
                // A label always lies in the segment of the origin.
                put16(fixup.position + 2, m_origin.segment);
                break;
        }
    }
    return code;
}

void Assembler::load_into(Memory& memory) const { memory.write_bytes(m_origin.segment, m_origin.offset, finish()); }

}  // namespace basrun::platform
