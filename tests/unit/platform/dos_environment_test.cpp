/*
 * Checks the environment block handed to a DOS program: variables each ended by a 0, one more 0, a
 * 16-bit count of 1, then the program's path. The tests compare built bytes exactly, pass them
 * through emulated memory and back, and cut the block short to see the reader refuse it.
 */
#include "platform/dos/environment_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace basrun::platform;

namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct LayoutCase {
    const char* name;
    std::vector<std::string> variables;
    std::string_view expected;  // with its 0 bytes
};

TEST(EnvironmentBlock, Layout) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the 0 bytes inside the literals, where a plain C string would end at the
    // first.
    const LayoutCase cases[] = {
        {"defaults", default_environment(), "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0C:\\PROG.EXE\0"sv},
        {"no variables", {}, "\0\x01\0C:\\PROG.EXE\0"sv},
        {"empty strings are left out", {"A=1", "", "B=2"}, "A=1\0B=2\0\0\x01\0C:\\PROG.EXE\0"sv},
        {"an embedded 0 ends a string", {std::string("X=1\0Y", 5)}, "X=1\0\0\x01\0C:\\PROG.EXE\0"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_environment_block(c.variables, "C:\\PROG.EXE"), bytes_of(c.expected)) << c.name;
    }
}

TEST(EnvironmentBlock, ReadsBackWhatWasBuilt) {
    Memory memory;
    const std::vector<std::string> variables = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "X=y z"};
    const auto block = build_environment_block(variables, "C:\\GAME.EXE");
    memory.write_bytes(0x1F00, 0, block);
    auto contents = read_environment_block(memory, 0x1F00, uint32_t(block.size()));
    ASSERT_TRUE(contents.ok());
    EXPECT_EQ(contents.value(), (EnvironmentContents{variables, "C:\\GAME.EXE"}));
}

TEST(EnvironmentBlock, ReadingStopsAtTheEndOfTheBlock) {
    Memory memory;
    const auto block = build_environment_block(default_environment(), "C:\\PROG.EXE");
    memory.write_bytes(0x1F00, 0, block);
    memory.fill(0x1F00, uint16_t(block.size()), 64, 'Q');
    // The cuts fall before any byte, inside the first name, just before the count (2 bytes of
    // count and 12 of path make 14) and before the path's last 0. The whole block is in memory, so
    // a reader that ignored the size would succeed.
    for (size_t cut : {size_t(0), size_t(5), block.size() - 14, block.size() - 1}) {
        auto contents = read_environment_block(memory, 0x1F00, uint32_t(cut));
        ASSERT_FALSE(contents.ok()) << cut;
        EXPECT_EQ(contents.error(), DosError::InvalidEnvironment) << cut;
    }
}

}  // namespace
