/*
 * Exercises the heap of array and file blocks that shares the data segment with string space.
 * Blocks are taken from the top downwards while strings lie below, and the boundary between the
 * two moves as either side needs room. Each test builds a layout through the heap and string
 * calls, frees, compacts or resizes it, and then follows the addresses stored elsewhere: array
 * descriptors, string back-pointers and the lists of FIELD variables. Offsets taken before a move
 * are stale after it, so the tests read them again from the owner's descriptor or work out the
 * distance moved. Most layouts end with the fixture's consistency check.
 */
#include "strings_fixture.h"

#include "core/arrays.h"
#include "platform/cpu/cpu.h"
#include "runtime/runtime_module.h"
#include "strings/string_functions.h"

using namespace basrun;
using namespace basrun::testing;
using strings::BLOCK_FILE;
using strings::BLOCK_FREE;
using strings::BLOCK_STRING_ARRAY;
using strings::HeapBlock;

namespace {

core::ArrayDescriptor array_at(platform::Memory& memory, uint16_t ds, uint16_t at) { return {memory, ds, at}; }

class BlockHeap : public StringsFixture {
protected:
    // The tests use these four places as array descriptors of their own. A block stores its
    // descriptor's offset as owner, and compaction writes the block's new place back there.
    static constexpr uint16_t ARRAY_A = MAIN_VARIABLES + 0x80;
    static constexpr uint16_t ARRAY_B = MAIN_VARIABLES + 0xA0;
    static constexpr uint16_t ARRAY_C = MAIN_VARIABLES + 0xC0;
    static constexpr uint16_t ARRAY_D = MAIN_VARIABLES + 0xE0;

    void SetUp() override {
        StringsFixture::SetUp();
        use_area(0x200);
    }
    // Finds a block from its data offset. A block is named by its top byte, and its lowest two
    // bytes, just under the data, repeat the size. So data - 3 is the byte below the block, and
    // adding the size gives the top: with data at 1000 and size 20, the block runs from 998 to
    // 1017.
    HeapBlock block_of(uint16_t data) {
        return HeapBlock(memory(), ds(), uint16_t(data - 3 + word(uint16_t(data - 2))));
    }
    // A string array of `count` elements owned by the array descriptor at `array`.
    uint16_t string_array(uint16_t array, uint16_t count) {
        // Each element is a string descriptor of 4 bytes, so 3 elements ask for 12 bytes and make
        // a block of 20.
        const uint16_t data = strings().heap().heap_alloc(BLOCK_STRING_ARRAY, uint16_t(4 * count), array);
        const auto descriptor = array_at(memory(), ds(), array);
        descriptor.set_data_offset(data);
        descriptor.set_data_segment(ds());
        // The index base lies one element below the data, and compaction has to keep that distance
        // when the block moves.
        descriptor.set_index_base(uint16_t(data - 4));
        return data;
    }
    // Binds FIELD variables to a file block's buffer: the FieldList string names them.
    void bind_fields(uint16_t file_data, std::initializer_list<uint16_t> variables) {
        // The list is an ordinary string holding one 2-byte descriptor offset for each variable,
        // and the block's FieldList descriptor owns it. Each variable gets the next 8 bytes of the
        // buffer: two variables make a list of length 4 and point at file_data and file_data + 8.
        const HeapBlock block = block_of(file_data);
        const uint16_t list = strings().space().string_alloc(uint16_t(2 * variables.size()));
        // Gives the list string its back-pointer, without which string compaction could not tell
        // the FieldList descriptor that the string has moved.
        strings().space().set_owner(list, block.field_list());
        descriptor(block.field_list()).set(uint16_t(2 * variables.size()), list);
        uint16_t i = 0;
        for (uint16_t v : variables) {
            memory().write16(ds(), uint16_t(list + 2 * i), v);
            descriptor(v).set(8, uint16_t(file_data + 8 * i));
            ++i;
        }
    }
};

TEST_F(BlockHeap, AllocationTakesTheTopAndWritesTheControlFields) {
    const uint16_t top = uint16_t(state().near_high_bound() + 1);
    // Dirties the memory the block will take, so that the zeros checked below must come from the
    // allocation.
    memory().fill(ds(), uint16_t(top - 0x40), 0x40, 0xAA);
    const uint16_t data = strings().heap().heap_alloc(BLOCK_STRING_ARRAY, 11, ARRAY_A);
    const HeapBlock b = block_of(data);
    EXPECT_EQ(b.top(), top);
    EXPECT_EQ(b.type(), BLOCK_STRING_ARRAY);
    EXPECT_EQ(b.size(), 20) << "11 + 8 rounded up to even";
    EXPECT_EQ(b.size_copy(), 20);
    EXPECT_EQ(b.owner(), ARRAY_A);
    // The request of 11 was rounded up, so the data area has 12 bytes, and the spare one is
    // cleared too.
    for (uint16_t i = 0; i < 12; ++i) EXPECT_EQ(memory().read8(ds(), uint16_t(data + i)), 0) << i;
    EXPECT_EQ(state().heap_rover(), top - 20) << "the block below";

    // For a file block the third argument is the file number, where an array block has its
    // descriptor's offset. The size is 11 + 8 + 4 = 23, rounded up to 24.
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 11, 7);
    EXPECT_EQ(block_of(file).size(), 24) << "four more for the FieldList";
    EXPECT_EQ(block_of(file).file_number(), 7);
    EXPECT_EQ(block_of(file).top(), top - 20);
    EXPECT_EQ(strings().heap().find_file_block(7), file);
    EXPECT_EQ(strings().heap().find_file_block(8), std::nullopt);
    expect_consistent();
}

