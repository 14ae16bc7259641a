#include "core/patch_trap.h"

#include <fmt/format.h>

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/opcodes.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::core {

namespace {

constexpr uint16_t FAR_CALL_SIZE = 5;

// The four words the trap keeps while it works, in the RuntimeState's fixed cells.
struct TrapCells {
    static constexpr uint16_t RETURN_OFFSET = 0, RETURN_SEGMENT = 2, FLAGS = 4, NUMBER = 6;
};

}  // namespace

void PatchTrap::bind_routines() {
    m_handler = m_runtime.bind_main_routine("patch trap", [this](platform::Cpu& cpu) { trap(cpu); });
}

void PatchTrap::install() {
    if (m_installed) return;
    auto& memory = m_runtime.memory();
    const uint16_t cs = m_runtime.main_code_segment();
    memory.write_far(cs, code_segment::SAVED_PATCH_TRAP_VECTOR, m_runtime.dos().vector(abi::VECTOR_PATCH_TRAP));
    m_runtime.dos().set_vector(abi::VECTOR_PATCH_TRAP, m_handler);
    m_installed = true;
}

void PatchTrap::remove() {
    if (!m_installed) return;
    const FarAddress saved =
        m_runtime.memory().read_far(m_runtime.main_code_segment(), code_segment::SAVED_PATCH_TRAP_VECTOR);
    m_runtime.dos().set_vector(abi::VECTOR_PATCH_TRAP, saved);
    m_installed = false;
}

void PatchTrap::trap(platform::Cpu& cpu) {
    auto& memory = m_runtime.memory();
    auto& regs = cpu.regs();
    // The interrupt frame: IP (at the number bytes), CS, FLAGS; above it the compiled call's
    // far return address.
    const uint16_t number_ip = cpu.pop16();
    const uint16_t stub_cs = cpu.pop16();
    const uint16_t flags = cpu.pop16();
    const uint16_t return_ip = cpu.pop16();
    const uint16_t return_cs = cpu.pop16();

    uint16_t number = memory.read8(stub_cs, number_ip);
    if (number == abi::ROUTINE_NUMBER_ESCAPE) {
        number = uint16_t(abi::ROUTINE_NUMBER_ONE_BYTE_LIMIT + memory.read8(stub_cs, uint16_t(number_ip + 1)));
    } else if (number == abi::ROUTINE_NUMBER_UNDEFINED) {
        m_runtime.not_implemented(fmt::format("the routine-number byte FEh at {:04X}:{:04X}", stub_cs, number_ip));
    }
    if (number >= abi::ROUTINE_COUNT) m_runtime.not_implemented(fmt::format("run-time routine {}", number));

    if (m_runtime.has_program()) {
        auto& s = m_runtime.state();
        s.set_word_at(uint16_t(state::patch_trap_cells + TrapCells::RETURN_OFFSET), return_ip);
        s.set_word_at(uint16_t(state::patch_trap_cells + TrapCells::RETURN_SEGMENT), return_cs);
        s.set_word_at(uint16_t(state::patch_trap_cells + TrapCells::FLAGS), flags);
        s.set_word_at(uint16_t(state::patch_trap_cells + TrapCells::NUMBER), number);
    }

    const FarAddress routine = m_runtime.routine_address(number);
    const uint16_t call_ip = uint16_t(return_ip - FAR_CALL_SIZE);
    const FarAddress stub = {stub_cs, uint16_t(number_ip - 2)};
    // Only a real 5-byte far call to this very stub (CALLF, or the call an element address
    // makes) is rewritten; any other way of reaching the trap (a call through a pointer, a
    // jump) still gets the routine, but no code bytes are touched.
    const uint8_t call_opcode = memory.read8(return_cs, call_ip);
    const bool is_far_call_to_stub =
        (call_opcode == uint8_t(platform::Opcode::CALLF) || call_opcode == uint8_t(platform::Opcode::ELEM)) &&
        memory.read_far(return_cs, uint16_t(call_ip + 1)) == stub;
    regs.flags = flags;
    if (is_far_call_to_stub) {
        memory.write_far(return_cs, uint16_t(call_ip + 1), routine);
        regs.cs() = return_cs;
        regs.ip = call_ip;
        return;
    }
    cpu.push16(return_cs);
    cpu.push16(return_ip);
    regs.cs() = routine.segment;
    regs.ip = routine.offset;
}

}  // namespace basrun::core
