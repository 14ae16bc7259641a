#pragma once
// The run-time's critical-error handler (interrupt 24h), ERDEV and ERDEV$.
//
// DOS enters the handler in the middle of a DOS call. The handler never returns to DOS (but to
// answer a nested error with ignore): it records the error for ERDEV and ERDEV$ and raises a
// BASIC error, which unwinds the DOS call as if the run-time routine that made it had raised
// the error itself.

#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
}

namespace basrun::core {

class Runtime;
class RuntimeState;

// What ERDEV and ERDEV$ return from now on; `name` is cut to ERDEV$'s buffer.
void record_device_error(RuntimeState& state, uint16_t word, std::string_view name);

class CriticalErrors {
public:
    explicit CriticalErrors(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();
    platform::FarAddress handler() const { return m_handler; }

private:
    void handle(platform::Cpu& cpu);
    Runtime& m_runtime;
    platform::FarAddress m_handler;
};

}  // namespace basrun::core