// A free block is split only when the rest is at least 6 bytes; a smaller rest goes with it.
TEST_F(BlockHeap, ASplitNeedsARestOfSixBytes) {
    struct Case {
        uint16_t rest;
        bool split;
    };
    const Case cases[] = {{0, false}, {2, false}, {4, false}, {6, true}, {8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        // Starts each case from a fresh area, since the allocations of the case before have used
        // up the free block.
        use_area(0x200);
        strings().heap().heap_alloc(BLOCK_STRING_ARRAY, 12, ARRAY_A);  // brings string space's tail in
        const HeapBlock free_block(memory(), ds(), state().heap_rover());
        ASSERT_EQ(free_block.type(), BLOCK_FREE);
        const uint16_t available = free_block.size(), top = free_block.top();
        // The request below is 8 less than the wanted block size because the allocation adds 8
        // control bytes. With a rest of 4 the new block takes all that is available; with 6 it
        // takes exactly the wanted size and a free block of 6 stays below it.
        const uint16_t wanted = uint16_t(available - c.rest);
        const uint16_t data = strings().heap().heap_alloc(BLOCK_STRING_ARRAY, uint16_t(wanted - 8), ARRAY_B);
        const HeapBlock b = block_of(data);
        EXPECT_EQ(b.top(), top);
        EXPECT_EQ(b.size(), c.split ? wanted : available);
        // A block's top less its size is the top of the next block down, and the rover should
        // stand there whether or not there was a split.
        const HeapBlock below(memory(), ds(), uint16_t(top - b.size()));
        EXPECT_EQ(state().heap_rover(), below.top());
        if (c.split) {
            EXPECT_EQ(below.type(), BLOCK_FREE);
            EXPECT_EQ(below.size(), c.rest);
        } else {
            EXPECT_EQ(below.top(), state().heap_bottom()) << "the rest was left as a block of its own";
        }
        expect_consistent();
    }
}

// The boundary moves down when the heap needs string space's tail, and up again when
// string space needs the heap's free bottom.
TEST_F(BlockHeap, TheBoundaryMovesBothWays) {
    set(var(0), "resident");
    // The rover marks where the free tail of string space begins, so it is also where string space
    // should end once the heap has taken that tail.
    const uint16_t tail = state().rover();
    const uint16_t data = strings().heap().heap_alloc(BLOCK_STRING_ARRAY, 16, ARRAY_A);
    EXPECT_EQ(state().string_end(), tail) << "all of the free tail went to the heap";
    // The heap's bottom stays 7 above the end of string space; the test of the high bound relies
    // on the same distance.
    EXPECT_EQ(state().heap_bottom(), tail + 7);
    expect_consistent();

    // Freeing does not merge neighbours: the freed 24 bytes at the top and the rest of the old
    // tail stay two free blocks. The next string therefore gets back only the lower one, which
    // leaves the heap's bottom at top - 24.
    strings().heap().heap_free(data);
    set(var(1), "needs room");
    EXPECT_EQ(text(var(1)), "needs room");
    EXPECT_GT(state().string_end(), tail);
    const uint16_t top = uint16_t(state().near_high_bound() + 1);
    EXPECT_EQ(state().heap_bottom(), top - 24) << "only the lowest free block came back";
    EXPECT_EQ(block_of(data).type(), BLOCK_FREE);
    expect_consistent();

    strings().fre_number(0);  // compacts the heap and takes its free bottom
    // Compaction joins what is free into one block at the bottom, and with no used block left all
    // of it goes back to string space, so the heap is empty.
    EXPECT_EQ(state().heap_bottom(), top);
    EXPECT_EQ(text(var(0)), "resident");
    EXPECT_EQ(text(var(1)), "needs room");
    expect_consistent();
}

TEST_F(BlockHeap, ATailUnderEightBytesStaysWhenTheLowestBlockIsUsed) {
    const uint16_t space = uint16_t(state().string_end() - state().string_start());
    // The 8 control bytes are added back, so the block takes all but 6 bytes of the space, and
    // those 6 become a free block at the bottom of the heap.
    strings().heap().heap_alloc(BLOCK_STRING_ARRAY, uint16_t(space - 8 - 6), ARRAY_A);  // leaves 6
    ASSERT_EQ(state().string_end() - state().string_start(), 0);
    EXPECT_EQ(block_of(uint16_t(state().heap_bottom() + 3)).type(), BLOCK_FREE);
    set(var(0), "abcd");  // 6 bytes from the heap's free bottom
    EXPECT_FALSE(strings().heap().take_string_tail()) << "nothing free at the tail";
    strings().erase(var(0));
    // The erased string is only a free block inside string space until compaction turns it into a
    // free tail, which is what the heap can take.
    strings().space().string_compact();
    EXPECT_FALSE(strings().heap().take_string_tail()) << "6 bytes and the lowest block is used";
    expect_consistent();
}

// Block a has 2 * 4 + 8 = 16 bytes and lies above b, so freeing it lets b rise by 16. The middle
// element of b stays empty, so the move also meets an element without a string.
TEST_F(BlockHeap, CompactionMovesBlocksUpAndTellsTheirOwners) {
    const uint16_t a = string_array(ARRAY_A, 2);
    const uint16_t b = string_array(ARRAY_B, 3);
    set(uint16_t(b + 0), "zero");
    set(uint16_t(b + 8), "two");
    const uint16_t moved_by = block_of(a).size();
    strings().heap().heap_free(a);
    // Freeing resets both sides of the link: the descriptor no longer has a segment and the block
    // no longer has an owner.
    EXPECT_EQ(array_at(memory(), ds(), ARRAY_A).data_segment(), 0);
    EXPECT_EQ(block_of(a).owner(), 0);

    strings().heap().heap_compact();
    const uint16_t new_b = uint16_t(b + moved_by);
    EXPECT_EQ(block_of(new_b).type(), BLOCK_STRING_ARRAY);
    EXPECT_EQ(array_at(memory(), ds(), ARRAY_B).data_offset(), new_b);
    EXPECT_EQ(array_at(memory(), ds(), ARRAY_B).index_base(), new_b - 4);
    EXPECT_EQ(text(new_b), "zero");
    EXPECT_EQ(text(uint16_t(new_b + 8)), "two");
    // The word before a string's text holds the offset of its descriptor. The element descriptors
    // moved with the block while their strings did not, so these words have to be rewritten.
    EXPECT_EQ(word(uint16_t(descriptor(new_b).address() - 2)), new_b) << "back-pointers follow";
    EXPECT_EQ(state().heap_rover(), block_of(new_b).top() - block_of(new_b).size()) << "one free block at the bottom";
    EXPECT_EQ(block_of(uint16_t(state().heap_bottom() + 3)).type(), BLOCK_FREE);
    expect_consistent();
}

TEST_F(BlockHeap, FreeingAStringArrayFreesItsElements) {
    const uint16_t a = string_array(ARRAY_A, 2);
    set(a, "element");
    // Noted before the free, because the element's descriptor cannot be relied on to lead to its
    // string afterwards.
    const uint16_t block = uint16_t(descriptor(a).address() - 2);
    strings().heap().heap_free(a);
    EXPECT_TRUE(strings::is_free_header(word(block)));
    EXPECT_EQ(block_of(a).type(), BLOCK_FREE);
    // The block is already free, so freeing it again is reported as corruption.
    EXPECT_EQ(error_of([&] { strings().heap().heap_free(a); }), basrun::abi::error::STRING_SPACE_CORRUPT);
    expect_consistent();
}

TEST_F(BlockHeap, FreeingAFileBlockUnbindsItsFields) {
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 0x40, 1);
    bind_fields(file, {var(5), var(6)});
    strings().heap().heap_free(file);
    // The variables lie outside the block, so they are reached through its field list and emptied;
    // otherwise they would still point into a buffer that is gone.
    for (uint16_t v : {var(5), var(6)}) {
        EXPECT_EQ(descriptor(v).length(), 0);
        EXPECT_EQ(descriptor(v).address(), 0);
    }
    EXPECT_EQ(descriptor(block_of(file).field_list()).length(), 0);
    EXPECT_EQ(block_of(file).type(), BLOCK_FREE);
    expect_consistent();
}

