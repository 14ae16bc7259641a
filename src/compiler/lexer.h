#pragma once
// Source text to tokens. Lines end in EndOfLine tokens; comments vanish except for their
// metacommands, which become Metacommand tokens.

#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/token.h"

namespace basrun::compiler {

static constexpr std::size_t MAXIMUM_NAME_LENGTH = 40;

std::vector<Token> lex(std::string_view source, int file, Diagnostics& diagnostics);

}  // namespace basrun::compiler
