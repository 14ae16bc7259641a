// README.md tells a user what does not run yet: it must name every statement and function the
// compiler recognises without building it, and nothing that runs.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "compiler/builtins.h"
#include "compiler/keywords.h"

namespace basrun::compiler {
namespace {

TEST(Readme, NamesExactlyWhatIsNotBuiltYet) {
    std::ifstream in(std::string(BASRUN_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto start = text.find("Not built yet");
    ASSERT_NE(start, std::string::npos);
    const auto end = text.find("\n\n|", start);
    ASSERT_NE(end, std::string::npos);
    const std::string section = text.substr(start, end - start);

    std::set<std::string> named;  // every `word` of the section
    for (auto open = section.find('`'); open != std::string::npos; open = section.find('`', open)) {
        const auto close = section.find('`', open + 1);
        ASSERT_NE(close, std::string::npos) << "an unpaired ` in README.md";
        named.insert(section.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    std::set<std::string> missing(UNSUPPORTED_STATEMENTS.begin(), UNSUPPORTED_STATEMENTS.end());
    for (const auto& entry : builtins())
        if (entry.rule == BuiltinRule::NotYet) missing.insert(std::string(entry.name));

    for (const auto& name : missing) EXPECT_TRUE(named.count(name)) << name << " is missing but README does not say so";
    for (const auto& name : named) EXPECT_TRUE(missing.count(name)) << name << " runs but README names it as missing";
}

}  // namespace
}  // namespace basrun::compiler