TEST_F(BlockHeap, AssigningToAFieldVariableDropsItsBinding) {
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 0x40, 1);
    bind_fields(file, {var(5), var(6)});
    // This is a view of the descriptor in memory, so the later checks see its changes, while
    // list_string keeps the string's first address.
    const auto list = descriptor(block_of(file).field_list());
    const uint16_t list_string = list.address();
    set(var(5), "plain");
    // Removing the first of two entries moves the second one down within the same string: the
    // length goes from 4 to 2 and var(6) now stands first.
    EXPECT_EQ(list.length(), 2);
    EXPECT_EQ(word(list_string), var(6));
    EXPECT_EQ(word(uint16_t(list_string + 2)), 1) << "the freed 2 bytes are a minimal free block";
    set(var(6), "too");
    EXPECT_EQ(list.length(), 0);
    EXPECT_EQ(list.address(), 0);
    descriptor(var(7)).set(4, uint16_t(file + 4));  // points into the buffer, bound nowhere
    // An address outside string space is accepted only if some field list names the variable, so
    // this one is taken for corruption.
    EXPECT_EQ(error_of([&] { strings().space().string_free(var(7)); }), basrun::abi::error::STRING_SPACE_CORRUPT);
    expect_consistent();
}

// Appending to a FIELD variable makes it a string of its own, as assigning the sum does.
TEST_F(BlockHeap, AppendingToAFieldVariableDropsItsBinding) {
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 0x40, 1);
    bind_fields(file, {var(5), var(6)});
    // Fills only the first field, so var(5) reads "abcdefgh" and the 8 bytes of var(6) stay zero
    // from the allocation.
    for (uint16_t i = 0; i < 8; ++i) memory().write8(ds(), uint16_t(file + i), uint8_t('a' + i));
    module().string_functions.append(temporary("+"), var(5));
    EXPECT_EQ(text(var(5)), "abcdefgh+");
    EXPECT_TRUE(strings().space().in_string_space(descriptor(var(5)).address()));
    const auto list = descriptor(block_of(file).field_list());
    EXPECT_EQ(list.length(), 2);
    EXPECT_EQ(word(list.address()), var(6));
    // This byte is the first of var(6)'s field, where the "+" would have landed had the text been
    // lengthened in place.
    EXPECT_EQ(memory().read8(ds(), uint16_t(file + 8)), 0) << "the buffer is untouched";
    module().string_functions.append(uint16_t(core::state::empty_descriptor), var(6));
    EXPECT_EQ(list.length(), 0) << "appending nothing unbinds it too";
    // The 8 characters are kept, but as a copy in string space.
    EXPECT_EQ(descriptor(var(6)).length(), 8);
    EXPECT_TRUE(strings().space().in_string_space(descriptor(var(6)).address()));
    expect_consistent();
}

