/*
 * Checks the fixed table of temporary string records and the assignments that consume them. A
 * temporary is a record that serves as a descriptor and owns a block in string space, marked with
 * the nesting level at which it was made. Assigning a temporary hands its block to the variable
 * and frees the record, while assigning a variable copies the text. In both cases the block's
 * header must name the new owner, which the tests read from the word just below the characters.
 */
#include "strings_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using strings::FREE_LEVEL;
using strings::TEMPORARY_COUNT;

namespace {

class Temporaries : public StringsFixture {
protected:
    uint16_t level_of(uint16_t record) { return strings().temporaries().owner_level(record); }
};

TEST_F(Temporaries, FreeRecordsAreChainedInOrder) {
    uint16_t record = state().temporary_free_list();
    EXPECT_EQ(record, core::state::temporaries);
    for (uint16_t i = 0; i < TEMPORARY_COUNT; ++i) {
        // Records are 6 bytes apart. While a record is free its first word links to the next one,
        // the same word that holds the length once it is in use, and a link of 0 ends the chain.
        EXPECT_EQ(record, core::state::temporaries + 6 * i);
        EXPECT_EQ(level_of(record), FREE_LEVEL);
        record = word(record);
    }
    EXPECT_EQ(record, 0);
}

TEST_F(Temporaries, ATemporaryOwnsItsStringAtTheCurrentLevel) {
    state().set_nesting_level(3);
    const uint16_t t = temporary("abc");
    EXPECT_TRUE(strings().temporaries().is_temporary(t));
    EXPECT_EQ(level_of(t), 3);
    EXPECT_EQ(word(uint16_t(descriptor(t).address() - 2)), t) << "back-pointer";
    EXPECT_EQ(state().temporary_free_list(), core::state::temporaries + 6);

    // An empty string takes neither a record nor space: it gets the shared empty descriptor, so
    // the count below still covers only t.
    const auto empty = strings().temporaries().temp_alloc(0);
    EXPECT_EQ(empty.descriptor, core::state::empty_descriptor);
    EXPECT_EQ(strings().temporaries().records_in_use(), 1);

    strings().temporaries().free_if_temporary(t);
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    EXPECT_EQ(state().temporary_free_list(), t) << "back at the head of the chain";
    strings().temporaries().free_if_temporary(var(0));  // not a temporary: nothing happens
    expect_consistent();
}

TEST_F(Temporaries, FreeingFromALevelKeepsTheLowerLevels) {
    const uint16_t levels[] = {0, 1, 2, 1, 0, 5};
    uint16_t records[std::size(levels)];
    for (size_t i = 0; i < std::size(levels); ++i) {
        // The level is read when the temporary is made, so it has to be set before each one.
        state().set_nesting_level(levels[i]);
        records[i] = temporary("t" + std::to_string(i));
    }
    // Records 1, 2, 3 and 5 have levels of 1 or more and go; records 0 and 4, both at level 0,
    // stay with their texts.
    strings().temporaries().free_temporaries_from_level(1);
    for (size_t i = 0; i < std::size(levels); ++i) {
        if (levels[i] >= 1)
            EXPECT_EQ(level_of(records[i]), FREE_LEVEL) << i;
        else
            EXPECT_EQ(text(records[i]), "t" + std::to_string(i)) << i;
    }
    EXPECT_EQ(strings().temporaries().records_in_use(), 2);
    // Level 0 is above -1 too, so this frees the two that were left.
    strings().temporaries().free_temporaries_from_level(-1);  // free records are never touched
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    expect_consistent();
}

TEST_F(Temporaries, TheTwentyFirstIsTooComplexAndTakesNoSpace) {
    for (uint16_t i = 0; i < TEMPORARY_COUNT; ++i) temporary("x");
    // Twenty blocks of 4 bytes take 0x50 bytes, so the snapshot also covers the header of the free
    // block behind them. A failed call must not have carved anything from it.
    const auto before = memory().read_vector(ds(), state().string_start(), 0x80);
    const uint16_t rover = state().rover();
    EXPECT_EQ(error_of([&] { strings().temporaries().temp_alloc(1); }), basrun::abi::error::STRING_FORMULA_TOO_COMPLEX);
    EXPECT_EQ(memory().read_vector(ds(), state().string_start(), 0x80), before);
    EXPECT_EQ(state().rover(), rover);
    // An empty string needs no record, so it still succeeds with the table full.
    EXPECT_EQ(strings().temporaries().temp_alloc(0).descriptor, core::state::empty_descriptor);
}

TEST_F(Temporaries, SubstringFreesATemporarySource) {
    const uint16_t source = temporary("substring");
    // The start counts from zero: 3 characters from position 3 of "substring" are "str".
    const uint16_t part = strings().temporaries().substring(source, 3, 3);
    EXPECT_EQ(text(part), "str");
    EXPECT_EQ(level_of(source), FREE_LEVEL);
    set(var(0), "variable");
    const uint16_t from_variable = strings().temporaries().substring(var(0), 0, 3);
    EXPECT_EQ(text(from_variable), "var");
    EXPECT_EQ(text(var(0)), "variable") << "a variable source stays";
    expect_consistent();
}

TEST_F(Temporaries, TemporaryFromBytesCopiesThem) {
    const uint8_t bytes[] = {'d', 'a', 't', 'a'};
    // var(20) serves here as plain bytes in the data segment, not as a descriptor.
    memory().write_bytes(ds(), var(20), bytes);
    const uint16_t t = strings().temporaries().temporary_from_bytes({ds(), var(20)}, 4);
    EXPECT_EQ(text(t), "data");
    EXPECT_NE(descriptor(t).address(), var(20));
}

class Assignment : public StringsFixture {};

TEST_F(Assignment, AssignCopiesAVariableAndTakesOverATemporary) {
    set(var(0), "first");
    EXPECT_EQ(text(var(0)), "first");
    EXPECT_EQ(strings().temporaries().records_in_use(), 0) << "the temporary's string went to the variable";
    // The block was made for the temporary, so its header had to be rewritten to name the
    // variable.
    EXPECT_EQ(word(uint16_t(descriptor(var(0)).address() - 2)), var(0));

    strings().string_assign(var(0), var(1));
    EXPECT_EQ(text(var(1)), "first");
    EXPECT_NE(descriptor(var(1)).address(), descriptor(var(0)).address()) << "a copy";

    // The address is noted first because the assignment changes the descriptor.
    const uint16_t old_block = uint16_t(descriptor(var(1)).address() - 2);
    set(var(1), "second");
    // The new text already has its own block before the assignment frees the old one, so the old
    // block cannot have been reused and its header still shows it as free.
    EXPECT_TRUE(strings::is_free_header(word(old_block))) << "the old value was freed";
    expect_consistent();
}

TEST_F(Assignment, AssigningAVariableToItselfKeepsItsValue) {
    set(var(0), "same");
    strings().string_assign(var(0), var(0));
    EXPECT_EQ(text(var(0)), "same");
    strings().string_assign(core::state::empty_descriptor, var(0));
    EXPECT_EQ(descriptor(var(0)).length(), 0);
    expect_consistent();
}

// Self-assignment in a full string space: a free block just below the variable's string, room
// for the copy only after compaction. Were the old value freed before it is copied, the
// search would reuse the freed run from the free block below, and the rest of the run, split
// off as a free block, would overwrite the old value's characters before they are copied.
TEST_F(Assignment, SelfAssignmentCopiesBeforeTheFreedSpaceIsReused) {
    use_area(0x100);
    set(var(0), "gap!");  // 6 bytes, freed below
    const std::string value = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    set(var(1), value);  // 42 bytes
    // Of the 250 bytes, 6 and 42 are taken, so the tail is 202. A string of 164 characters takes
    // 166 of them and leaves 36.
    const uint16_t tail = word(state().rover()) + 1;
    set(var(2), std::string(tail - 36 - 2, 'f'));  // leaves a free tail of 36 bytes
    ASSERT_EQ(word(state().rover()), 35);
    // This frees the 6 bytes at the bottom. With the tail of 36 they make exactly the 42 that a
    // copy of the value needs, but only once compaction has joined them.
    strings().string_assign(core::state::empty_descriptor, var(0));
    strings().string_assign(var(1), var(1));
    EXPECT_EQ(text(var(1)), value);
    EXPECT_EQ(text(var(2)), std::string(tail - 38, 'f'));
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    expect_consistent();
}

TEST_F(Assignment, EraseTransferAndExchange) {
    set(var(0), "left");
    set(var(1), "right side");
    strings().exchange(var(0), var(1));
    EXPECT_EQ(text(var(0)), "right side");
    EXPECT_EQ(text(var(1)), "left");
    // Exchanging the descriptors alone would leave each header naming the other variable, and the
    // next walk or compaction would find the back-pointers broken.
    EXPECT_EQ(word(uint16_t(descriptor(var(0)).address() - 2)), var(0));
    EXPECT_EQ(word(uint16_t(descriptor(var(1)).address() - 2)), var(1));

    // The string leaves the variable for a temporary record, so the caller now has to free or
    // assign it.
    const uint16_t t = strings().transfer_to_temporary(var(1));
    EXPECT_EQ(text(t), "left");
    EXPECT_EQ(descriptor(var(1)).length(), 0);

    strings().erase(var(0));
    EXPECT_EQ(descriptor(var(0)).length(), 0);
    strings().erase(var(0));  // erasing an empty variable is harmless
    // The temporary is the last owner of a block. Once it is freed, compaction finds nothing to
    // keep, and the one free block starts at string_start.
    strings().temporaries().free_if_temporary(t);
    strings().space().string_compact();
    EXPECT_EQ(state().rover(), state().string_start()) << "nothing is left in use";
    expect_consistent();
}

}  // namespace
