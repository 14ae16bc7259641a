#pragma once
// The string functions and statements compiled code calls: concatenation, appending, comparison, LEN,
// SADD, ASC, CHR$, SPACE$, STRING$, LEFT$, RIGHT$, MID$ (function and statement), INSTR,
// UCASE$, LCASE$, LTRIM$, RTRIM$, VARPTR$, LSET, RSET, and fixed-length strings.
//
// Strings come as descriptor addresses; a fixed-length string as a far address and a length,
// where a length of 0 means the far address names a variable-length string's descriptor.
// Every string argument that is a temporary is released once its characters have been taken.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {

class Strings;

// A string named either way: a fixed-length one by address and length, or a descriptor.
struct StringOperand {
    platform::FarAddress address;
    uint16_t length;  // 0: `address` is a descriptor's
};

class StringFunctions {
public:
    StringFunctions(core::Runtime& runtime, Strings& strings) : m_runtime(runtime), m_strings(strings) {}
    void bind_routines();

    uint16_t concatenate(uint16_t a, uint16_t b);
    // target = target + source, in place when the target's string can grow where it lies.
    void append(uint16_t source, uint16_t target);
    // target = target + CHR$(code), with no temporary when the target can grow where it lies.
    void append_character(int16_t code, uint16_t target);
    // Negative, zero or positive as a is below, equal to or above b; both released.
    int compare(uint16_t a, uint16_t b);
    // compare(MID$(s, start, n), b) with no temporary for the MID$.
    int compare_mid(uint16_t s, int16_t start, int16_t n, uint16_t b);
    uint16_t length(uint16_t s);
    uint16_t sadd(uint16_t s);
    uint16_t asc(uint16_t s);
    // ASC(MID$(s, start, n)) with no temporary for the MID$.
    uint16_t asc_mid(uint16_t s, int16_t start, int16_t n);
    uint16_t chr(int16_t code);
    uint16_t fill(int16_t count, uint8_t character);
    uint16_t string_of(int16_t count, uint16_t s);
    uint16_t left(uint16_t s, int16_t n);
    uint16_t right(uint16_t s, int16_t n);
    uint16_t mid(uint16_t s, int16_t start, int16_t n);
    uint16_t instr(int16_t start, uint16_t s, uint16_t pattern);
    uint16_t change_case(uint16_t s, bool upper);
    uint16_t trim(uint16_t s, bool leading);
    uint16_t varptr_string(uint16_t address, uint16_t type_code);
    void mid_statement(StringOperand target, uint16_t source, int16_t n, int16_t start);
    void set_justified(uint16_t source, StringOperand target, bool right);
    void fixed_assign(StringOperand source, StringOperand target);
    uint16_t fixed_value(StringOperand source);
    void swap(StringOperand a, StringOperand b);

private:
    struct View {
        uint16_t length;
        uint16_t address;
    };
    View view(uint16_t descriptor) const;
    // The order of two runs of characters in the data segment, as compare() gives it.
    int order(View a, View b) const;
    // Where an operand's characters are and how many (a descriptor's length when 0).
    platform::FarAddress characters(StringOperand s) const;
    uint16_t length_of(StringOperand s) const;
    std::vector<uint8_t> bytes(StringOperand s) const;
    // `length` characters at `at` as host bytes: in place when they are plain RAM in one piece,
    // otherwise read into `copy`.
    std::span<const uint8_t> host_bytes(platform::FarAddress at, uint16_t length, std::vector<uint8_t>& copy) const;
    // Puts characters into a fixed-length target: cut to its length, at its start or its end,
    // the rest blanks.
    enum class Justify : uint8_t { Left, Right };
    void place(StringOperand target, platform::FarAddress from, uint16_t count, Justify justify) const;
    void place(StringOperand target, std::span<const uint8_t> text) const;
    void release(uint16_t descriptor);
    uint16_t empty() const;
    [[noreturn]] void illegal() const;

    core::Runtime& m_runtime;
    Strings& m_strings;
};

}  // namespace basrun::strings