TEST_F(BlockHeap, AMovedFileBlockTakesItsFieldsAlong) {
    const uint16_t a = string_array(ARRAY_A, 4);
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 0x20, 2);
    bind_fields(file, {var(5), var(6)});
    uint16_t told_data = 0;
    int32_t told_delta = 0;
    // Whoever keeps addresses into a file block learns of a move through this callback, which gets
    // the old data offset and the distance, here the 24 bytes of the freed array above.
    strings().heap().set_file_block_moved([&](uint16_t old_data, int32_t delta) {
        told_data = old_data;
        told_delta = delta;
    });
    const uint16_t d = block_of(a).size();
    strings().heap().heap_free(a);
    strings().heap().heap_compact();
    const uint16_t moved = uint16_t(file + d);
    EXPECT_EQ(strings().heap().find_file_block(2), moved);
    EXPECT_EQ(told_data, file);
    EXPECT_EQ(told_delta, d);
    EXPECT_EQ(descriptor(var(5)).address(), moved);
    EXPECT_EQ(descriptor(var(6)).address(), moved + 8);
    const auto list = descriptor(block_of(moved).field_list());
    // The list string stays in string space but its descriptor lies inside the file block, so the
    // back-pointer has to follow the descriptor to its new place.
    EXPECT_EQ(word(uint16_t(list.address() - 2)), list.location()) << "the FieldList's back-pointer";
    expect_consistent();
}

