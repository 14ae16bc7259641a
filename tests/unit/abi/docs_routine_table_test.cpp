// The routine table in docs/runtime.md is the reader's copy of routines.def; they must agree.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <string>

#include "abi/routines.h"

namespace basrun::abi {
namespace {

// Rebuilds the exact Markdown line expected for a routine, down to spacing and backticks; an empty
// argument list shows as a dash.
std::string row_of(const RoutineInfo& routine) {
    std::string arguments;
    for (size_t i = 0; i < routine.argument_count(); ++i)
        arguments += fmt::format("{}{}", i == 0 ? "" : ", ", kind_name(routine.arguments[i]));
    return fmt::format("| {} | `{}` | {} | {} | {} | {} |", routine.number, routine.name, segment_name(routine.segment),
                       routine.description, arguments.empty() ? "—" : arguments, kind_name(routine.result));
}

// The lines of the form "| number | `NAME` |...".
size_t routine_rows(const std::string& doc) {
    size_t rows = 0;
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| ")) continue;
        // In "| 12 | `X`" the digits start at index 2 and end at 4, where the separator and
        // backtick must follow. A heading such as "| Number |" stops at 2 and is not counted.
        const size_t digits_end = line.find_first_not_of("0123456789", 2);
        if (digits_end != std::string::npos && digits_end > 2 && line.compare(digits_end, 4, " | `") == 0) ++rows;
    }
    return rows;
}

TEST(RuntimeDocs, RoutineTableMatchesRoutinesDef) {
    std::ifstream in(std::string(BASRUN_SOURCE_DIR) + "/docs/runtime.md");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    for (const auto& routine : ROUTINES) {
        const std::string row = row_of(routine);
        // The newline makes the row end where the table line ends, so trailing text fails.
        EXPECT_NE(doc.find(row + "\n"), std::string::npos) << "docs/runtime.md lacks the row " << row;
    }
    // The loop above only finds missing rows; the count catches extra or repeated ones.
    EXPECT_EQ(routine_rows(doc), ROUTINE_COUNT) << "docs/runtime.md lists routines that routines.def does not";
}

}  // namespace
}  // namespace basrun::abi
