/*
 * Checks string space block by block: start-up, allocation, freeing, merging, compaction, running
 * out and moving the low bound. Each block starts with a header word, which holds the owning
 * descriptor's address when the block is used and the block's size less one when it is free. The
 * fixture's set() builds a temporary and assigns it, so strings set one after another in a fresh
 * area lie side by side from string_start upwards. The tests rely on that order to predict
 * addresses, and use_area() starts each layout anew from the same low bound.
 */
#include "strings_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using strings::END_MARKER;

namespace {

class StringSpace : public StringsFixture {};

TEST_F(StringSpace, StartUpMakesTheWholeAreaOneFreeBlockBelowAnEmptyHeap) {
    auto& s = state();
    EXPECT_EQ(s.near_low_bound(), m_run->image.layout.stack_top);
    EXPECT_EQ(s.near_high_bound(), uint16_t(s.segment_last_offset() & ~1u));
    EXPECT_EQ(s.string_start(), s.near_low_bound());
    EXPECT_EQ(s.heap_bottom(), s.near_high_bound() + 1) << "an empty heap: the marker is the top";
    // With a high bound of H the heap's marker is at H + 1 and the end marker at H - 6, so an area
    // of n bytes gives n - 6 bytes of string space.
    EXPECT_EQ(s.string_end(), s.heap_bottom() - 7);
    EXPECT_EQ(word(s.string_start()), s.string_end() - s.string_start() - 1);
    EXPECT_EQ(s.rover(), s.string_start());
    EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    expect_consistent();
}

// Successive allocations carve from the rover's block: the block sizes, where the rover goes,
// and what is left of the free block.
TEST_F(StringSpace, AllocationCarvesFromTheRover) {
    struct Case {
        uint16_t length;
        uint16_t block_size;
    };
    // A block is the length rounded up to even plus a 2-byte header: 5 characters take 6 + 2 = 8
    // bytes, 255 take 256 + 2 = 258, and an empty string still takes its header.
    const Case cases[] = {{1, 4}, {2, 4}, {5, 8}, {6, 8}, {0, 2}, {255, 258}};
    use_area(0x400);
    auto& space = strings().space();
    uint16_t at = state().string_start();
    const uint16_t end = state().string_end();
    for (const auto& c : cases) {
        const uint16_t characters = space.string_alloc(c.length);
        // string_alloc leaves naming the owner to its caller. All these blocks name var(0), whose
        // descriptor points at none of them, so this test cannot end with expect_consistent().
        space.set_owner(characters, var(0));
        EXPECT_EQ(characters, at + 2) << c.length;
        at = uint16_t(at + c.block_size);
        EXPECT_EQ(state().rover(), at) << c.length;
        EXPECT_EQ(word(at), end - at - 1) << c.length;
    }
}

TEST_F(StringSpace, ExactFitMovesTheRoverAndATwoByteRestIsAHeaderOfOne) {
    use_area(0x20);  // string space: 0x20 - 6 = 26 bytes, one free block of header 25
    auto& space = strings().space();
    const uint16_t start = state().string_start();
    ASSERT_EQ(word(start), 25);
    // The 2 bytes left over can hold nothing but a header, yet they must remain a free block of
    // their own, or the blocks would no longer tile string space up to the end marker.
    space.string_alloc(22);  // a block of 24: two bytes stay
    EXPECT_EQ(word(uint16_t(start + 24)), 1);
    EXPECT_EQ(state().rover(), start + 24);

    use_area(0x20);
    space.string_alloc(24);  // 26 bytes: the whole block
    EXPECT_EQ(state().rover(), state().string_end());
    EXPECT_EQ(word(state().rover()), END_MARKER);
}

// Lazy merging: freed neighbours become one block only when a search needs them.
TEST_F(StringSpace, SearchMergesAdjacentFreeBlocks) {
    use_area(0x40);                     // 58 bytes of string space
    set(var(0), "aaaa");                // 6
    set(var(1), "bbbbbb");              // 8
    set(var(2), "cc");                  // 4
    set(var(3), std::string(38, 'd'));  // 40: string space is full
    // No free byte is left, so the room for the later allocation can only come from the blocks
    // freed below.
    ASSERT_EQ(state().rover(), state().string_end());
    const uint16_t first = uint16_t(descriptor(var(0)).address() - 2);
    strings().space().string_free(var(0));
    strings().space().string_free(var(1));
    EXPECT_EQ(word(first), 5) << "freeing does not merge";
    EXPECT_EQ(word(uint16_t(first + 6)), 7);
    set(var(4), "eeeeeeeeeeee");  // 14 bytes: only the merged pair holds it
    // The freed blocks of 6 and 8 bytes give exactly the 14 that 12 characters and a header need,
    // so the new string starts where var(0)'s did.
    EXPECT_EQ(descriptor(var(4)).address(), first + 2);
    EXPECT_EQ(text(var(4)), "eeeeeeeeeeee");
    EXPECT_EQ(text(var(2)), "cc") << "nothing had to move";
    expect_consistent();
}

TEST_F(StringSpace, CompactionSlidesStringsDownAndFollowsTheirDescriptors) {
    use_area(0x100);
    const char* values[] = {"one", "two!", "three", "four", "five5"};
    for (uint16_t i = 0; i < 5; ++i) set(var(i), values[i]);
    strings().space().string_free(var(1));
    strings().space().string_free(var(3));
    strings().space().string_compact();
    // The remaining blocks take 6, 8 and 8 bytes, so the texts must end up at 2, 8 and 16 bytes
    // above string_start, and the rover at 22.
    uint16_t expected = uint16_t(state().string_start() + 2);
    for (uint16_t i : {0, 2, 4}) {
        EXPECT_EQ(descriptor(var(i)).address(), expected) << i;
        EXPECT_EQ(word(uint16_t(expected - 2)), var(i)) << "back-pointer of " << i;
        EXPECT_EQ(text(var(i)), values[i]);
        expected = uint16_t(expected + strings::used_block_size(descriptor(var(i)).length()));
    }
    const uint16_t rover = state().rover();
    EXPECT_EQ(rover, expected - 2);
    EXPECT_EQ(word(rover), state().string_end() - rover - 1);
    // The header is the free size less one, and a new string needs 2 bytes for its own header.
    // Here 250 - 22 = 228 bytes are free, the header is 227 and the result 226.
    EXPECT_EQ(strings().fre_number(0), word(rover) - 1);
    expect_consistent();
}

TEST_F(StringSpace, ABrokenBackPointerIsStringSpaceCorrupt) {
    use_area(0x100);
    set(var(0), "alpha");
    set(var(1), "beta");
    // The block's header still names var(1), but the descriptor now points 2 bytes too far, so the
    // two no longer agree.
    descriptor(var(1)).set_address(uint16_t(descriptor(var(1)).address() + 2));
    EXPECT_EQ(error_of([&] { strings().space().string_compact(); }), basrun::abi::error::STRING_SPACE_CORRUPT);
    // Freeing starts from the descriptor: the word below the shifted address is now the string's
    // first two characters, not a header.
    EXPECT_EQ(error_of([&] { strings().space().string_free(var(1)); }), basrun::abi::error::STRING_SPACE_CORRUPT);
}

TEST_F(StringSpace, FreeIgnoresEmptyAndConstantStrings) {
    use_area(0x100);
    set(var(0), "kept");
    const auto before = memory().read_vector(ds(), state().string_start(), 0x40);
    descriptor(var(1)).set(4, var(10));  // text in the program's data, below string space
    strings().space().string_free(var(1));
    // The length is 0 but the address is that of var(0)'s live string, so the length has to
    // decide, or the wrong block would be touched.
    descriptor(var(2)).set(0, descriptor(var(0)).address());
    strings().space().string_free(var(2));
    EXPECT_EQ(memory().read_vector(ds(), state().string_start(), 0x40), before);
}

TEST_F(StringSpace, OutOfStringSpace) {
    use_area(0x40);  // 58 bytes
    // Rounded up and given a header, 0xFFFF would wrap in 16 bits to a block of 2 bytes, which
    // would seem to fit.
    EXPECT_EQ(error_of([&] { strings().space().string_alloc(0xFFFF); }), basrun::abi::error::OUT_OF_STRING_SPACE);
    set(var(0), std::string(20, 'x'));
    set(var(1), std::string(20, 'y'));
    strings().space().string_free(var(0));
    // 22 free in front, 14 at the end: only compaction makes 34 characters fit.
    set(var(2), std::string(34, 'z'));
    EXPECT_EQ(text(var(1)), std::string(20, 'y'));
    EXPECT_EQ(text(var(2)), std::string(34, 'z'));
    // The blocks of 22 and 36 bytes now fill all 58, so compaction cannot help even a 4-byte
    // block.
    EXPECT_EQ(error_of([&] { set(var(3), "no"); }), basrun::abi::error::OUT_OF_STRING_SPACE);
    expect_consistent();
}

// Under torture every allocation compacts first, so a caller that keeps a character address
// across an allocation sees the string gone from under it, while the substring copy, which
// reads the source's address after allocating, stays right.
TEST_F(StringSpace, TortureCatchesAnAddressKeptAcrossAnAllocation) {
    // The mode is set before the bounds, which then span the small torture area, and initialise()
    // lays out string space within them.
    strings().set_torture(strings::Torture::On);
    strings().set_bounds();
    strings().initialise();
    EXPECT_EQ(state().near_high_bound() - state().near_low_bound(), strings::TORTURE_AREA_BYTES);
    set(var(0), "gap!");
    set(var(1), "source");
    // This leaves a hole of 6 bytes below "source", without which compaction would have no reason
    // to move it.
    strings().erase(var(0));

    const uint16_t kept = descriptor(var(1)).address();
    const auto careless = strings().temporaries().temp_alloc(6);
    const auto stale = memory().read_vector(ds(), kept, 6);
    EXPECT_NE(std::string(stale.begin(), stale.end()), "source") << "the string moved";
    strings().temporaries().free_if_temporary(careless.descriptor);

    set(var(0), "gap!");
    strings().erase(var(0));
    const uint16_t copy = strings().temporaries().substring(var(1), 1, 4);
    EXPECT_EQ(text(copy), "ourc");
    expect_consistent();
}

TEST_F(StringSpace, LowBoundMovesBothWays) {
    use_area(0x100);
    set(var(0), "first");
    set(var(1), "second");
    strings().space().string_free(var(0));
    const uint16_t low = state().near_low_bound();
    ASSERT_TRUE(strings().move_low_bound(uint16_t(low + 0x20)));
    EXPECT_EQ(state().string_start(), low + 0x20);
    EXPECT_EQ(text(var(1)), "second");
    EXPECT_EQ(descriptor(var(1)).address(), low + 0x22) << "compacted, then slid up";
    expect_consistent();

    // The new front block runs from low - 0x10 up to the old start at low + 0x20. That is 0x30
    // bytes, hence a header of 0x2F.
    ASSERT_TRUE(strings().move_low_bound(uint16_t(low - 0x10)));
    EXPECT_EQ(state().string_start(), low - 0x10);
    EXPECT_EQ(word(uint16_t(low - 0x10)), 0x2F) << "a free block in front";
    EXPECT_EQ(text(var(1)), "second");
    expect_consistent();

    const uint16_t start = state().string_start();
    // A start at the end marker would leave no room for the 8-byte block of "second", so the call
    // reports false and must leave the layout as it was.
    EXPECT_FALSE(strings().move_low_bound(uint16_t(state().string_end())));
    EXPECT_EQ(state().string_start(), start) << "nothing changes when it cannot";
    EXPECT_EQ(text(var(1)), "second");
}

}  // namespace
