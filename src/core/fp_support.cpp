/*
 * Starts, resets and shuts down the floating-point unit for the program, and turns its traps into
 * BASIC errors. Callers reach control() with a function number through a far entry, whose address
 * Start publishes in the run-time state together with those of the control setting and the trap
 * status. CompleteStart then takes over the exception vector, and Shutdown gives it back.
 * bind_routines() must run before either, as it creates the two addresses they hand out.
 */
#include "core/fp_support.h"

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/bios/bios.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"

namespace basrun::core {

namespace {

constexpr uint16_t EQUIPMENT_MATH_COPROCESSOR = 0x0002;

// What each floating-point exception becomes as a BASIC error.
struct ExceptionMapping {
    platform::FpuException exception;
    abi::error::Code error;
};
constexpr ExceptionMapping EXCEPTION_ERRORS[] = {
    {platform::FpuException::InvalidOperation, abi::error::OVERFLOW},
    {platform::FpuException::Denormal, abi::error::ILLEGAL_FUNCTION_CALL},
    {platform::FpuException::ZeroDivide, abi::error::DIVISION_BY_ZERO},
    {platform::FpuException::Overflow, abi::error::OVERFLOW},
    {platform::FpuException::Underflow, abi::error::OVERFLOW},
    {platform::FpuException::Inexact, abi::error::ILLEGAL_FUNCTION_CALL},
    {platform::FpuException::StackOverflow, abi::error::ILLEGAL_FUNCTION_CALL},
    {platform::FpuException::StackUnderflow, abi::error::ILLEGAL_FUNCTION_CALL},
    {platform::FpuException::NegativeSquareRoot, abi::error::ILLEGAL_FUNCTION_CALL},
};

abi::error::Code error_for(platform::FpuException exception) {
    for (const auto& m : EXCEPTION_ERRORS)
        if (m.exception == exception) return m.error;
    return abi::error::ILLEGAL_FUNCTION_CALL;
}

}  // namespace

void FpSupport::bind_routines() {
    m_control_entry = m_runtime.bind_c_level_routine("fp_support control",
                                                     platform::far_routine([this](uint16_t function) -> uint16_t {
                                                         // The caller sees 0 for success and 0xFFFF for
                                                         // failure.
                                                         return control(FpFunction(function)) ? 0 : 0xFFFF;
                                                     }));
    m_exception_handler = m_runtime.bind_main_routine("floating-point exception", [this](platform::Cpu& cpu) {
        auto& fpu = cpu.fpu();
        const auto exception = fpu.last_trap();
        // The status word is copied before the exceptions are cleared, while it still shows what
        // caused the trap.
        if (m_runtime.has_program()) m_runtime.state().set_fp_trap_status(fpu.status_word());
        // The unit is tidied up before the error is raised, because raise_error does not come back
        // here.
        fpu.acknowledge_trap();
        fpu.clear_exceptions();
        raise_error(m_runtime, error_for(exception));
    });
    m_runtime.bind(abi::routine::FLOAT_RESET, platform::far_routine([this] { reset_unit(); }));
}

void FpSupport::reset_unit() {
    auto& fpu = m_runtime.cpu().fpu();
    fpu.reset();
    // Loaded after the reset, which would otherwise undo it.
    fpu.set_control_word(FP_CONTROL_SETTING);
}

bool FpSupport::control(FpFunction function) {
    auto& dos = m_runtime.dos();
    switch (function) {
        case FpFunction::Start: {
            if (!(m_runtime.machine().bios().equipment() & EQUIPMENT_MATH_COPROCESSOR)) return false;
            if (m_runtime.has_program()) {
                auto& s = m_runtime.state();
                // Three far addresses of 4 bytes each lie side by side here, hence the steps of 4
                // and 8.
                s.set_far_at(state::fp_support, m_control_entry);
                s.set_far_at(state::fp_support + 4, s.address_of(state::fp_control_setting));
                s.set_far_at(state::fp_support + 8, s.address_of(state::fp_trap_status));
                s.set_fp_control_setting(FP_CONTROL_SETTING);
            }
            return true;
        }
        case FpFunction::CompleteStart:
            // Taken only once: a second start would save this handler as the previous vector, and
            // Shutdown would then put back the handler itself.
            if (!m_vector_taken) {
                m_saved_exception_vector = dos.vector(platform::FPU_EXCEPTION_VECTOR);
                dos.set_vector(platform::FPU_EXCEPTION_VECTOR, m_exception_handler);
                m_vector_taken = true;
            }
            reset_unit();
            return true;
        case FpFunction::ResetAfterError:
        case FpFunction::ResetAfterErrorToo: reset_unit(); return true;
        case FpFunction::Shutdown:
            if (m_vector_taken) {
                dos.set_vector(platform::FPU_EXCEPTION_VECTOR, m_saved_exception_vector);
                // Cleared so that a repeated Shutdown leaves the vector alone and a later
                // CompleteStart takes it afresh.
                m_vector_taken = false;
            }
            m_runtime.cpu().fpu().reset();
            return true;
    }
    // Reached by a number outside the enumeration, which is possible because the far entry casts
    // whatever word it is given.
    return false;
}

}  // namespace basrun::core
