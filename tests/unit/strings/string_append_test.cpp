// s$ = s$ + e: the target grows where it lies when the blocks after it leave room, and becomes a
// new string like an assigned concatenation everywhere else.

#include <gtest/gtest.h>

#include "abi/errors.h"
#include "runtime/runtime_module.h"
#include "strings/string_functions.h"
#include "strings_fixture.h"

namespace basrun::testing {
namespace {

using strings::used_block_size;

class StringAppend : public StringsFixture {
protected:
    static constexpr uint16_t CONSTANT = MAIN_VARIABLES + 4 * 30;
    static constexpr uint16_t CONSTANT_TEXT = MAIN_VARIABLES + 0xC0;

    // A fresh area of `bytes` with the variables empty.
    void fresh_area(uint16_t bytes) {
        for (uint16_t i = 0; i < 10; ++i) descriptor(var(i)).set(0, 0);
        use_area(bytes);
    }
    void append(uint16_t source, uint16_t target) { module().string_functions.append(source, target); }
    void append_character(int16_t code, uint16_t target) { module().string_functions.append_character(code, target); }
    // A string in the program's data, below string space (a literal's place).
    uint16_t constant(const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i) memory().write8(ds(), uint16_t(CONSTANT_TEXT + i), uint8_t(text[i]));
        descriptor(CONSTANT).set(uint16_t(text.size()), CONSTANT_TEXT);
        return CONSTANT;
    }
    uint16_t start() { return state().string_start(); }
    uint16_t address(uint16_t variable) { return descriptor(variable).address(); }
    uint16_t in_use() { return strings().temporaries().records_in_use(); }
};

// Where the target's block can take the characters: its pad byte, the free blocks after it,
// a temporary source lying right behind it. The string stays where it is; what is left after it
// is one free block, or nothing on an exact fit.
TEST_F(StringAppend, GrowsWhereItLiesOverThePadAndTheFreeBlocksAfter) {
    struct Case {
        const char* name;
        std::vector<std::string> strings;  // var(0), var(1), ... one after the other
        std::vector<uint16_t> erased;      // then freed
        bool temporary_source;             // made after them, else a constant
        std::string appended;
        int32_t rest_header;  // the free block after the grown target, -1 for none
    };
    const Case cases[] = {
        {"the free tail", {"ab"}, {}, false, "xyz", -2},
        {"the pad byte, a string right after", {"abc", "zz"}, {}, false, "d", -1},
        {"a freed string, exactly", {"ab", "cd", "ef"}, {1}, false, "xyz", -1},
        {"a freed string, two bytes left", {"ab", "cdef", "gh"}, {1}, false, "xyz", 1},
        {"two freed strings", {"ab", "cd", "ef", "gh"}, {1, 2}, false, "uvwxyz", 1},
        {"a temporary right after", {"abc"}, {}, true, "xy", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_area(0x100);
        for (uint16_t i = 0; i < c.strings.size(); ++i) set(var(i), c.strings[i]);
        for (uint16_t i : c.erased) strings().erase(var(i));
        const uint16_t source = c.temporary_source ? temporary(c.appended) : constant(c.appended);
        append(source, var(0));
        EXPECT_EQ(text(var(0)), c.strings[0] + c.appended);
        EXPECT_EQ(address(var(0)), start() + 2);
        EXPECT_EQ(word(start()), var(0));
        const uint16_t rest = uint16_t(start() + used_block_size(descriptor(var(0)).length()));
        if (c.rest_header == -2)
            EXPECT_EQ(word(rest), state().string_end() - rest - 1) << "the tail is one free block";
        else if (c.rest_header > 0)
            EXPECT_EQ(word(rest), c.rest_header);
        else
            EXPECT_EQ(word(rest), var(uint16_t(c.strings.size() - 1))) << "the next string follows at once";
        for (uint16_t i = 1; i < c.strings.size(); ++i)
            if (std::find(c.erased.begin(), c.erased.end(), i) == c.erased.end()) {
                EXPECT_EQ(text(var(i)), c.strings[i]);
            }
        EXPECT_EQ(in_use(), 0);
        expect_consistent();
        // The rover names a block boundary: the next allocation carves a consistent block.
        set(var(9), "next");
        EXPECT_EQ(text(var(9)), "next");
        expect_consistent();
    }
}

TEST_F(StringAppend, SelfAppendDoublesTheTextInPlaceOrAnew) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a string right after" : "free room after");
        fresh_area(0x100);
        set(var(0), "abc");
        if (blocked) set(var(1), "zz");
        append(var(0), var(0));
        EXPECT_EQ(text(var(0)), "abcabc");
        EXPECT_EQ(address(var(0)) == start() + 2, !blocked);
        if (blocked) {
            EXPECT_EQ(text(var(1)), "zz");
        }
        expect_consistent();
    }
}

