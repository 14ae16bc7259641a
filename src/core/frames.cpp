#include "core/frames.h"

#include <algorithm>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/message_table.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

}  // namespace

FarAddress pop_far_return(platform::Cpu& cpu) {
    const uint16_t ip = cpu.pop16();
    const uint16_t cs = cpu.pop16();
    return {cs, ip};
}

void jump_far(platform::Cpu& cpu, FarAddress to) {
    cpu.regs().cs() = to.segment;
    cpu.regs().ip = to.offset;
}

std::vector<uint32_t> far_references(const RuntimeState& state, uint16_t from) {
    auto& memory = state.memory();
    const uint16_t ss = state.segment();
    std::vector<uint32_t> references;
    const auto scan = [&](uint16_t low, uint16_t high) {
        for (uint32_t at = low; at + 4 <= high; at += 2) {
            const uint16_t offset = memory.read16(ss, uint16_t(at)), segment = memory.read16(ss, uint16_t(at + 2));
            references.push_back(FarAddress{segment, offset}.packed());
        }
    };
    uint16_t low = from;
    // Frames lie ever higher up the stack; a chain that does not is not followed.
    for (uint16_t at = state.current_frame(); at != 0;) {
        const BasicFrame frame(memory, ss, at);
        if (low < frame.base()) scan(low, frame.base());
        const uint16_t previous = frame.previous_frame();
        if (at == state.main_frame() || previous <= at) break;
        low = uint16_t(at + abi::frame::LAST_ARGUMENT);
        at = previous;
    }
    std::sort(references.begin(), references.end());
    return references;
}

std::vector<uint32_t> far_references(Runtime& runtime) {
    return far_references(runtime.state(), runtime.cpu().regs().sp());
}

bool refers_into(const std::vector<uint32_t>& references, uint16_t segment, uint16_t low, uint32_t end) {
    const auto first = std::lower_bound(references.begin(), references.end(), FarAddress{segment, low}.packed());
    if (first == references.end()) return false;
    const FarAddress reference = FarAddress::unpack(*first);
    return reference.segment == segment && reference.offset < end;
}

void Frames::check_stack(uint16_t sp, uint16_t local_size) const {
    const uint32_t needed = uint32_t(local_size) + abi::frame::RECORD_BYTES;
    if (sp < needed || sp - needed < m_runtime.state().stack_limit())
        raise_error(m_runtime, abi::message::OUT_OF_STACK);
}

BasicFrame Frames::current() const {
    auto& s = m_runtime.state();
    return BasicFrame(s.memory(), s.segment(), s.current_frame());
}

uint16_t Frames::enter(uint16_t local_size, StackCheck check, ZeroLocals zero) {
    auto& cpu = m_runtime.cpu();
    auto& regs = cpu.regs();
    auto& s = m_runtime.state();
    if (check == StackCheck::Yes) check_stack(regs.sp(), local_size);

    cpu.push16(regs.bp());
    const uint16_t frame = regs.sp();
    cpu.push16(s.current_frame());
    cpu.push16(regs.si());
    cpu.push16(regs.di());
    cpu.push16(local_size);
    cpu.push16(0);
    regs.sp() = uint16_t(regs.sp() - local_size);
    if (zero == ZeroLocals::Yes) m_runtime.memory().fill(regs.ss(), regs.sp(), local_size, 0);
    regs.bp() = frame;
    s.set_current_frame(frame);
    s.set_nesting_level(uint16_t(s.nesting_level() + 1));
    return frame;
}

void Frames::bind_routines() {
    auto& rt = m_runtime;
    struct Entry {
        uint16_t number;
        StackCheck check;
        ZeroLocals zero;
    };
    // The frame entries take the local size and return into the code that called them, below
    // the far return address of whoever called that code.
    const Entry entries[] = {
        {routine::FRAME_ENTRY, StackCheck::Yes, ZeroLocals::No},
        {routine::FRAME_ENTRY_UNCHECKED, StackCheck::No, ZeroLocals::No},
        {routine::SUB_FRAME_ENTRY, StackCheck::Yes, ZeroLocals::Yes},
        {routine::SUB_FRAME_ENTRY_UNCHECKED, StackCheck::No, ZeroLocals::Yes},
    };
    for (const auto& e : entries) {
        rt.bind(e.number, [this, e](platform::Cpu& cpu) {
            auto& regs = cpu.regs();
            const uint16_t size = m_runtime.memory().read16(regs.ss(), uint16_t(regs.sp() + 4));
            // The frame goes where the caller's stack pointer is once this call's return address
            // and argument are gone; the check comes before anything moves.
            if (e.check == StackCheck::Yes) check_stack(uint16_t(regs.sp() + 6), size);
            const FarAddress back = pop_far_return(cpu);
            cpu.pop16();
            enter(size, StackCheck::No, e.zero);
            jump_far(cpu, back);
        });
    }

    // Frame exit takes the number of argument bytes the SUB or FUNCTION was called with and
    // returns to its caller, removing them.
    rt.bind(routine::FRAME_EXIT, [this](platform::Cpu& cpu) {
        auto& regs = cpu.regs();
        auto& s = m_runtime.state();
        pop_far_return(cpu);
        const uint16_t argument_bytes = cpu.pop16();
        const BasicFrame frame = current();
        s.set_nesting_level(uint16_t(s.nesting_level() - 1));
        s.set_current_frame(frame.previous_frame());
        regs.si() = frame.saved_si();
        regs.di() = frame.saved_di();
        regs.sp() = frame.address();
        regs.bp() = cpu.pop16();
        const FarAddress back = pop_far_return(cpu);
        regs.sp() = uint16_t(regs.sp() + argument_bytes);
        jump_far(cpu, back);
    });

    rt.bind(routine::GOSUB, [this](platform::Cpu& cpu) {
        auto& s = m_runtime.state();
        if (uint16_t(cpu.regs().sp() + 4) < s.stack_limit()) raise_error(m_runtime, abi::message::OUT_OF_STACK);
        const FarAddress back = pop_far_return(cpu);
        s.set_nesting_level(uint16_t(s.nesting_level() + 1));
        const BasicFrame frame = current();
        frame.set_gosub_count(uint16_t(frame.gosub_count() + 1));
        jump_far(cpu, back);
    });

    // RETURN jumps to the near return point the GOSUB left, in the code segment it was called from.
    rt.bind(routine::RETURN, [this](platform::Cpu& cpu) {
        auto& s = m_runtime.state();
        const BasicFrame frame = current();
        if (frame.gosub_count() == 0) raise_error(m_runtime, abi::error::RETURN_WITHOUT_GOSUB);
        const FarAddress back = pop_far_return(cpu);
        const uint16_t return_point = cpu.pop16();
        frame.set_gosub_count(uint16_t(frame.gosub_count() - 1));
        s.set_nesting_level(uint16_t(s.nesting_level() - 1));
        if (return_point == 0) {
            // An event handler's GOSUB: the event component decides where execution goes on.
            m_runtime.return_from_event(cpu);
            return;
        }
        jump_far(cpu, {back.segment, return_point});
    });

    bind_computed_jumps();
}

}  // namespace basrun::core
