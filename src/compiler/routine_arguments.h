#pragma once
// How the arguments of a built-in function or of a statement reach its run-time routine: what
// each one must be, which the checker converts it to, how the code generator passes it, and for
// one that may be left out, the word passed in its place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace basrun::compiler {

enum class ArgumentKind {
    Numeric,  // any numeric type, passed as it is
    Integer,  // numeric, converted to INTEGER
    // A file number: an INTEGER, with "#" before it allowed in a statement.
    FileNumber,
    Long,    // numeric, converted to LONG
    Single,  // numeric, converted to SINGLE and passed by value on the word stack
    Double,  // numeric, converted to DOUBLE and passed by value on the word stack
    // Numeric, passed as a 16-bit word: an INTEGER as it is, any other value through the word
    // conversion, which takes -32768 to 65535 (addresses and segments above 32767 are LONG values).
    Word,
    // Numeric, converted to LONG; an INTEGER is passed as its own 16 bits, widened with zeros
    // rather than with its sign.
    Bits,
    String,
    // A string, passed as it is, or a number, converted to INTEGER; the string form has a routine
    // of its own.
    StringOrInteger,
    Any,               // a numeric or string value
    Variable,          // a variable or array element, by reference (VARPTR)
    StringOrVariable,  // a string value, or a variable of any type (LEN)
    StringVariable,    // SADD
    Array,             // an array name, with or without "()": passed as its descriptor's address
};

// The word an optional statement argument is passed as when it is left out.
constexpr uint16_t OMITTED_ARGUMENT = 0xFFFF;

struct RoutineArgument {
    constexpr RoutineArgument(ArgumentKind argument_kind = ArgumentKind::Numeric) : kind(argument_kind) {}
    ArgumentKind kind;
    bool optional = false;
    uint16_t omitted = 0;  // passed when an optional argument is left out
    // Passed as a (present flag, value) pair: 1 and the value, or 0 and 0 when left out.
    bool flagged = false;
    // Passed as the value (0 when left out), then a word that says whether it was given: -1 or 0.
    bool flag_after = false;
    // Never written in the source: the statement's row always passes `omitted`.
    bool fixed = false;
};

constexpr RoutineArgument optional(ArgumentKind kind, uint16_t omitted = OMITTED_ARGUMENT) {
    RoutineArgument argument(kind);
    argument.optional = true;
    argument.omitted = omitted;
    return argument;
}

constexpr RoutineArgument flagged(ArgumentKind kind) {
    RoutineArgument argument = optional(kind, 0);
    argument.flagged = true;
    return argument;
}

constexpr RoutineArgument flagged_optional(ArgumentKind kind) {
    RoutineArgument argument = optional(kind, 0);
    argument.flag_after = true;
    return argument;
}

// A code the statement's own words stand for (KEY ON passes 1).
constexpr RoutineArgument fixed(uint16_t value) {
    RoutineArgument argument = optional(ArgumentKind::Integer, value);
    argument.fixed = true;
    return argument;
}

constexpr uint16_t ARGUMENT_GIVEN = 0xFFFF;
constexpr uint16_t ARGUMENT_LEFT_OUT = 0;

// The arguments in source order, which is the order they are pushed in.
class RoutineArguments {
public:
    static constexpr std::size_t CAPACITY = 5;

    constexpr RoutineArguments() = default;
    constexpr RoutineArguments(std::initializer_list<RoutineArgument> arguments) {
        for (const auto& argument : arguments) m_entries[m_count++] = argument;
    }

    constexpr std::size_t size() const { return m_count; }
    constexpr const RoutineArgument& operator[](std::size_t index) const { return m_entries[index]; }
    constexpr const RoutineArgument* begin() const { return m_entries.data(); }
    constexpr const RoutineArgument* end() const { return m_entries.data() + m_count; }
    // The arguments before the first optional one.
    constexpr std::size_t required() const {
        std::size_t count = 0;
        while (count < m_count && !m_entries[count].optional) ++count;
        return count;
    }

private:
    std::array<RoutineArgument, CAPACITY> m_entries{};
    std::size_t m_count = 0;
};

// Whether the code generator can pass an argument of this kind by itself: the kinds that are
// not are taken only by built-ins with a generator of their own.
constexpr bool is_passed_by_kind(ArgumentKind kind) {
    return kind != ArgumentKind::Any && kind != ArgumentKind::Variable && kind != ArgumentKind::StringOrVariable &&
           kind != ArgumentKind::StringVariable;
}

}  // namespace basrun::compiler
