#include "core/basic_error.h"

#include "core/runtime.h"

namespace basrun::core {

void BasicError::deliver(platform::Cpu& cpu) const {
    // A failure met while the error is dispatched is dispatched in its turn (a handler's frame
    // that does not fit is reported where it happened). A failure met then is the dispatcher
    // failing again and again: the program ends with that failure's message alone.
    constexpr int DISPATCHES = 2;
    uint16_t code = m_code;
    std::optional<platform::FarAddress> location = m_location;
    for (int attempt = 0;; ++attempt) {
        try {
            if (attempt >= DISPATCHES) m_runtime->end_with_error(code);
            m_runtime->dispatch_error(cpu, code, location);
            return;
        } catch (const BasicError& again) {
            code = again.code();
            location = again.location();
        }
    }
}

void raise_error(Runtime& runtime, uint16_t code) { throw BasicError(runtime, code); }

}  // namespace basrun::core
