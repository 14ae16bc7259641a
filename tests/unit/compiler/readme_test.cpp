// README.md tells a user what does not run yet: it must name every statement and function the
// compiler recognises without building it, and nothing that runs.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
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

    std::set<std::string> named;
    const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), quoted); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1]);
    std::set<std::string> missing(UNSUPPORTED_STATEMENTS.begin(), UNSUPPORTED_STATEMENTS.end());
    for (const auto& entry : builtins())
        if (entry.rule == BuiltinRule::NotYet) missing.insert(std::string(entry.name));

    for (const auto& name : missing) EXPECT_TRUE(named.count(name)) << name << " is missing but README does not say so";
    for (const auto& name : named) EXPECT_TRUE(missing.count(name)) << name << " runs but README names it as missing";
}

}  // namespace
}  // namespace basrun::compiler
