/*
 * Checks the figures FRE returns and what each kind of release frees. The sizes expected follow
 * from the layout of a string block: a header word naming the owning descriptor, the characters,
 * and a pad byte when their number is odd; a free block's header holds its size minus 1 instead.
 * The release tests make strings, arrays and temporaries, release them by a direct call, a hook
 * list or a routine slot, and then look two bytes before a descriptor's address to see whether the
 * block is free. That look relies on a release leaving the address in the descriptor.
 */
#include "strings_fixture.h"

#include "core/hook_lists.h"
#include "core/message_table.h"
#include "platform/cpu/cpu.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

class Fre : public StringsFixture {};

TEST_F(Fre, StringSpaceFigureIsTheLongestStringThatFits) {
    use_area(0x200);
    const int32_t empty = 0x200 - 6 - 2;
    EXPECT_EQ(strings().fre_number(0), empty);
    set(var(0), "abc");
    set(var(1), "defg");
    // "abc" takes 2 + 3 + 1 pad = 6 bytes and "defg" 2 + 4 = 6, so 504 falls to 492.
    EXPECT_EQ(strings().fre_number(0), empty - 6 - 6);
    strings().erase(var(0));
    // The erased string leaves a 6-byte hole in front of "defg". The figure reaches 498 only if
    // the hole is joined to the tail, so asking for it has to compact; the tail alone would still
    // give 492.
    const int32_t figure = strings().fre_number(5);
    EXPECT_EQ(figure, empty - 6);
    EXPECT_EQ(word(state().rover()) + 1 - 2, figure) << "the one free block's size minus 2";
    set(var(2), std::string(size_t(figure), 'f'));
    // 498 characters and their header fill the 500-byte block exactly, and then even one character
    // finds no room.
    EXPECT_EQ(strings().fre_number(0), 0);
    EXPECT_EQ(error_of([&] { set(var(3), "x"); }), basrun::abi::error::OUT_OF_STRING_SPACE);
}

TEST_F(Fre, FreeHeapSpaceCountsForStrings) {
    use_area(0x200);
    const int32_t empty = strings().fre_number(0);
    const uint16_t data = strings().heap().heap_alloc(strings::BLOCK_STRING_ARRAY, 0x20, MAIN_VARIABLES + 0x80);
    // A block of 0x20 data bytes costs 0x28, its own 8 bytes of overhead included.
    EXPECT_EQ(strings().fre_number(0), empty - 0x28);
    strings().heap().heap_free(data);
    EXPECT_EQ(strings().fre_number(0), empty);
}

TEST_F(Fre, WithAStringFreesATemporaryFirst) {
    use_area(0x200);
    const int32_t empty = strings().fre_number(0);
    const uint16_t t = temporary("temporary");
    EXPECT_EQ(strings().fre_string(t), empty);
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    set(var(0), "variable");
    // A variable's string is measured around, not freed: "variable" keeps its 2 + 8 bytes.
    EXPECT_EQ(strings().fre_string(var(0)), empty - 10);
    EXPECT_EQ(text(var(0)), "variable");
}

TEST_F(Fre, MinusOneAddsTheFarFigure) {
    const int32_t near = strings().fre_number(0);
    EXPECT_GT(strings().fre_number(-1), near) << "the far heap's free memory counts";
    auto& far_heap = module().far_heap;
    // Packing first puts the free far memory above the data, where the expected figure is read.
    far_heap.pack();
    const int32_t far_bytes = int32_t(far_heap.free_paragraphs_above_data()) * 16;
    EXPECT_EQ(strings().fre_number(-1), near + far_bytes);
}

TEST_F(Fre, MinusTwoCountsTheStackNeverUsed) {
    const uint16_t bottom = state().stack_bottom();
    const uint16_t sp = runtime().cpu().regs().sp();
    const int32_t untouched = strings().fre_number(-2);
    EXPECT_LE(untouched, sp - bottom - 384);
    EXPECT_GE(untouched, sp - bottom - 384 - 64) << "only a few words are in use";
    // The figure runs from the stack bottom up to the first word that looks used, less a reserve
    // of 384 bytes. A zero written 0x200 above the bottom counts as use, so 512 - 384 = 128
    // remain.
    memory().write16(ds(), uint16_t(bottom + 0x200), 0);
    EXPECT_EQ(strings().fre_number(-2), 0x200 - 384);
}

class Releases : public StringsFixture {};

TEST_F(Releases, StringsRangeFreesOnlyDescriptorsInside) {
    for (uint16_t i = 0; i < 6; ++i) set(var(i), "value " + std::to_string(i));
    // The upper bound is exclusive: var(2) and var(3) go, var(4) stays.
    strings().release_strings_range(var(2), var(4));
    for (uint16_t i = 0; i < 6; ++i) {
        const uint16_t header = word(uint16_t(descriptor(var(i)).address() - 2));
        EXPECT_EQ(strings::is_free_header(header), i == 2 || i == 3) << i;
    }
}

