#pragma once
// The built-in functions: one table of name, argument kinds and result.

#include <array>
#include <optional>
#include <string_view>

namespace basrun::compiler {

enum class ArgumentKind {
    Numeric, // any numeric type, passed as it is
    Integer, // numeric, converted to INTEGER
    Long, // numeric, converted to LONG
    String,
    Any, // a numeric or string value
    Variable, // a variable or array element, by reference (VARPTR, LEN of a record)
    StringVariable, // SADD
    Array, // an array name, with or without "()"
};

enum class ResultKind {
    Integer, Long, Single, Double, String,
    SameAsArgument, // ABS, INT, FIX: the first argument's type
    FloatOfArgument, // SQR: DOUBLE for a DOUBLE argument, SINGLE otherwise
    PrintControl, // TAB and SPC: only as PRINT items
};

enum class Support { Yes, NotYet };

struct Builtin {
    std::string_view name; // with its "$" suffix where it has one
    std::array<ArgumentKind, 3> arguments;
    int minimum;
    int maximum;
    ResultKind result;
    Support support = Support::Yes;
};

// Entries sharing a name are overloads told apart by argument count (INSTR).
std::optional<int> find_builtin(std::string_view spelled_name, std::size_t argument_count);
// True when some entry has this name, whatever its argument count.
bool is_builtin_name(std::string_view spelled_name);
const Builtin& builtin(int index);

} // namespace basrun::compiler
