#include "compiler/routine_statements.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "abi/routines.h"
#include "abi/runtime_state.h"
#include "compiler/keywords.h"

namespace basrun::compiler {

namespace {

// Run-time routines the statements call (docs/runtime.md).
namespace routine {
using abi::routine::BLOAD;
using abi::routine::BSAVE;
using abi::routine::CHDIR;
using abi::routine::CLS;
using abi::routine::COLOR;
using abi::routine::END;
using abi::routine::ENVIRON;
using abi::routine::ERROR;
using abi::routine::FILES;
using abi::routine::IOCTL;
using abi::routine::KEY_DEFINE;
using abi::routine::KEY_LINE;
using abi::routine::KILL;
using abi::routine::LOCATE;
using abi::routine::MKDIR;
using abi::routine::NAME;
using abi::routine::POKE;
using abi::routine::RESET;
using abi::routine::RMDIR;
using abi::routine::SCREEN_STATEMENT;
using abi::routine::SEEK;
using abi::routine::STOP;
using abi::routine::TROFF;
using abi::routine::TRON;
using abi::routine::WIDTH;
}  // namespace routine

using enum ArgumentKind;

constexpr RoutineStatementRow ROUTINE_STATEMENTS[] = {
    {"END", {}, routine::END},
    {"STOP", {}, routine::STOP},
    // SYSTEM ends the program as END does.
    {"SYSTEM", {}, routine::END},
    {"TRON", {}, routine::TRON},
    {"TROFF", {}, routine::TROFF},
    {"ERROR", {Integer}, routine::ERROR},
    {"POKE", {Word, Integer}, routine::POKE},
    // OUT port, byte and WAIT port, and-mask [, xor-mask] are compiled inline.
    {"OUT", {Word, Integer}, 0, ArgumentSeparator::Comma, StatementCode::PortOutput},
    {"WAIT", {Word, Integer, optional(Integer, 0)}, 0, ArgumentSeparator::Comma, StatementCode::PortWait},
    // KEY n, string; the parser keeps KEY ON, OFF, LIST and KEY(n) from reaching it.
    {"KEY", {Integer, String}, routine::KEY_DEFINE},
    // SEEK [#]n, position and IOCTL [#]n, control$.
    {"SEEK", {FileNumber, Long}, routine::SEEK},
    {"IOCTL", {FileNumber, String}, routine::IOCTL},
    // The parser gives KEY ON, KEY OFF and KEY LIST their rows by the second word.
    {"KEY OFF", {fixed(0)}, routine::KEY_LINE},
    {"KEY ON", {fixed(1)}, routine::KEY_LINE},
    {"KEY LIST", {fixed(2)}, routine::KEY_LINE},
    // The text screen.
    {"CLS", {optional(Integer)}, routine::CLS},
    {"LOCATE",
     {flagged(Integer), flagged(Integer), flagged(Integer), flagged(Integer), flagged(Integer)},
     routine::LOCATE},
    {"COLOR", {flagged(Integer), flagged(Integer), flagged(Integer)}, routine::COLOR},
    // SCREEN [mode] [, [colour switch] [, [active page] [, visual page]]].
    {"SCREEN", {flagged(Integer), flagged(Integer), flagged(Integer), flagged(Integer)}, routine::SCREEN_STATEMENT},
    // WIDTH [columns] [, rows]; the parser keeps the file, device and printer forms from it.
    {"WIDTH", {optional(Integer), optional(Integer)}, routine::WIDTH},
    // FILES alone lists the current directory, as FILES "" does.
    {"FILES", {optional(String, abi::state::empty_descriptor)}, routine::FILES},
    {"KILL", {String}, routine::KILL},
    {"NAME", {String, String}, routine::NAME, ArgumentSeparator::As},
    {"CHDIR", {String}, routine::CHDIR},
    {"ENVIRON", {String}, routine::ENVIRON},
    {"MKDIR", {String}, routine::MKDIR},
    {"RMDIR", {String}, routine::RMDIR},
    {"RESET", {}, routine::RESET},
    // BLOAD name$ [, offset] and BSAVE name$, offset, length; offsets in the DEF SEG segment.
    {"BLOAD", {String, flagged_optional(Word)}, routine::BLOAD},
    {"BSAVE", {String, Word, Word}, routine::BSAVE},
};

constexpr int ROW_COUNT = static_cast<int>(std::size(ROUTINE_STATEMENTS));

// Every argument passes by its kind, the optional ones come last, and the keyword is no other
// statement's.
constexpr bool is_well_formed(const RoutineStatementRow& row) {
    const auto& arguments = row.arguments;
    const bool passed = std::all_of(arguments.begin(), arguments.end(), [](const RoutineArgument& argument) {
        return is_passed_by_kind(argument.kind) && argument.kind != ArgumentKind::StringOrInteger;
    });
    const bool optional_last = std::all_of(arguments.begin() + arguments.required(), arguments.end(),
                                           [](const RoutineArgument& argument) { return argument.optional; });
    // Fixed codes follow whatever the source writes.
    const bool fixed_last =
        std::is_sorted(arguments.begin(), arguments.end(),
                       [](const RoutineArgument& a, const RoutineArgument& b) { return !a.fixed && b.fixed; });
    const auto same_keyword = [&](const RoutineStatementRow& other) { return other.keyword == row.keyword; };
    return passed && optional_last && fixed_last &&
           std::count_if(std::begin(ROUTINE_STATEMENTS), std::end(ROUTINE_STATEMENTS), same_keyword) == 1 &&
           !is_among(row.keyword, STATEMENT_KEYWORDS) && !is_unsupported_statement(row.keyword);
}
static_assert(std::all_of(std::begin(ROUTINE_STATEMENTS), std::end(ROUTINE_STATEMENTS), is_well_formed));

}  // namespace

std::optional<int> find_routine_statement(std::string_view keyword) {
    for (int row = 0; row < ROW_COUNT; ++row)
        if (ROUTINE_STATEMENTS[row].keyword == keyword) return row;
    return std::nullopt;
}

const RoutineStatementRow& routine_statement(int row) {
    assert(row >= 0 && row < ROW_COUNT);
    return ROUTINE_STATEMENTS[row];
}

}  // namespace basrun::compiler
