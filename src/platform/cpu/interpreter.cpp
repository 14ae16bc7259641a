// The interpreter loop. Dispatch is a computed goto through a table generated from
// opcodes.def; every handler ends in its own copy of the dispatch, so the host's branch
// predictor sees one indirect jump per opcode. Between instructions the loop tests one flag,
// m_attention, and the budget; everything slow (interrupts, stop, halt, nested return) hangs
// off that flag.

#include "platform/cpu/context.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/exec_control.h"
#include "platform/cpu/exec_float.h"
#include "platform/cpu/exec_integer.h"
#include "platform/cpu/exec_memory.h"
#include "platform/cpu/exec_ports.h"
#include "platform/cpu/exec_stack.h"

namespace basrun::platform {

// flatten: every handler and the inline memory accessors are inlined into the loop.
[[gnu::flatten]] uint64_t Cpu::run(uint64_t max_instructions) {
    static void* const DISPATCH_TABLE[] = {
#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) &&opcode_##name,
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE
    };
    static_assert(std::size(DISPATCH_TABLE) == OPCODE_COUNT);

    ExecutionContext c(*this);
    const uint64_t first = m_instructions;
    uint8_t opcode = 0;
    // A halt, a stop asked for before the call, or an interrupt that became pending without a
    // notification are all found by looking once before the first instruction.
    m_attention = true;

    try {
        goto check;

#define BASRUN_DISPATCH()                                                                                    \
    if (__builtin_expect(m_attention, 0) || __builtin_expect(c.executed == max_instructions, 0)) goto check; \
    c.instruction_ip = c.ip;                                                                                 \
    ++c.executed;                                                                                            \
    opcode = c.fetch8();                                                                                     \
    goto*(opcode < OPCODE_COUNT ? DISPATCH_TABLE[opcode] : &&invalid_opcode);

#define BASRUN_OPCODE(name, method, mnemonic, format, meaning) \
    opcode_##name : execute<Opcode::name>(c);                  \
    BASRUN_DISPATCH()
#include "platform/cpu/opcodes.def"
#undef BASRUN_OPCODE

    invalid_opcode:
        c.invalid_instruction(opcode);

    check:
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
        if (c.executed == max_instructions) goto leave;
        c.instruction_ip = c.ip;
        ++c.executed;
        opcode = c.fetch8();
        goto*(opcode < OPCODE_COUNT ? DISPATCH_TABLE[opcode] : &&invalid_opcode);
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