TEST_F(BlockHeap, BindingAFieldLengthensTheListByOneEntry) {
    const uint16_t file = strings().heap().heap_alloc(BLOCK_FILE, 0x20, 3);
    const uint16_t field_list = block_of(file).field_list();
    // Each binding adds 2 bytes at the end, so the list keeps the order of binding and has length
    // 6 after three.
    for (uint16_t v : {var(5), var(6), var(7)}) strings().space().bind_field(field_list, v);
    const auto list = descriptor(field_list);
    ASSERT_EQ(list.length(), 6);
    EXPECT_EQ(word(list.address()), var(5));
    EXPECT_EQ(word(uint16_t(list.address() + 2)), var(6));
    EXPECT_EQ(word(uint16_t(list.address() + 4)), var(7));
    EXPECT_EQ(word(uint16_t(list.address() - 2)), field_list) << "the list string's back-pointer";
    // The entry is overwritten where it stands, so the length and the other entries do not change.
    EXPECT_TRUE(strings().space().move_field_binding(var(6), var(8)));
    EXPECT_EQ(word(uint16_t(list.address() + 2)), var(8));
    EXPECT_FALSE(strings().space().move_field_binding(var(6), var(9))) << "no list names it any more";
    expect_consistent();
}

// A string array's element bound to a file's buffer: when the array's block moves, the file's
// list names the element at its new place, whether the file block moves after it (its list
// follows at once) or stays (the list follows once the compaction is done).
TEST_F(BlockHeap, AMovedArrayTakesItsBoundElementsAlong) {
    for (const bool file_moves : {true, false}) {
        SCOPED_TRACE(file_moves);
        use_area(0x200);
        // Blocks are laid from the top down, so the order of these allocations sets up the case.
        // When the file moves, the order is spare, array, file, and freeing the spare lifts both;
        // otherwise it is file, spare, array, and only the array rises.
        const uint16_t spare_above = file_moves ? string_array(ARRAY_A, 4) : 0;
        const uint16_t file_above = file_moves ? 0 : strings().heap().heap_alloc(BLOCK_FILE, 0x20, 2);
        const uint16_t spare_below = file_moves ? 0 : string_array(ARRAY_A, 4);
        const uint16_t array = string_array(ARRAY_B, 3);
        const uint16_t file = file_moves ? strings().heap().heap_alloc(BLOCK_FILE, 0x20, 2) : file_above;
        const uint16_t element = uint16_t(array + 4);
        strings().space().bind_field(block_of(file).field_list(), element);
        // The element covers 5 bytes from offset 3 of the buffer, so its address must keep that
        // offset wherever the file block ends up.
        descriptor(element).set(5, uint16_t(file + 3));
        strings().heap().heap_free(file_moves ? spare_above : spare_below);
        strings().heap().heap_compact();
        const uint16_t moved_array = array_at(memory(), ds(), ARRAY_B).data_offset();
        ASSERT_NE(moved_array, array);
        const uint16_t moved_file = *strings().heap().find_file_block(2);
        EXPECT_EQ(moved_file != file, file_moves);
        const auto list = descriptor(block_of(moved_file).field_list());
        ASSERT_EQ(list.length(), 2);
        EXPECT_EQ(word(list.address()), uint16_t(moved_array + 4));
        EXPECT_EQ(descriptor(uint16_t(moved_array + 4)).address(), uint16_t(moved_file + 3));
        // Closing reaches the element through the list, so it can empty it only if the list names
        // the element's new place.
        strings().heap().heap_free(moved_file);
        EXPECT_EQ(descriptor(uint16_t(moved_array + 4)).length(), 0) << "closing the file empties the element";
        expect_consistent();
    }
}

