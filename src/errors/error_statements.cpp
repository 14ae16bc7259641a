// The routines compiled code calls: ERROR, ON ERROR GOTO, RESUME in its three forms, ERR, ERL,
// STOP, TRON, TROFF and the line trace; and the divide-error and overflow traps.

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/critical_errors.h"
#include "core/frames.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "errors/error_trapping.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::errors {

using core::BasicFrame;
using core::ModuleHeader;
using core::raise_error;
using platform::far_routine;

namespace {

namespace routine = abi::routine;

// The far return address of a routine that links no frame record: on top of the stack.
FarAddress return_address_on_stack(platform::Cpu& cpu) {
    auto& regs = cpu.regs();
    // Only reads: the address stays on the stack until the caller pops it.
    return cpu.memory().read_far(regs.ss(), regs.sp());
}

}  // namespace

void ErrorTrapping::bind_routines() {
    auto& rt = m_runtime;
    m_on_error_search = rt.bind_direct_routine("ON ERROR handler search", [this] { search_handler(); });
    m_restore_vectors = rt.bind_direct_routine("restore trap vectors", [this] { restore_trap_vectors(); });
    m_set_vectors = rt.bind_direct_routine("set trap vectors", [this] { set_trap_vectors(); });

    rt.bind(routine::ERROR, far_routine([this](int16_t n) {
                // Codes 1 to 255 pass. The parameter is signed, so a word of 8000h or more arrives
                // negative and is refused along with 0.
                if (n <= 0 || n > 255) raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
                raise_error(m_runtime, uint16_t(n));
            }));
    rt.bind(routine::ERR, far_routine([this]() -> uint16_t { return m_runtime.state().error_code(); }));
    rt.bind(routine::ERL, far_routine([this]() -> uint32_t { return m_runtime.state().error_line(); }));
    // A handler belongs to a module, not to the program. The caller's code segment leads to its
    // header, the header to its data block, and the handler is stored there.
    rt.bind(routine::ON_ERROR_GOTO, far_routine([this](platform::Cpu& cpu, uint16_t handler) {
                auto& s = m_runtime.state();
                const FarAddress caller = read_record(cpu.regs().bp()).return_address;
                const ModuleHeader header(m_runtime.memory(), caller.segment);
                // GOTO 0 arrives as a value of its own and is stored as 0, which means no handler.
                const uint16_t value = handler == abi::ON_ERROR_GOTO_ZERO ? 0 : handler;
                core::ModuleDataBlock(m_runtime.memory(), s.segment(), header.data_block()).set_handler(value);
                // Inside a handler, GOTO 0 hands the trapped error on, where it was raised; as the
                // handler is still active nobody traps it.
                if (value == 0 && s.handler_active())
                    throw core::BasicError(m_runtime, s.error_code(), s.error_address());
            }));

    // RESUME goes back to the statement that failed, RESUME NEXT to the one after it; both
    // find it in the line table of the handler's module.
    struct ResumeForm {
        uint16_t number;
        std::optional<uint16_t> (ErrorTrapping::*target)(uint16_t, uint16_t) const;
    };
    const ResumeForm forms[] = {
        {routine::RESUME, &ErrorTrapping::statement_start_before},
        {routine::RESUME_NEXT, &ErrorTrapping::statement_start_from},
    };
    for (const auto& form : forms) {
        // form is captured by value because the forms array is gone by the time compiled code
        // calls the routine.
        rt.bind(form.number, [this, form](platform::Cpu& cpu) {
            begin_resume();
            const uint16_t module = return_address_on_stack(cpu).segment;
            // begin_resume has cleared the error code but not the error address, so the search can
            // still start from it.
            const auto target = (this->*form.target)(module, m_runtime.state().error_address().offset);
            // Raised before the pops, while the return address is still on the stack.
            if (!target) raise_error(m_runtime, abi::message::NO_LINE_NUMBER);
            cpu.pop16();
            cpu.pop16();
            resume_at(cpu, module, *target, true);
        });
    }
    // From the top the stack holds the return offset, the return segment and the target line's
    // offset, so the order of the pops matters. The target is an offset in the segment that
    // called.
    rt.bind(routine::RESUME_LINE, [this](platform::Cpu& cpu) {
        begin_resume();
        auto& s = m_runtime.state();
        cpu.pop16();  // the return offset: RESUME goes elsewhere
        const uint16_t module = cpu.pop16();
        const uint16_t target = cpu.pop16();
        const BasicFrame handler_frame = m_frames.current();
        const BasicFrame owner(m_runtime.memory(), s.segment(), handler_frame.previous_frame());
        // The handler's frame is left if it stands on an event handler's frame or at nesting level
        // 1. Otherwise, say at level 3, the frame stays and resume_at makes it level 0.
        const bool leave = is_event_handler_frame(owner) || s.nesting_level() == 1;
        resume_at(cpu, module, target, leave);
    });

    // STOP is raised like an error, so it takes the same path as one.
    rt.bind(routine::STOP, far_routine([this]() {
                m_runtime.console_newline();
                raise_error(m_runtime, abi::message::STOP);
            }));
    rt.bind(routine::TRON, far_routine([this]() {
                auto& s = m_runtime.state();
                s.set_runtime_flags(uint16_t(s.runtime_flags() | core::runtime_flag::TRACE));
            }));
    rt.bind(routine::TROFF, far_routine([this]() {
                auto& s = m_runtime.state();
                s.set_runtime_flags(uint16_t(s.runtime_flags() & ~core::runtime_flag::TRACE));
            }));
    rt.bind(routine::LINE_TRACE, far_routine([this](platform::Cpu& cpu) { line_trace(cpu); }));
}

