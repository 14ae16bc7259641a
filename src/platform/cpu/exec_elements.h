#pragma once
// The element address of an array (ELEM): what the element-address routine computes, done in
// the loop. Anything the routine would answer otherwise — a subscript out of range, a count
// that is not the descriptor's, an array not allocated, an element past the first 64 KB of a
// huge array (whose segment step the run-time keeps) — becomes the far call itself, as does a
// descriptor the windows do not reach, so the routine raises its error with the return address
// of the call, as it always did.

#include <cstring>

#include "abi/array_descriptor.h"
#include "platform/cpu/context.h"
#include "platform/cpu/exec_control.h"
#include "platform/cpu/exec_fused.h"

namespace basrun::platform {

namespace element_descriptor = abi::array_descriptor;

// The descriptor's address, then the subscripts first to last, are on the word stack; CX holds
// their count. On success the subscripts and the descriptor are popped and DX:AX is set. Both
// must lie wholly in plain RAM (the windows onto SS and DS); a descriptor that wraps around its
// segment or lies in mapped memory is left to the routine.
BASRUN_HOT bool element_address(ExecutionContext& c) {
    const uint16_t count = c.regs.cx();
    if (count == 0 || !c.stack.holds(c.sp, 2u * count + 2)) return false;
    const auto subscript = [&](uint16_t i) { return int16_t(c.stack.load<uint16_t>(uint16_t(c.sp + 2 * i))); };
    const uint16_t descriptor = uint16_t(subscript(count));
    if (!c.data.holds(descriptor, element_descriptor::DIMENSIONS + 4u * count)) return false;
    const auto field = [&](uint16_t at) { return c.data.load<uint16_t>(uint16_t(descriptor + at)); };
    if (c.data.load<uint8_t>(uint16_t(descriptor + element_descriptor::DIMENSION_COUNT)) != count) return false;
    // The last subscript lies on top, the last dimension comes first in the descriptor.
    uint32_t element = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t dimension = uint16_t(element_descriptor::bytes_for(i));
        const uint16_t elements = field(uint16_t(dimension + element_descriptor::DIMENSION_COUNT_OF_ELEMENTS));
        const int16_t lower = int16_t(field(uint16_t(dimension + element_descriptor::DIMENSION_LOWER_BOUND)));
        const int32_t offset = int32_t(subscript(i)) - lower;
        if (offset < 0 || offset >= elements) return false;
        element = element * elements + uint32_t(offset);
    }
    const uint16_t segment = field(element_descriptor::DATA_SEGMENT);
    const uint32_t byte_offset =
        element * field(element_descriptor::ELEMENT_SIZE) + field(element_descriptor::DATA_OFFSET);
    if (segment == 0 || byte_offset > 0xFFFF) return false;
    c.sp = uint16_t(c.sp + 2 * count + 2);
    c.regs.ax() = uint16_t(byte_offset);
    c.regs.dx() = segment;
    return true;
}

// push imm; st16.far right after the address: the constant goes into its slot, is popped with
// the address, and stored.
BASRUN_HOT bool store_constant_at_address(ExecutionContext& c, uint16_t segment, uint16_t offset) {
    const uint16_t slot = uint16_t(c.sp - 6);
    if (!c.next_is(Opcode::PUSH, 2) || c.pc[3] != uint8_t(Opcode::ST16_FAR) || c.sp < 6 || !c.stack.holds(slot, 2) ||
        !c.clear_of_code(slot, 2))
        return false;
    const uint16_t value = operand_at(c.pc, 1);
    c.stack.store<uint16_t>(slot, value);
    c.left -= 2;
    c.pc += 4;
    c.write<uint16_t>(c.in_segment(segment, offset), value);
    return true;
}

// A numeric element's far address goes onto the word stack next (pushr dx; pushr ax), and a
// word element is often loaded from it at once (ld16.far), or a constant stored into it
// (push imm; st16.far). When the code says so, those instructions are done here, counted as
// run one by one, leaving the same stack and memory.
BASRUN_HOT void push_element_address(ExecutionContext& c) {
    constexpr uint8_t PUSH_DX_AX[] = {uint8_t(Opcode::PUSHR), uint8_t(Reg::DX), uint8_t(Opcode::PUSHR),
                                      uint8_t(Reg::AX)};
    constexpr uint16_t SIZE = sizeof PUSH_DX_AX;
    static_assert(SIZE + 1 <= MAX_INSTRUCTION_SIZE, "the instructions lie in the window when the first does");
    if (!c.next_is(Opcode::PUSHR, 3) || std::memcmp(c.pc, PUSH_DX_AX, SIZE) != 0 || c.sp < 4 ||
        !c.stack.holds(uint16_t(c.sp - 4), 4) || !c.clear_of_code(uint16_t(c.sp - 4), 4))
        return;
    const uint16_t segment = c.regs.dx(), offset = c.regs.ax();
    c.stack.store<uint16_t>(uint16_t(c.sp - 2), segment);
    c.stack.store<uint16_t>(uint16_t(c.sp - 4), offset);
    c.left -= 2;
    c.pc += SIZE;
    if (*c.pc != uint8_t(Opcode::LD16_FAR)) {
        if (!store_constant_at_address(c, segment, offset)) c.sp = uint16_t(c.sp - 4);
        return;
    }
    --c.left;
    ++c.pc;
    c.push16(c.read<uint16_t>(c.in_segment(segment, offset)));
}

template <>
BASRUN_HOT void execute<Opcode::ELEM>(ExecutionContext& c) {
    const FarAddress routine = FarAddress::unpack(c.fetch32());
    if (!element_address(c)) return call_far(c, routine);
    push_element_address(c);
}

// push desc; ld16.abs i; movi cx, 1; elem: an element of a one-dimensional array with a
// variable subscript. The four instructions up to the ELEM run as one when they lie in the
// code window and their slots in plain RAM; ELEM itself goes on as it always does.
BASRUN_HOT bool element_of_variable(ExecutionContext& c) {
    constexpr int LOAD = 2, MOVE = 5, ELEMENT = 9;
    const uint8_t* p = c.pc;
    // The bytes past the first instruction's nine only once the window is known to hold them.
    if (p[LOAD] != uint8_t(Opcode::LD16_ABS) || p[MOVE] != uint8_t(Opcode::MOVI) || p[MOVE + 1] != uint8_t(Reg::CX) ||
        !sequence_may_run(c, ELEMENT, 3) || operand_at(p, MOVE + 2) != 1 || p[ELEMENT] != uint8_t(Opcode::ELEM))
        return false;
    const uint16_t subscript_at = operand_at(p, LOAD + 1);
    if (!c.data.holds(subscript_at, 2) || c.sp < 4 || !c.stack.holds(uint16_t(c.sp - 4), 4) ||
        !c.clear_of_code(uint16_t(c.sp - 4), 4))
        return false;
    c.stack.store<uint16_t>(uint16_t(c.sp - 2), operand_at(p, 0));
    c.stack.store<uint16_t>(uint16_t(c.sp - 4), c.data.load<uint16_t>(subscript_at));
    c.sp = uint16_t(c.sp - 4);
    c.regs.cx() = 1;
    c.left -= 3;
    c.pc += ELEMENT + 1;
    execute<Opcode::ELEM>(c);
    return true;
}

template <>
BASRUN_HOT void execute<Opcode::PUSH>(ExecutionContext& c) {
    if (!element_of_variable(c)) c.push16(c.fetch16());
}

}  // namespace basrun::platform
