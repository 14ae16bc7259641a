// The interpreter loop. Dispatch is a computed goto through a table generated from
// opcodes.def; every handler ends in its own copy of the dispatch, so the host's branch
// predictor sees one indirect jump per opcode. Between instructions the loop counts down to
// one mark, look_at: the end of the budget, or now when m_attention was raised. Everything
// slow (interrupts, stop, halt, nested return) hangs off that flag.

#include <algorithm>

#include "platform/cpu/context.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/exec_control.h"
#include "platform/cpu/exec_elements.h"
#include "platform/cpu/exec_float.h"
#include "platform/cpu/exec_fused.h"
#include "platform/cpu/exec_integer.h"
#include "platform/cpu/exec_memory.h"
#include "platform/cpu/exec_ports.h"
#include "platform/cpu/exec_stack.h"

namespace basrun::platform {

void copy_instruction(Memory& memory, uint16_t cs, uint16_t ip, uint8_t (&to)[MAX_INSTRUCTION_SIZE]) {
    to[0] = memory.read8(cs, ip);
    const std::optional<Opcode> opcode = decode_opcode(to[0]);
    const uint16_t size = opcode ? instruction_size(*opcode) : 1;
    for (uint16_t i = 1; i < size; ++i) to[i] = memory.read8(cs, uint16_t(ip + i));
}

// flatten: every handler and the inline memory accessors are inlined into the loop. GCC's
// global common subexpression elimination works against a computed-goto loop (its manual says
// so), here by some 5% more host instructions per instruction.
#if defined(__GNUC__) && !defined(__clang__)
#define BASRUN_INTERPRETER_LOOP [[gnu::flatten, gnu::optimize("no-gcse")]]
#else
#define BASRUN_INTERPRETER_LOOP [[gnu::flatten]]
#endif
BASRUN_INTERPRETER_LOOP uint64_t Cpu::run(uint64_t max_instructions) {
    // All 256 byte values, so that dispatch needs no range check. Labels cannot be put into a
    // table made once outside this function, so each run fills its own: a few hundred stores
    // beside the thousands of instructions a run takes.
    void* dispatch_table[256];
    for (void*& entry : dispatch_table) entry = &&invalid_opcode;
#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) \
    dispatch_table[static_cast<int>(Opcode::name)] = &&opcode_##name;
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE

    ExecutionContext c(*this);
    const uint64_t first = m_instructions;
    uint8_t opcode = 0;
    // A halt, a stop asked for before the call, or an interrupt that became pending without a
    // notification are all found by looking once before the first instruction.
    m_attention = true;

    try {
        goto check;

// The count is taken first and runs below zero at the mark: one host subtraction and branch.
// The mark puts back the instruction that was not begun.
#define BASRUN_DISPATCH()                                                     \
    if (__builtin_expect(int64_t(--c.left) < 0, 0)) goto at_mark;             \
    if (__builtin_expect(!c.instruction_in_window(), 0)) goto outside_window; \
    opcode = *c.pc++;                                                         \
    goto* dispatch_table[opcode];

#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) \
    opcode_##name : execute<Opcode::name>(c);                  \
    BASRUN_DISPATCH()
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE

    invalid_opcode:
        c.invalid_instruction(opcode);

    outside_window:
        opcode = c.fetch_copied_instruction();
        goto* dispatch_table[opcode];

    at_mark:
        ++c.left;
    check:
        c.leave_copy();
        if (m_attention) {
            m_attention = false;
            if (m_nested_returned) goto leave;
            c.store();
            take_hardware_interrupt();
            c.load();
            if (m_halted) goto leave;
            // A stop waits until every nested run has come back to the outermost loop.
            if (m_stop_requested && m_nested_depth == 0) {
                m_stop_requested = false;
                goto leave;
            }
        }
        if (c.executed() == max_instructions) goto leave;
        // An interrupt taken just now is looked at again after one instruction of its handler.
        // The mark stays within 2^62 instructions, so that `left` is never negative as a signed
        // count; a longer budget passes a mark on the way.
        c.look_at_instruction(m_attention ? c.executed() + 1
                                          : std::min(max_instructions, c.executed() + (uint64_t(1) << 62)));
        --c.left;
        if (!c.instruction_in_window()) goto outside_window;
        opcode = *c.pc++;
        goto* dispatch_table[opcode];
#undef BASRUN_DISPATCH

    leave:
        c.store();
        return m_instructions - first;
    } catch (...) {
        // A native handler already left the registers as it wanted them.
        if (!c.stored) c.store();
        throw;
    }
}

}  // namespace basrun::platform
