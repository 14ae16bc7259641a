// ON n GOTO and ON n GOSUB, which read the JumpList after their call, and the GOSUB and RETURN
// routines that count in the current frame alone: gosub_count, return_counted and
// return_to_line. Unlike GOSUB (236) and RETURN (240) none of them touches nesting_level.
//
// Each raises its errors while its own far return address is still on top of the stack, so
// the error is located at the call, in the statement's line.

#include <optional>
#include <utility>

#include "abi/module_formats.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/frames.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

constexpr int16_t HIGHEST_SELECTOR = 255;

// Where the routine's far call returns to, which is where its JumpList lies.
FarAddress return_address(platform::Cpu& cpu) {
    auto& regs = cpu.regs();
    return cpu.memory().read_far(regs.ss(), regs.sp());
}

// The selector of ON n, the word above the far return address.
int16_t selector(platform::Cpu& cpu) {
    auto& regs = cpu.regs();
    return int16_t(cpu.memory().read16(regs.ss(), uint16_t(regs.sp() + 4)));
}

}  // namespace

uint16_t Frames::end_counted_gosub(platform::Cpu& cpu) {
    const BasicFrame frame = current();
    if (frame.gosub_count() == 0) raise_error(m_runtime, abi::error::RETURN_WITHOUT_GOSUB);
    frame.set_gosub_count(uint16_t(frame.gosub_count() - 1));
    pop_far_return(cpu);
    return cpu.pop16();
}

void Frames::bind_computed_jumps() {
    auto& rt = m_runtime;
    // The counted GOSUBs refuse a stack pointer below the stack's bottom (not its limit) at
    // their call, the lowest point the GOSUB takes the stack to.
    const auto check_gosub_room = [this](platform::Cpu& cpu) {
        if (cpu.regs().sp() < m_runtime.state().stack_bottom()) raise_error(m_runtime, abi::message::OUT_OF_STACK);
    };
    // The continuation of ON n, or the target that n selects; the call and n come off the stack.
    const auto select = [this](platform::Cpu& cpu) -> std::pair<FarAddress, std::optional<uint16_t>> {
        const int16_t n = selector(cpu);
        if (n < 0 || n > HIGHEST_SELECTOR) raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
        const FarAddress at = pop_far_return(cpu);
        cpu.pop16();
        const JumpList list(m_runtime.memory(), at);
        const FarAddress continuation{at.segment, list.continuation()};
        if (n == 0 || n > list.count()) return {continuation, std::nullopt};
        return {continuation, list.target(uint8_t(n))};
    };

    rt.bind(routine::ON_GOTO, [select](platform::Cpu& cpu) {
        const auto [continuation, target] = select(cpu);
        jump_far(cpu, target ? FarAddress{continuation.segment, *target} : continuation);
    });

    rt.bind(routine::ON_GOSUB, [this, select, check_gosub_room](platform::Cpu& cpu) {
        check_gosub_room(cpu);
        const auto [continuation, target] = select(cpu);
        if (!target) return jump_far(cpu, continuation);
        cpu.push16(continuation.offset);
        if (m_runtime.state().module_flags() & abi::module_flag::GOSUB_COUNTING) {
            const BasicFrame frame = current();
            frame.set_gosub_count(uint16_t(frame.gosub_count() + 1));
        }
        jump_far(cpu, {continuation.segment, *target});
    });

    // The return point is the routine's argument: it stays on the stack as the GOSUB's, and
    // the caller then jumps to the subroutine.
    rt.bind(routine::GOSUB_COUNT, [this, check_gosub_room](platform::Cpu& cpu) {
        check_gosub_room(cpu);
        const FarAddress back = pop_far_return(cpu);
        const BasicFrame frame = current();
        frame.set_gosub_count(uint16_t(frame.gosub_count() + 1));
        jump_far(cpu, back);
    });

    // A return point of 0 ends a subroutine entered as an event handler: the event component
    // takes over from there.
    rt.bind(routine::RETURN_COUNTED, [this](platform::Cpu& cpu) {
        const uint16_t segment = return_address(cpu).segment;
        const uint16_t return_point = end_counted_gosub(cpu);
        if (return_point == 0) return m_runtime.return_from_event(cpu);
        jump_far(cpu, {segment, return_point});
    });

    // Back to the caller, whose code jumps to the line; out of an event handler the line is
    // where the interrupted program resumes.
    rt.bind(routine::RETURN_TO_LINE, [this](platform::Cpu& cpu) {
        const FarAddress back = return_address(cpu);
        const uint16_t return_point = end_counted_gosub(cpu);
        if (return_point == 0) return m_runtime.return_from_event(cpu, back);
        jump_far(cpu, back);
    });
}

}  // namespace basrun::core
