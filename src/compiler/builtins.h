#pragma once
// The built-in functions: one table of name, arguments, result and how the code generator
// computes each.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "abi/conventions.h"
#include "compiler/routine_arguments.h"
#include "compiler/types.h"

namespace basrun::compiler {

enum class ResultKind {
    Integer,
    Long,
    Single,
    Double,
    String,
    SameAsArgument,   // ABS, INT, FIX: the first argument's type
    FloatOfArgument,  // SQR: DOUBLE for a DOUBLE argument, SINGLE otherwise
    PrintControl,     // TAB and SPC: only as PRINT items
};

// How the code generator computes a built-in. Most are one call of their run-time routine with
// the arguments pushed in source order and the result taken from AX (DX:AX for LONG); the
// others have a generator of their own, which may call the entry's routine too.
enum class BuiltinRule {
    Routine,
    Conversion,         // CINT, CLNG, CSNG, CDBL: the argument converted to the result's type
    Truncation,         // INT, FIX: the routine for a floating argument; any other is its own result
    MathFunction,       // SIN, COS, TAN, ATN, LOG, EXP: the routine on the floating argument
    Absolute,           // ABS
    SquareRoot,         // SQR
    Sign,               // SGN: inline for an INTEGER, the routine for the others
    Length,             // LEN: the routine for a variable-length string, the type's size for a variable
    NumberText,         // STR$: the number by value, through the routine for its type
    VariableOffset,     // VARPTR
    VariableSegment,    // VARSEG
    StringAddress,      // SADD: the routine for a variable-length string
    VariableReference,  // VARPTR$: the routine with the offset and the type code
    PortInput,          // INP: in8 of the port
    NotYet,             // recognised, not compiled yet
};

struct Builtin {
    std::string_view name;  // with its "$" suffix where it has one
    RoutineArguments arguments;
    ResultKind result;
    BuiltinRule rule;
    uint16_t routine = 0;
    // Routine: the routine for a string given as the StringOrInteger argument.
    uint16_t string_routine = 0;
    // The routine's second number, which a DOUBLE argument calls; 0: the routine serves all.
    uint16_t double_routine = 0;
};

// The routine `entry` calls for an argument of `kind`.
constexpr uint16_t routine_for(const Builtin& entry, TypeKind kind) {
    return kind == TypeKind::Double && entry.double_routine != 0 ? entry.double_routine : entry.routine;
}

// The length MID$ (function and statement) is given when the source has none: the rest of the
// string.
using abi::MID_REST_OF_STRING;

// Entries sharing a name are overloads told apart by argument count (INSTR).
std::optional<int> find_builtin(std::string_view spelled_name, std::size_t argument_count);
// True when some entry has this name, whatever its argument count.
bool is_builtin_name(std::string_view spelled_name);
const Builtin& builtin(int index);
// Every entry, in table order.
std::span<const Builtin> builtins();

}  // namespace basrun::compiler
