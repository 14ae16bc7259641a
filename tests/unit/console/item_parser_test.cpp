/*
 * Checks parse_item with tables of texts, each parsed for a given target type. One result carries
 * the value, an error code, the terminator and the position where parsing stopped, and the tests
 * look at these parts separately. A string value is a slice of the input and not a copy, so the
 * text must outlive the result.
 */
#include "console/item_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "abi/errors.h"

using namespace basrun::console;
namespace error = basrun::abi::error;

namespace {

ParsedItem parse(const std::string& text, TypeCode target, size_t from = 0) {
    return parse_item({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, from, target);
}

// The value's C++ type must fit the target, as variants holding different types are never equal:
// int16_t(5) does not match int32_t(5). Where an error is expected, the value is only a filler and
// is not compared.
struct NumberCase {
    std::string text;
    TypeCode target;
    ItemValue value;
    uint16_t error = 0;
};

TEST(ItemParser, NumbersIntoEachTarget) {
    // Blanks inside a number are skipped, and halves round to the even neighbour: 2.5 gives 2, 3.5
    // gives 4. &HFFFF is a 16-bit value and so -1 even in a LONG; the & suffix makes it 65535. A %
    // suffix refuses a decimal point, even in 1.0. Too large a value is an overflow, but 1E-400
    // quietly becomes 0.
    const NumberCase cases[] = {
        {"1 2 3", TypeCode::Integer, int16_t(123)},
        {"2.5", TypeCode::Integer, int16_t(2)},
        {"3.5", TypeCode::Integer, int16_t(4)},
        {"-2.5", TypeCode::Integer, int16_t(-2)},
        {"40000", TypeCode::Integer, int16_t(0), error::OVERFLOW},
        {"-32768", TypeCode::Integer, int16_t(-32768)},
        {"&HFFFF", TypeCode::Integer, int16_t(-1)},
        {"&HFFFF", TypeCode::Long, int32_t(-1)},
        {"&HFFFF&", TypeCode::Long, int32_t(65535)},
        {"&H10000", TypeCode::Long, int32_t(65536)},
        {"&H8000", TypeCode::Integer, int16_t(-32768)},
        {"&o17", TypeCode::Integer, int16_t(15)},
        {"&17", TypeCode::Integer, int16_t(15)},
        {"&H1FFFFFFFF", TypeCode::Long, int32_t(0), error::OVERFLOW},
        {"5!", TypeCode::Integer, int16_t(5)},
        {"5.5%", TypeCode::Integer, int16_t(0), error::TYPE_MISMATCH},
        {"40000%", TypeCode::Long, int32_t(0), error::TYPE_MISMATCH},
        {"1.0%", TypeCode::Integer, int16_t(0), error::TYPE_MISMATCH},
        {"40000&", TypeCode::Long, int32_t(40000)},
        {"1.5&", TypeCode::Long, int32_t(0), error::TYPE_MISMATCH},
        {"", TypeCode::Single, 0.0f},
        {"  ", TypeCode::Double, 0.0},
        {"1E2", TypeCode::Double, 100.0},
        {"1.5D-3", TypeCode::Double, 0.0015},
        {"1e", TypeCode::Double, 1.0},
        {".1", TypeCode::Double, 0.1},
        {"1E400", TypeCode::Double, 0.0, error::OVERFLOW},
        {"1E-400", TypeCode::Double, 0.0},
        {"1E300", TypeCode::Single, 0.0f, error::OVERFLOW},
        {"0.1", TypeCode::Single, 0.1f},
        {"2147483647", TypeCode::Long, int32_t(2147483647)},
        {"2147483648", TypeCode::Long, int32_t(0), error::OVERFLOW},
        {"-2147483648", TypeCode::Long, int32_t(-2147483647 - 1)},
        {"1234567890123456789012", TypeCode::Double, 1234567890123456780000.0},
        {"12345678901234567890", TypeCode::Double, 12345678901234567800.0},
        {"\t\n7", TypeCode::Integer, int16_t(7)},
    };
    for (const auto& c : cases) {
        const ParsedItem item = parse(c.text, c.target);
        EXPECT_EQ(item.error, c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(item.value, c.value) << c.text;
        }
    }
}

// next is the index of the terminator itself, not of the character after it; at the end of the
// text the terminator is 0 and next is the length.
struct TerminatorCase {
    std::string text;
    TypeCode target;
    uint8_t terminator;
    size_t next;
};

TEST(ItemParser, TheTerminatorIsTheFirstNonBlankAfterTheItem) {
    // In the quoted case the comma at index 2 belongs to the item; the two blanks after the
    // closing quote are skipped and the comma at 7 ends it.
    const TerminatorCase cases[] = {
        {"5 , 6", TypeCode::Integer, ',', 2},       {"12AB", TypeCode::Double, 'A', 2},
        {"&H10 X", TypeCode::Integer, 'X', 5},      {"5! ,", TypeCode::Single, ',', 3},
        {"abc", TypeCode::Double, 'A' + 32, 0},     {"7", TypeCode::Integer, 0, 1},
        {"\"a,b\"  , c", TypeCode::String, ',', 7}, {"a b  ,c", TypeCode::String, ',', 5},
        {"x\0y", TypeCode::String, 0, 1},
    };
    for (const auto& c : cases) {
        const ParsedItem item = parse(c.text, c.target);
        EXPECT_EQ(item.terminator, c.terminator) << c.text;
        EXPECT_EQ(item.next, c.next) << c.text;
    }
}

TEST(ItemParser, StringItems) {
    struct Case {
        std::string text;
        std::string value;
    } cases[] = {
        {"  \"a, b\" ", "a, b"},
        {"\"unclosed, too", "unclosed, too"},
        {" plain words  ,x", "plain words"},
        {"it\"s", "it\"s"},
        {"", ""},
        {"\t\nlead", "lead"},
    };
    for (const auto& c : cases) {
        const ParsedItem item = parse(c.text, TypeCode::String);
        const auto slice = std::get<TextSlice>(item.value);
        // The slice leaves out the quotes and the blanks around the item: the first case gives
        // offset 3 and length 4.
        EXPECT_EQ(c.text.substr(slice.offset, slice.length), c.value) << c.text;
    }
}

TEST(ItemParser, AZeroByteEndsTheText) {
    // The literal is split because \034 would be read as one octal escape. The length of 5 is
    // needed too, as the string would otherwise stop at the zero byte.
    const std::string text(
        "12\0"
        "34",
        5);
    const ParsedItem item = parse(text, TypeCode::Integer);
    EXPECT_EQ(item.value, ItemValue(int16_t(12)));
    EXPECT_EQ(item.terminator, 0);
}

}  // namespace
