#pragma once
// A BASIC error or fatal condition raised by a run-time routine: an exception that unwinds the
// native routine to the interpreter's native-call site, where deliver() hands it to the
// run-time's error path with the routine's frame record still linked.

#include <cstdint>

#include "platform/cpu/traps.h"

namespace basrun::core {

class Runtime;

class BasicError final : public platform::NativeUnwind {
public:
    BasicError(Runtime& runtime, uint16_t code) : m_runtime(&runtime), m_code(code) {}
    uint16_t code() const { return m_code; }
    void deliver(platform::Cpu& cpu) const override;

private:
    Runtime* m_runtime;
    uint16_t m_code;
};

// Raises BASIC error `code` (1-255), or a message number of a fatal class. Error 0 stands for
// 9000h "String space corrupt".
[[noreturn]] void raise_error(Runtime& runtime, uint16_t code);

}  // namespace basrun::core
