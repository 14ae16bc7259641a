#pragma once
// The statements that are a keyword, a fixed list of arguments and one call of a run-time
// routine. Each is a row of one table; parser, checker, code generator and tree printer handle
// every row alike, as a RoutineStatement.

#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/routine_arguments.h"

namespace basrun::compiler {

// What stands between two arguments.
enum class ArgumentSeparator { Comma, As };

struct RoutineStatementRow {
    std::string_view keyword;
    // In source order, separated by commas (or AS); optional ones last, each left out by an
    // empty place before a comma or by the end of the statement.
    RoutineArguments arguments;
    uint16_t routine;
    ArgumentSeparator separator = ArgumentSeparator::Comma;
};

std::optional<int> find_routine_statement(std::string_view keyword);
const RoutineStatementRow& routine_statement(int row);

}  // namespace basrun::compiler