TEST_F(Releases, NearRangeFreesArraysAndDropsFieldsOwnedThere) {
    const uint16_t inside = MAIN_VARIABLES + 0x80, outside = MAIN_VARIABLES + 0xC0;
    const uint16_t a = strings().heap().heap_alloc(strings::BLOCK_STRING_ARRAY, 8, inside);
    const uint16_t b = strings().heap().heap_alloc(strings::BLOCK_STRING_ARRAY, 8, outside);
    const uint16_t file = strings().heap().heap_alloc(strings::BLOCK_FILE, 0x20, 1);
    // The word two bytes before a heap block's data, added to data - 3, leads to the block's type
    // byte.
    const strings::HeapBlock file_block(memory(), ds(), uint16_t(file - 3 + word(uint16_t(file - 2))));
    const uint16_t list = strings().space().string_alloc(4);
    strings().space().set_owner(list, file_block.field_list());
    // Owner and descriptor must name each other, or the consistency check at the end would fail.
    descriptor(file_block.field_list()).set(4, list);
    memory().write16(ds(), list, inside + 0x10);
    memory().write16(ds(), uint16_t(list + 2), outside + 0x10);

    strings().release_near_range(inside, outside);
    const auto type_of = [&](uint16_t data) {
        return memory().read8(ds(), uint16_t(data - 3 + word(uint16_t(data - 2))));
    };
    EXPECT_EQ(type_of(a), strings::BLOCK_FREE);
    EXPECT_EQ(type_of(b), strings::BLOCK_STRING_ARRAY);
    // Of the two field addresses in the list, the one inside the range is dropped and the other
    // moves down to the front, so 4 bytes become 2.
    EXPECT_EQ(descriptor(file_block.field_list()).length(), 2);
    EXPECT_EQ(word(list), outside + 0x10);
    expect_consistent();
}

TEST_F(Releases, ProgramDataGoesAndTheTemporariesWithIt) {
    set(var(0), "program");
    const uint16_t array = MAIN_VARIABLES + 0x80;
    const uint16_t a = strings().heap().heap_alloc(strings::BLOCK_STRING_ARRAY, 8, array);
    set(a, "element");
    state().set_nesting_level(2);
    temporary("pending");
    runtime().run_hook_list(core::HookList::ClearBefore);
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    strings().space().for_each_used(
        [](uint16_t, uint16_t descriptor) { ADD_FAILURE() << "a string of " << descriptor << " survived"; });
    // With the array's heap block gone too, the whole near area counts again, less the 6 + 2 bytes
    // that an empty area also lacks.
    EXPECT_EQ(strings().fre_number(0), state().near_high_bound() - state().near_low_bound() - 6 - 2);
}

// The soft-key strings always survive; under CHAIN so does what the kept area owns.
TEST_F(Releases, SoftKeysAndTheKeptAreaSurvive) {
    const uint16_t soft_key = core::state::strings_spare;
    strings().set_soft_key_strings(soft_key, uint16_t(soft_key + 0x40));
    set(soft_key, "F1 key");
    set(var(0), "common");
    set(var(1), "common too");
    set(var(2), "local");
    // The argument ends the kept area: descriptors below var(2) keep their strings. Without an
    // argument only the soft keys are spared.
    strings().release_program_data(var(2));
    EXPECT_EQ(text(soft_key), "F1 key");
    EXPECT_EQ(text(var(0)), "common");
    EXPECT_EQ(text(var(1)), "common too");
    EXPECT_TRUE(strings::is_free_header(word(uint16_t(descriptor(var(2)).address() - 2))));
    expect_consistent();

    strings().release_program_data();
    EXPECT_EQ(text(soft_key), "F1 key");
    EXPECT_TRUE(strings::is_free_header(word(uint16_t(descriptor(var(0)).address() - 2))));
}

TEST_F(Releases, TheSingleSlotsTakeTheirArgumentsInRegisters) {
    auto& regs = runtime().cpu().regs();
    state().set_nesting_level(1);
    const uint16_t kept = temporary("level one");
    state().set_nesting_level(4);
    temporary("level four");
    // AX carries the lowest level to free, so the level 4 temporary goes and the level 1 one
    // stays.
    regs.ax() = 3;
    runtime().call_routine(state().free_temporaries_from_level());
    EXPECT_EQ(strings().temporaries().records_in_use(), 1);
    regs.ax() = kept;
    runtime().call_routine(state().free_if_temporary());
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);

    set(var(0), "zero");
    set(var(1), "one");
    regs.ax() = var(1);
    regs.dx() = var(2);
    runtime().call_routine(state().release_strings_range());
    EXPECT_FALSE(strings::is_free_header(word(uint16_t(descriptor(var(0)).address() - 2))));
    EXPECT_TRUE(strings::is_free_header(word(uint16_t(descriptor(var(1)).address() - 2))));
}

TEST_F(Releases, TheErrorHookFreesTheCurrentLevelOnly) {
    state().set_nesting_level(0);
    const uint16_t outer = temporary("outer");
    state().set_nesting_level(1);
    temporary("inner");
    runtime().call_routine(state().far_at(core::hook_slot(core::HookSlot::ErrorFreeTemporaries)));
    EXPECT_EQ(strings().temporaries().records_in_use(), 1);
    EXPECT_EQ(text(outer), "outer");
}

TEST_F(Releases, BoundsBelowTheLowBoundStopTheStartUp) {
    // A segment ending two bytes below the stack top leaves no near space, so set_bounds raises a
    // start-up message number.
    state().set_segment_last_offset(uint16_t(state().stack_top() - 2));
    EXPECT_EQ(error_of([&] { strings().set_bounds(); }), basrun::abi::message::STARTUP_OUT_OF_MEMORY);
}

}  // namespace
