#include "core/basic_error.h"

#include "core/runtime.h"

namespace basrun::core {

void BasicError::deliver(platform::Cpu& cpu) const {
    // An error met while the dispatcher starts a handler (its frame may not fit) is dispatched
    // in turn; with the handler marked active it can only end the program.
    uint16_t code = m_code;
    std::optional<platform::FarAddress> location = m_location;
    for (;;) {
        try {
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