// With a string right after it, the target becomes a new string and its old block is freed;
// when only compaction makes room for that, the strings move and the sum is still right, and
// with no room at all it is out of string space.
TEST_F(StringAppend, AStringThatCannotGrowBecomesANewOne) {
    fresh_area(0x100);
    set(var(0), "abc");
    set(var(1), "zz");
    const uint16_t old_block = start();
    append(temporary("de"), var(0));
    EXPECT_EQ(text(var(0)), "abcde");
    EXPECT_NE(address(var(0)), old_block + 2);
    EXPECT_TRUE(strings::is_free_header(word(old_block)));
    EXPECT_EQ(text(var(1)), "zz");
    EXPECT_EQ(in_use(), 0);
    expect_consistent();

    // 58 bytes of string space: 10 and 10 bytes free between strings, a temporary at the end;
    // the 12 bytes wanted fit only once compaction has joined the free room.
    fresh_area(0x40);
    const std::string texts[] = {std::string(8, 'x'), "yyyy", std::string(10, 'w'), std::string(8, 'v'),
                                 std::string(10, 'u')};
    for (uint16_t i = 0; i < 5; ++i) set(var(i), texts[i]);
    strings().erase(var(0));
    strings().erase(var(3));
    append(temporary("zzzzzz"), var(1));
    EXPECT_EQ(text(var(1)), "yyyyzzzzzz");
    EXPECT_EQ(text(var(2)), texts[2]);
    EXPECT_EQ(text(var(4)), texts[4]);
    EXPECT_EQ(in_use(), 0);
    expect_consistent();
    EXPECT_EQ(error_of([&] { append(constant(std::string(30, 'q')), var(2)); }),
              basrun::abi::error::OUT_OF_STRING_SPACE);
    EXPECT_EQ(text(var(2)), texts[2]);
    expect_consistent();
    // That compaction left var(1) last, before 22 free bytes: they take 22 characters exactly,
    // and then nothing more fits anywhere.
    const uint16_t last = address(var(1));
    append(constant(std::string(22, 'r')), var(1));
    EXPECT_EQ(text(var(1)), "yyyyzzzzzz" + std::string(22, 'r'));
    EXPECT_EQ(address(var(1)), last);
    EXPECT_EQ(state().rover(), state().string_end());
    EXPECT_EQ(error_of([&] { append(constant("s"), var(1)); }), basrun::abi::error::OUT_OF_STRING_SPACE);
    expect_consistent();
}

