// Slots: whatever a value can be read from or stored into — a variable, a record field, a
// by-reference parameter, a hidden copy, an array element — and the addresses run-time
// routines are given for them.

#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

namespace routine = abi::routine;

}  // namespace

uint16_t CodeGenerator::field_offset(const NameReference& reference) const {
    uint16_t offset = 0;
    for (int field : reference.field_offsets) offset = uint16_t(offset + field);
    return offset;
}

std::optional<Slot> CodeGenerator::slot_of(const Expression& expression) {
    if (is_array_element(expression))
        return Slot{expression.type, std::nullopt, &std::get<NameReference>(expression.node)};
    if (const auto location = place_of(expression)) return Slot{expression.type, location, nullptr};
    return std::nullopt;
}

// Leaves the far address of an element, or of a field of it, on the word stack.
void CodeGenerator::element_far_address(const NameReference& reference) {
    element_address(reference);
    m_a.pushr(Reg::DX).pushr(Reg::AX);
    if (const uint16_t offset = field_offset(reference); offset != 0) m_a.push(offset).add();
}

void CodeGenerator::push_far_address(const Slot& slot) {
    if (slot.element) return element_far_address(*slot.element);
    far_address(*slot.location);
}

void CodeGenerator::push_offset(const Slot& slot) {
    if (!slot.element) return address(*slot.location);
    element_address(*slot.element);
    m_a.pushr(Reg::AX);
    if (const uint16_t offset = field_offset(*slot.element); offset != 0) m_a.push(offset).add();
}

void CodeGenerator::push_segment(const Slot& slot) {
    if (slot.element) {
        element_address(*slot.element);
        m_a.pushr(Reg::DX);
    } else if (slot.location->place == Place::Reference) {
        m_a.ld16_loc(int16_t(slot.location->at + ARGUMENT_SEGMENT));
    } else {
        m_a.pushr(Reg::DS);
    }
}

// A fixed-length string is its bytes, a record too; a variable-length string is named by its
// descriptor, with the length 0.
void CodeGenerator::push_operand(const Slot& slot) {
    push_far_address(slot);
    m_a.push(slot.type.kind == TypeKind::String ? uint16_t(0) : size_of(slot.type));
}

void CodeGenerator::load_slot(const Slot& slot) {
    if (slot.type.kind == TypeKind::FixedString) {
        // The value is a temporary copy of all the bytes, trailing blanks included.
        push_operand(slot);
        m_module.call_routine(routine::FIXED_VALUE);
        m_a.pushr(Reg::AX);
        return;
    }
    if (slot.element) return load_element(*slot.element, slot.type);
    load(slot.type, *slot.location);
}

void CodeGenerator::store_slot(const Slot& slot, const std::function<void()>& emit_value) {
    if (slot.type.kind == TypeKind::FixedString) {
        // Cut or padded with blanks to the target's length; a temporary source is released.
        m_a.pushr(Reg::DS);
        emit_value();
        m_a.push(0);
        push_operand(slot);
        m_module.call_routine(routine::FIXED_ASSIGN);
        return;
    }
    if (slot.element) return assign_element(*slot.element, slot.type, emit_value);
    assign(slot.type, *slot.location, emit_value);
}

// Strings of either kind and records go through the fixed-length assignment, which copies
// the bytes (a variable-length target gets a copy of its own).
void CodeGenerator::copy_slot(const Slot& source, const Slot& target) {
    if (is_numeric(target.type)) {
        return store_slot(target, [&] {
            load_slot(source);
            convert(source.type, target.type);
        });
    }
    push_operand(source);
    push_operand(target);
    m_module.call_routine(routine::FIXED_ASSIGN);
}

}  // namespace basrun::compiler
