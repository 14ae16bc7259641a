#pragma once
// fp_support: the control entry of the floating-point support over the CPU's floating-point
// unit, and the handler that turns its exceptions into BASIC errors.

#include <cstdint>

#include "platform/memory.h"

namespace basrun::core {

class Runtime;

enum class FpFunction : uint16_t {
    Start = 0,
    ResetAfterError = 1,
    Shutdown = 2,
    CompleteStart = 3,
    ResetAfterErrorToo = 4,
};

// Invalid operation, zero divide and overflow trap; denormal, underflow and inexact are
// masked; 64-bit precision; rounding to nearest.
constexpr uint16_t FP_CONTROL_SETTING = 0x0372;

class FpSupport {
public:
    explicit FpSupport(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();
    // Returns false only when function 0 finds no floating-point support to start.
    bool control(FpFunction function);

private:
    void reset_unit();

    Runtime& m_runtime;
    platform::FarAddress m_control_entry;
    platform::FarAddress m_exception_handler;
    platform::FarAddress m_saved_exception_vector;
    bool m_vector_taken = false;
};

}  // namespace basrun::core