// Needs bind_routines and a bound data segment first. The old vectors come back at termination and
// before a SHELL; after the SHELL the run-time's own are set again.
void ErrorTrapping::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_on_error_search(m_on_error_search);
    s.set_far_at(core::hook_slot(core::HookSlot::TerminateRestoreVectors), m_restore_vectors);
    s.set_far_at(core::hook_slot(core::HookSlot::ShellBeforeRestoreVectors), m_restore_vectors);
    s.set_far_at(core::hook_slot(core::HookSlot::ShellAfterSetVectors), m_set_vectors);
}

// Shared by the three RESUME forms. Whether a handler was active is noted before the flag is
// cleared, as the test below would otherwise fail every RESUME. ERR reads 0 from here on.
void ErrorTrapping::begin_resume() {
    auto& s = m_runtime.state();
    const bool was_active = s.handler_active() != 0;
    s.set_error_code(0);
    s.set_handler_active(0);
    if (!was_active) raise_error(m_runtime, abi::error::RESUME_WITHOUT_ERROR);
}

// Moves execution to code_segment:target, either back in the owner's frame or still in the
// handler's.
void ErrorTrapping::resume_at(platform::Cpu& cpu, uint16_t code_segment, uint16_t target, bool leave_frame) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& regs = cpu.regs();
    if (leave_frame) {
        // Out of the handler's frame as a SUB's frame is left, onto the owner's stack.
        const BasicFrame handler_frame = m_frames.current();
        const BasicFrame owner(rt.memory(), s.segment(), handler_frame.previous_frame());
        s.set_nesting_level(uint16_t(s.nesting_level() - 1));
        // handler_frame was taken from the current frame and must be fetched before this changes
        // it. SI, DI and BP then come from what the handler's frame saved, and SP from the owner's
        // base, which drops everything the handler had on the stack.
        s.set_current_frame(owner.address());
        regs.si() = handler_frame.saved_si();
        regs.di() = handler_frame.saved_di();
        regs.bp() = handler_frame.saved_bp();
        regs.sp() = owner.base();
    } else {
        // AX passes level 0 to the routine in the slot, so the temporaries of every level are
        // given up before the level itself is reset.
        regs.ax() = 0;
        rt.call_routine(s.free_temporaries_from_level());
        s.set_nesting_level(0);
    }
    regs.cs() = code_segment;
    regs.ip = target;
}

void ErrorTrapping::set_trap_vectors() {
    auto& rt = m_runtime;
    auto& dos = rt.dos();
    // Runs at start-up and again after a SHELL. The old vectors are saved just once until they are
    // restored; a second save would take the run-time's own handlers for the old ones, and
    // restoring would then leave them in place.
    if (!m_vectors_taken) {
        m_saved_divide_vector = dos.vector(abi::VECTOR_DIVIDE_ERROR);
        m_saved_overflow_vector = dos.vector(abi::VECTOR_OVERFLOW);
        m_saved_critical_vector = dos.vector(abi::VECTOR_CRITICAL_ERROR);
        m_vectors_taken = true;
    }
    // The stubs are bound once and used again after each restore, so repeated SHELLs take no more
    // stub space. The two handlers raise an error instead of going back to the interrupted code,
    // and so are not bound as IRET routines.
    if (m_divide_handler == FarAddress{}) {
        m_divide_handler = rt.bind_main_routine(
            "divide error", [this](platform::Cpu&) { raise_error(m_runtime, abi::error::DIVISION_BY_ZERO); });
        // Compiled code's own arithmetic runs with BP at the current frame; anything else is
        // a run-time routine that overflowed on the program's behalf.
        m_overflow_handler = rt.bind_main_routine("overflow", [this](platform::Cpu& cpu) {
            const bool compiled_code = cpu.regs().bp() == m_runtime.state().current_frame();
            raise_error(m_runtime, compiled_code ? abi::error::OVERFLOW : abi::error::ILLEGAL_FUNCTION_CALL);
        });
    }
    dos.set_vector(abi::VECTOR_DIVIDE_ERROR, m_divide_handler);
    dos.set_vector(abi::VECTOR_OVERFLOW, m_overflow_handler);
    dos.set_vector(abi::VECTOR_CRITICAL_ERROR, m_critical_errors.handler());
}

void ErrorTrapping::restore_trap_vectors() {
    // Does nothing when the vectors are not taken, so a second call cannot put back vectors that
    // are out of date.
    if (!m_vectors_taken) return;
    auto& dos = m_runtime.dos();
    dos.set_vector(abi::VECTOR_DIVIDE_ERROR, m_saved_divide_vector);
    dos.set_vector(abi::VECTOR_OVERFLOW, m_saved_overflow_vector);
    dos.set_vector(abi::VECTOR_CRITICAL_ERROR, m_saved_critical_vector);
    // Lets the next set_trap_vectors save whatever vectors are in place by then.
    m_vectors_taken = false;
}

}  // namespace basrun::errors