// A character goes into the pad byte or the free block after the string, with no temporary;
// with a string right after it, the sum is a new string.
TEST_F(StringAppend, ACharacterNeedsNoTemporary) {
    fresh_area(0x100);
    set(var(0), "ab");
    for (const int code : {int('c'), int('d'), 0, 255}) append_character(int16_t(code), var(0));
    EXPECT_EQ(text(var(0)), std::string("abcd\0\xFF", 6));
    EXPECT_EQ(address(var(0)), start() + 2);
    const uint16_t rest = uint16_t(start() + used_block_size(6));
    EXPECT_EQ(state().rover(), rest);
    EXPECT_EQ(word(rest), state().string_end() - rest - 1);
    set(var(1), "zz");
    append_character('e', var(0));
    EXPECT_EQ(text(var(0)), std::string("abcd\0\xFF", 6) + "e");
    EXPECT_NE(address(var(0)), start() + 2);
    EXPECT_EQ(text(var(1)), "zz");
    append_character('!', var(2));
    EXPECT_EQ(text(var(2)), "!");
    EXPECT_EQ(in_use(), 0);
    expect_consistent();
    for (const int16_t code : {-1, 256})
        EXPECT_EQ(error_of([&] { append_character(code, var(0)); }), basrun::abi::error::ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(text(var(0)), std::string("abcd\0\xFF", 6) + "e");
}

TEST_F(StringAppend, EmptyOperands) {
    fresh_area(0x100);
    set(var(0), "abc");
    append(temporary(""), var(0));
    append(uint16_t(core::state::empty_descriptor), var(0));
    EXPECT_EQ(text(var(0)), "abc");
    EXPECT_EQ(address(var(0)), start() + 2);
    const uint16_t source = temporary("xy");
    append(source, var(1));
    EXPECT_EQ(text(var(1)), "xy");
    EXPECT_EQ(word(uint16_t(address(var(1)) - 2)), var(1)) << "the temporary's block is the variable's now";
    EXPECT_EQ(in_use(), 0);
    expect_consistent();
}

TEST_F(StringAppend, EndsAt32767CharactersAndChecksTheBackPointer) {
    set(var(0), std::string(16384, 'x'));
    for (const uint16_t more : {16384, 16383}) {
        SCOPED_TRACE(more);
        descriptor(var(1)).set(more, address(var(0)));
        const auto error = error_of([&] { append(var(1), var(0)); });
        if (more + 16384 > 32767) {
            EXPECT_EQ(error, basrun::abi::error::ILLEGAL_FUNCTION_CALL);
            EXPECT_EQ(descriptor(var(0)).length(), 16384);
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(text(var(0)), std::string(32767, 'x'));
        }
    }
    EXPECT_EQ(error_of([&] { append_character('x', var(0)); }), basrun::abi::error::ILLEGAL_FUNCTION_CALL);
    EXPECT_EQ(descriptor(var(0)).length(), 32767);
    descriptor(var(1)).set(0, 0);
    expect_consistent();

    fresh_area(0x100);
    set(var(0), "abc");
    memory().write16(ds(), start(), var(5));
    EXPECT_EQ(error_of([&] { append(constant("d"), var(0)); }), basrun::abi::error::STRING_SPACE_CORRUPT);
    EXPECT_EQ(error_of([&] { append_character('d', var(0)); }), basrun::abi::error::STRING_SPACE_CORRUPT);
}

// Under torture the append compacts first, as an allocation does; the sums stay right.
TEST_F(StringAppend, TortureMovesTheStringsFirst) {
    strings().set_torture(strings::Torture::On);
    strings().set_bounds();
    strings().initialise();
    set(var(0), "one");
    set(var(1), "three");
    strings().erase(var(0));
    append(var(1), var(1));
    EXPECT_EQ(text(var(1)), "threethree") << "the characters are read after the strings moved";
    append_character('!', var(1));
    EXPECT_EQ(text(var(1)), "threethree!");
    strings().erase(var(1));

    set(var(0), "one");
    set(var(1), "two");
    set(var(2), "three");
    strings().erase(var(0));
    append(temporary("+"), var(1));
    append(var(1), var(2));
    append(var(2), var(2));
    EXPECT_EQ(text(var(1)), "two+");
    EXPECT_EQ(text(var(2)), "threetwo+threetwo+");
    EXPECT_EQ(in_use(), 0);
    expect_consistent();
}

}  // namespace
}  // namespace basrun::testing
