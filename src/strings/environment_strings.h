#pragma once
// ENVIRON, ENVIRON$ of a name and of a number, and COMMAND$: the process's DOS environment
// block and the command tail of its program segment prefix.
//
// The block is read and rewritten whole through environment_block.h; it may grow up to the
// size of its DOS memory block. Everything in it is the program's to damage: a block that does
// not read back is error 5, never a host failure.

#include <cstdint>
#include <string>

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {

class Strings;

class EnvironmentStrings {
public:
    EnvironmentStrings(core::Runtime& runtime, Strings& strings) : m_runtime(runtime), m_strings(strings) {}
    void bind_routines();

    void environ_statement(uint16_t assignment);
    uint16_t environ_by_name(uint16_t name);
    uint16_t environ_by_number(int16_t n);
    uint16_t command_line();

private:
    std::string take_text(uint16_t descriptor);
    uint16_t new_string(const std::string& text);

    core::Runtime& m_runtime;
    Strings& m_strings;
};

}  // namespace basrun::strings