TEST_F(BlockHeap, OutOfMemoryAndCorruptSizes) {
    // More than the data segment can hold even once it has grown to 64 KB.
    EXPECT_EQ(error_of([&] { strings().heap().heap_alloc(BLOCK_STRING_ARRAY, 0xFC00, ARRAY_A); }),
              basrun::abi::error::OUT_OF_MEMORY);
    const uint16_t a = string_array(ARRAY_A, 2);
    // The block has 2 * 4 + 8 = 16 bytes, so 0x30 contradicts the size stored at its top.
    // Compaction compares the two and stops with an error rather than move blocks by a wrong size.
    memory().write16(ds(), uint16_t(a - 2), 0x30);  // the size copy no longer matches
    EXPECT_EQ(error_of([&] { strings().heap().heap_compact(); }), basrun::abi::error::STRING_SPACE_CORRUPT);
}

// A far address on the stack into a block (an element of a string array passed by reference)
// pins it: compaction packs the other blocks up against it and leaves the room above it a free
// block, moving the top down packs them down against it and stops at it, and moving the top up
// leaves it where it is. Once the address is off the stack the block moves again.
TEST_F(BlockHeap, AFarAddressOnTheStackPinsItsBlock) {
    const uint16_t a = string_array(ARRAY_A, 2);
    const uint16_t b = string_array(ARRAY_B, 3);
    const uint16_t c = string_array(ARRAY_C, 2);
    const uint16_t d = string_array(ARRAY_D, 2);
    set(uint16_t(b + 4), "pinned");
    set(d, "below");
    const uint16_t top = uint16_t(state().near_high_bound() + 1), a_size = block_of(a).size();
    // From the top down the blocks were a, b, c, d with 16, 20, 16 and 16 bytes. Freeing a and c
    // leaves a gap on each side of b, so both moving up and being packed against can be seen.
    strings().heap().heap_free(a);
    strings().heap().heap_free(c);
    auto& cpu = m_run->session->machine().cpu();
    const uint16_t sp = cpu.regs().sp();
    // The segment goes first and the offset second, so the offset lies at the lower address, as a
    // far address is stored in memory.
    cpu.push16(ds());
    cpu.push16(uint16_t(b + 4));
    EXPECT_TRUE(strings().heap().referenced(b, cpu.regs().sp()));
    EXPECT_FALSE(strings().heap().referenced(d, cpu.regs().sp()));
    // The search starts at the stack pointer it is given. From the old one the pushed words lie
    // below the stack and do not count.
    EXPECT_FALSE(strings().heap().referenced(b, sp)) << "an address below the stack counted";
    const uint16_t b_top = block_of(b).top();
    // Looks the offset up each time, because d moves at every step while b has to stay.
    const auto d_now = [&] { return array_at(memory(), ds(), ARRAY_D).data_offset(); };
    const auto expect_kept = [&] {
        EXPECT_EQ(array_at(memory(), ds(), ARRAY_B).data_offset(), b) << "the pinned block moved";
        EXPECT_EQ(text(uint16_t(b + 4)), "pinned");
        EXPECT_EQ(text(d_now()), "below");
        expect_consistent();
    };

    strings().heap().heap_compact();
    const HeapBlock room(memory(), ds(), top);
    EXPECT_EQ(room.type(), BLOCK_FREE);
    EXPECT_EQ(room.size(), a_size);
    EXPECT_EQ(block_of(d_now()).top(), block_of(b).lowest() - 1) << "not packed against the pinned block";
    EXPECT_EQ(state().heap_rover(), block_of(d_now()).lowest() - 1) << "the free bottom";
    expect_kept();

    // Asks for the lowest bound there is, to see how far the top really comes. The bound is one
    // less than the top byte of the highest block, so it stops at b_top - 1.
    const uint16_t reached = strings().move_high_bound(state().near_low_bound());
    EXPECT_EQ(reached, b_top - 1) << "the top stops at the pinned block";
    EXPECT_EQ(block_of(d_now()).lowest(), state().heap_bottom() + 1) << "packed down to the bottom";
    // With d packed down to the bottom, the room between it and the pinned block has to be a free
    // block, or a walk from block to block would break off there.
    EXPECT_EQ(HeapBlock(memory(), ds(), uint16_t(block_of(b).lowest() - 1)).type(), BLOCK_FREE);
    expect_kept();

    // Back at the first bound, the room above b is a free block again and d is packed up against
    // b.
    EXPECT_EQ(strings().move_high_bound(uint16_t(top - 1)), top - 1);
    EXPECT_EQ(HeapBlock(memory(), ds(), top).type(), BLOCK_FREE);
    EXPECT_EQ(block_of(d_now()).top(), block_of(b).lowest() - 1);
    expect_kept();

    // Dropping the two pushed words removes the only reference to b, so the next compaction takes
    // it to the top.
    cpu.regs().sp() = sp;
    strings().heap().heap_compact();
    EXPECT_EQ(block_of(array_at(memory(), ds(), ARRAY_B).data_offset()).top(), top) << "moved up once free";
    EXPECT_EQ(text(uint16_t(array_at(memory(), ds(), ARRAY_B).data_offset() + 4)), "pinned");
    expect_consistent();
}

