/*
 * Checks the conversion of code page 437 bytes to Unicode one byte at a time, over all 256 values
 * and for whole strings. The tests share no state.
 */
#include "host/code_page_437.h"

#include <gtest/gtest.h>

#include <set>

using namespace basrun;

namespace {

struct KnownCharacter {
    uint8_t byte;
    const char* utf8;
};

TEST(CodePage437, KnownCharactersAcrossTheRanges) {
    const KnownCharacter cases[] = {
        {0x01, "\u263A"}, {0x03, "\u2665"}, {0x0D, "\u266A"}, {0x1A, "\u2192"}, {0x1F, "\u25BC"},
        {0x20, " "},      {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
        {0x9E, "\u20A7"}, {0xB3, "\u2502"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xE3, "\u03C0"}, {0xFB, "\u221A"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& known : cases) {
        SCOPED_TRACE(int(known.byte));
        std::string out;
        host::append_cp437_as_utf8(out, known.byte);
        EXPECT_EQ(out, known.utf8);
    }
}

TEST(CodePage437, EveryByteHasItsOwnPrintableCharacter) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t code_point = host::cp437_code_point(uint8_t(byte));
        EXPECT_GE(code_point, U' ') << "byte " << byte << " is a control character";
        // The range from 0x7F to 0x9F holds DEL and more control characters, which the lower bound
        // alone would let through; 0xA0, the expected result for byte 0xFF, is just outside it.
        EXPECT_FALSE(code_point >= 0x7F && code_point < 0xA0) << "byte " << byte;
        seen.insert(code_point);
    }
    // A set drops duplicates, so 256 entries mean that no two bytes share a code point.
    EXPECT_EQ(seen.size(), 256u);
}

TEST(CodePage437, StringsConvertByteByByte) {
    EXPECT_EQ(host::cp437_to_utf8("\xC9\xCD\xBB Hi\x01"), "\u2554\u2550\u2557 Hi\u263A");
    // The explicit length keeps the leading zero byte, where a bare literal would end.
    EXPECT_EQ(host::cp437_to_utf8(std::string_view("\0\xFF", 2)), "\u2007\u00A0");
}

}  // namespace
