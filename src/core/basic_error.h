#pragma once
// A BASIC error or fatal condition raised by a run-time routine: an exception that unwinds the
// native routine to the interpreter's native-call site, where deliver() hands it to the
// run-time's error path with the routine's frame record still linked.

#include <cstdint>
#include <optional>

#include "abi/errors.h"
#include "platform/cpu/traps.h"
#include "platform/memory.h"

namespace basrun::core {

class Runtime;

class BasicError final : public platform::NativeUnwind {
public:
    BasicError(Runtime& runtime, uint16_t code, std::optional<platform::FarAddress> location = {})
        : m_runtime(&runtime), m_code(code), m_location(location) {}
    uint16_t code() const { return m_code; }
    // Where the error counts as raised, when that is not the routine that raised it.
    std::optional<platform::FarAddress> location() const { return m_location; }
    void deliver(platform::Cpu& cpu) const override;

private:
    Runtime* m_runtime;
    uint16_t m_code;
    std::optional<platform::FarAddress> m_location;
};

// Raises BASIC error `code` (1-255), or a message number of a fatal class. Error 0 stands for
// 9000h "String space corrupt".
[[noreturn]] void raise_error(Runtime& runtime, uint16_t code);

}  // namespace basrun::core