// A top moved up by fewer bytes than a free block takes stays where it is: such a free block's
// size word would lie in the block below it.
TEST_F(BlockHeap, TheTopMovesUpByAFreeBlockOrNotAtAll) {
    const uint16_t a = string_array(ARRAY_A, 2);
    set(a, "kept");
    const uint16_t high = state().near_high_bound();
    // Both steps are refused and change nothing, so they can share one layout. A free block needs
    // at least 6 bytes, which is why the move by 6 further down succeeds.
    for (const uint16_t by : {2, 4}) {
        SCOPED_TRACE(by);
        EXPECT_EQ(strings().move_high_bound(uint16_t(high + by)), high);
        EXPECT_EQ(block_of(a).type(), BLOCK_STRING_ARRAY) << "its control bytes were overwritten";
        EXPECT_EQ(text(array_at(memory(), ds(), ARRAY_A).data_offset()), "kept");
        expect_consistent();
    }
    EXPECT_EQ(strings().move_high_bound(uint16_t(high + 6)), high + 6);
    EXPECT_EQ(text(array_at(memory(), ds(), ARRAY_A).data_offset()), "kept");
    expect_consistent();
}

TEST_F(BlockHeap, TheHighBoundMovesBothWays) {
    const uint16_t a = string_array(ARRAY_A, 2);
    set(a, "kept");
    const uint16_t high = state().near_high_bound();
    EXPECT_EQ(strings().move_high_bound(uint16_t(high + 0x40)), high + 0x40);
    // The block lies against the top and follows it, so its data rises by the same 0x40.
    const uint16_t up = uint16_t(a + 0x40);
    EXPECT_EQ(array_at(memory(), ds(), ARRAY_A).data_offset(), up);
    EXPECT_EQ(text(up), "kept");
    expect_consistent();

    EXPECT_EQ(strings().move_high_bound(high), high);
    EXPECT_EQ(text(array_at(memory(), ds(), ARRAY_A).data_offset()), "kept");
    expect_consistent();

    // As far down as the blocks allow: the string and the array stay.
    const uint16_t reached = strings().move_high_bound(state().near_low_bound());
    EXPECT_GT(reached, state().near_low_bound());
    EXPECT_EQ(reached, state().near_high_bound());
    EXPECT_EQ(text(array_at(memory(), ds(), ARRAY_A).data_offset()), "kept");
    // The two areas now meet at their fixed distance, so no free room is left between them.
    EXPECT_EQ(state().heap_bottom(), state().string_end() + 7);
    expect_consistent();
}

}  // namespace

namespace basrun::testing {
namespace {

// The heap first takes room by growing the data segment into the far heap's free memory;
// "Out of memory" comes only when that cannot help.
TEST_F(BlockHeap, GrowsTheDataSegmentBeforeRunningOutOfMemory) {
    use_area(0x100);
    strings().initialise();
    const uint16_t high = state().near_high_bound();
    // The request is four times the figure given to use_area. That it raises no error while the
    // high bound has risen shows that the segment grew to hold it.
    EXPECT_FALSE(error_of([&] { strings().heap().heap_alloc(BLOCK_STRING_ARRAY, 0x400, ARRAY_A); }).has_value());
    EXPECT_GT(state().near_high_bound(), high);
    expect_consistent();
}

}  // namespace
}  // namespace basrun::testing
