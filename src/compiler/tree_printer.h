#pragma once
// A compact S-expression form of the syntax tree, for tests and debugging.

#include <string>

#include "compiler/syntax_tree.h"

namespace basrun::compiler {

// Types shows each checked expression's type as ":INTEGER" and the like.
enum class PrintTypes { No, Yes };

std::string print_expression(const Expression& expression, PrintTypes types = PrintTypes::No);
std::string print_statement(const Statement& statement, PrintTypes types = PrintTypes::No);
// The statements separated by single spaces.
std::string print_block(const Block& block, PrintTypes types = PrintTypes::No);

std::string operator_text(BinaryOperator op);

}  // namespace basrun::compiler
