#pragma once
// The statements that are a keyword, a fixed list of arguments and one call of a run-time
// routine (or a few instructions of its own). Each is a row of one table; parser, checker, code generator and tree printer handle
// every row alike, as a RoutineStatement.

#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/routine_arguments.h"

namespace basrun::compiler {

// What stands between two arguments.
enum class ArgumentSeparator { Comma, As };

// What the statement compiles to once its arguments are on the stack.
enum class StatementCode {
    Routine,     // a call of the row's routine
    PortOutput,  // OUT port, byte: out8
    PortWait,    // WAIT port, and-mask, xor-mask: a loop of in8 until a masked bit is set
};

struct RoutineStatementRow {
    std::string_view keyword;
    // In source order, separated by commas (or AS); optional ones last, each left out by an
    // empty place before a comma or by the end of the statement.
    RoutineArguments arguments;
    uint16_t routine;
    ArgumentSeparator separator = ArgumentSeparator::Comma;
    StatementCode code = StatementCode::Routine;
};

std::optional<int> find_routine_statement(std::string_view keyword);
const RoutineStatementRow& routine_statement(int row);

}  // namespace basrun::compiler
