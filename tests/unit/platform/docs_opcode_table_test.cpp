// The opcode table in docs/bytecode.md is the reader's copy of opcodes.def; they must agree.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/cpu/opcodes.h"

using namespace basrun::platform;

// Checks both directions: each opcode needs its row, and the number just past the last one must
// have none.
TEST(BytecodeDocs, OpcodeTableMatchesTheInstructionSet) {
    std::ifstream in(std::string(BASRUN_SOURCE_DIR) + "/docs/bytecode.md");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    for (int i = 0; i < OPCODE_COUNT; ++i) {
        const auto& info = OPCODE_TABLE[i];
        // Number and mnemonic must match to the character, with two uppercase hex digits; columns
        // after them are free.
        const std::string row = fmt::format("| {:02X} | `{}` |", i, info.mnemonic);
        EXPECT_NE(doc.find(row), std::string::npos) << "docs/bytecode.md lacks the row " << row;
    }
    EXPECT_EQ(doc.find(fmt::format("| {:02X} | `", OPCODE_COUNT)), std::string::npos)
        << "docs/bytecode.md lists an opcode beyond the table";
}
