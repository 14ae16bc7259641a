/*
 * Exercises a DOS-style memory arena, a chain of blocks each headed by a one-paragraph MCB inside
 * the emulated memory. Tests change the arena through its operations, or damage MCB bytes
 * directly, and then compare the whole chain with an expected list. Every segment handed out is
 * one past its block's MCB, so sizes and addresses in the tests always count that extra paragraph.
 * Since walking the chain joins neighbouring free blocks, a comparison shows them already merged.
 */
#include "platform/dos/memory_arena.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace basrun::platform;

namespace {

constexpr uint16_t FIRST = 0x1000;
constexpr uint16_t TOP = 0x1100;  // FFh paragraphs after the first MCB
constexpr uint16_t PSP_A = 0x2000;
constexpr uint16_t PSP_B = 0x3000;

// One block as the tests compare it, without its name. An owner of 0 marks a free block, 'M' a
// block with another after it and 'Z' the last one; the size leaves out the MCB.
struct Block {
    char signature;
    uint16_t owner;
    uint16_t size;
    friend bool operator==(const Block&, const Block&) = default;
};

std::ostream& operator<<(std::ostream& out, const Block& b) {
    return out << b.signature << " owner " << std::hex << b.owner << " size " << b.size;
}

class ArenaTest : public ::testing::Test {
protected:
    ArenaTest() : arena(memory, FIRST, TOP) { arena.initialize(); }

    // A destroyed chain is recorded as a failure and gives an empty list, so the caller's
    // comparison fails too instead of reading a missing value.
    std::vector<Block> layout() {
        auto blocks = arena.walk();
        EXPECT_TRUE(blocks.ok()) << "the chain is destroyed";
        std::vector<Block> out;
        if (blocks) {
            for (const auto& b : blocks.value()) out.push_back({char(b.signature), b.owner, b.size});
        }
        return out;
    }
    // Records a failure but does not stop the test, since gtest's fatal checks cannot be used in a
    // function that returns a value. After a failure the caller goes on with segment 0.
    uint16_t allocate(uint16_t paragraphs, uint16_t owner = PSP_A) {
        auto segment = arena.allocate(paragraphs, owner);
        EXPECT_TRUE(segment.ok()) << "allocate " << paragraphs << "\n" << arena.dump();
        return segment ? segment.value() : 0;
    }

    // Must be declared before the arena, because members are built in this order and the arena's
    // constructor is given the memory.
    Memory memory;
    MemoryArena arena;
};

TEST_F(ArenaTest, StartsAsOneFreeLastBlock) {
    EXPECT_EQ(layout(), (std::vector<Block>{{'Z', 0, 0xFF}}));
    EXPECT_EQ(memory.read8(FIRST, 0), 0x5A);
}

TEST_F(ArenaTest, AllocateSplitsTheFirstFittingBlock) {
    EXPECT_EQ(allocate(0x10), FIRST + 1);
    // The first block has its MCB at FIRST and its 10h paragraphs from FIRST + 1 to FIRST + 10h.
    // The next MCB is at FIRST + 11h, so the second block's memory starts at FIRST + 12h.
    EXPECT_EQ(allocate(0x20, PSP_B), FIRST + 0x12);
    EXPECT_EQ(layout(), (std::vector<Block>{{'M', PSP_A, 0x10}, {'M', PSP_B, 0x20}, {'Z', 0, 0xFF - 0x32}}));
    // The MCB bytes themselves, as a program walking the chain sees them.
    EXPECT_EQ(memory.read8(FIRST + 0x11, 0), 'M');
    // In an MCB the signature is the byte at offset 0, the owner the word at 1 and the size the
    // word at 3.
    EXPECT_EQ(memory.read16(FIRST + 0x11, 1), PSP_B);
    EXPECT_EQ(memory.read16(FIRST + 0x11, 3), 0x20);
}

struct AllocateCase {
    const char* name;
    uint16_t paragraphs;
    std::vector<Block> expected;
};

// Sizes around the block's own size: a split needs one paragraph for the new MCB.
TEST_F(ArenaTest, AllocateEdgeSizes) {
    // Asking for FEh of FFh paragraphs leaves one, which the new MCB uses up, so the free block
    // after it has size 0. A request for 0 paragraphs still makes a block with an owner.
    const AllocateCase cases[] = {
        {"whole block, no split", 0xFF, {{'Z', PSP_A, 0xFF}}},
        {"one short: empty free block", 0xFE, {{'M', PSP_A, 0xFE}, {'Z', 0, 0}}},
        {"zero paragraphs", 0, {{'M', PSP_A, 0}, {'Z', 0, 0xFE}}},
    };
    for (const auto& c : cases) {
        arena.initialize();
        EXPECT_EQ(allocate(c.paragraphs), FIRST + 1) << c.name;
        EXPECT_EQ(layout(), c.expected) << c.name;
    }
}

TEST_F(ArenaTest, InsufficientMemoryReportsTheLargestFreeBlock) {
    const uint16_t a = allocate(0x20);
    allocate(0x10);
    const uint16_t c = allocate(0x30);
    // The three blocks before it take 20h + 10h + 30h paragraphs and three MCBs, 63h in all, and
    // FFh - 63h = 9Ch.
    allocate(0x9C);  // the rest: nothing free at the top
    ASSERT_TRUE(arena.free(a).ok());
    ASSERT_TRUE(arena.free(c).ok());

    // One paragraph more than the larger hole: the two holes are 20h and 30h with a used block
    // between them, so they cannot be joined.
    auto result = arena.allocate(0x31, PSP_B);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), MemoryError(DosError::InsufficientMemory, 0x30));
    EXPECT_EQ(arena.largest_free().value(), 0x30);
    // The block that fits exactly is found after passing the smaller one.
    EXPECT_EQ(allocate(0x30, PSP_B), c);
}

TEST_F(ArenaTest, AdjacentFreeBlocksMergeWhenWalked) {
    const uint16_t a = allocate(0x10);
    const uint16_t b = allocate(0x10);
    allocate(0x10);
    ASSERT_TRUE(arena.free(a).ok());
    ASSERT_TRUE(arena.free(b).ok());
    // Freeing alone leaves two free MCBs in memory...
    EXPECT_EQ(memory.read8(b - 1, 0), 'M');
    // ...the walk joins them into one block of both sizes plus the MCB between.
    EXPECT_EQ(layout(), (std::vector<Block>{{'M', 0, 0x21}, {'M', PSP_A, 0x10}, {'Z', 0, 0xCC}}));
    // The joined block is 10h + 1 + 10h = 21h paragraphs, so this request fits it exactly and gets
    // the address of the first of the two.
    EXPECT_EQ(allocate(0x21, PSP_B), a);
}

TEST_F(ArenaTest, FreeOfAnAddressWithoutAnMcbIsError9) {
    const uint16_t a = allocate(0x20);
    allocate(0x10);
    // A stray 'M' inside a block is not an MCB of the chain.
    memory.write8(a + 4, 0, 'M');
    // The segment a + 5 has the stray 'M' just before it, so checking the signature alone would
    // accept it; only blocks reached from the first MCB count. FIRST is itself an MCB and not the
    // memory after one.
    const uint16_t bad_segments[] = {uint16_t(a + 1), uint16_t(a + 5), 0x0000, 0x9000, FIRST};
    for (const uint16_t segment : bad_segments) {
        auto result = arena.free(segment);
        ASSERT_FALSE(result.ok()) << std::hex << segment;
        EXPECT_EQ(result.error(), DosError::InvalidBlock) << std::hex << segment;
        auto resized = arena.resize(segment, 1);
        ASSERT_FALSE(resized.ok()) << std::hex << segment;
        EXPECT_EQ(resized.error().code, DosError::InvalidBlock) << std::hex << segment;
    }
    EXPECT_EQ(layout().size(), 3u) << "nothing changed";
}

// Every operation that walks the chain stops at the destroyed MCB with error 7.
TEST_F(ArenaTest, DestroyedChainIsError7ForEveryOperation) {
    const uint16_t a = allocate(0x10);
    const uint16_t b = allocate(0x10);
    const uint16_t c = allocate(0x10);
    // Clears the signature of the middle block's MCB. Operations on the third block must pass it
    // on the way, and growing the first block has to look at it as the next block.
    memory.write8(b - 1, 0, 0x00);

    struct Operation {
        const char* name;
        std::function<DosError()> run;
    };
    const Operation operations[] = {
        {"allocate", [&] { return arena.allocate(0x40, PSP_A).error().code; }},
        {"free after it", [&] { return arena.free(c).error(); }},
        {"resize after it", [&] { return arena.resize(c, 4).error().code; }},
        {"grow into it", [&] { return arena.resize(a, 0x30).error().code; }},
        {"largest free", [&] { return arena.largest_free().error(); }},
        {"walk", [&] { return arena.walk().error(); }},
        {"free by owner", [&] { return arena.free_owned_by(PSP_A).error(); }},
    };
    for (const auto& op : operations) EXPECT_EQ(op.run(), DosError::ArenaDestroyed) << op.name;
}

TEST_F(ArenaTest, McbLeadingOutOfTheArenaIsError7) {
    const uint16_t a = allocate(0x10);
    // The next MCB would be at 1000h + 1 + 8000h = 9001h, far above the top at 1100h.
    memory.write16(a - 1, 3, 0x8000);  // 'M' block claiming to run past the top
    EXPECT_EQ(arena.walk().error(), DosError::ArenaDestroyed);
}

struct ResizeCase {
    const char* name;
    uint16_t free_after;  // 1: free the block after the one resized; 2: also the next
    uint16_t paragraphs;
    DosError error;
    // Checked only in the rows that expect an error, as the size reported with it.
    uint16_t largest;
    std::vector<Block> expected;
};

// Layout before each case: A 10h, B 10h, C 10h, D 10h, then BBh free at the top.
TEST_F(ArenaTest, ResizeShrinksAndGrows) {
    // Shrinking from 10h to 8 frees 8 paragraphs, one of which becomes the new MCB, leaving 7.
    // Joining one free neighbour gives 10h + 1 + 10h = 21h, so growing to 18h leaves 21h - 18h - 1
    // = 8. Joining two gives 32h, which is also the most the last row can reach.
    const ResizeCase cases[] = {
        {"shrink splits off a free block",
         0,
         0x08,
         DosError::None,
         0,
         {{'M', PSP_A, 0x08},
          {'M', 0, 0x07},
          {'M', PSP_B, 0x10},
          {'M', PSP_B, 0x10},
          {'M', PSP_B, 0x10},
          {'Z', 0, 0xBB}}},
        {"same size",
         0,
         0x10,
         DosError::None,
         0,
         {{'M', PSP_A, 0x10}, {'M', PSP_B, 0x10}, {'M', PSP_B, 0x10}, {'M', PSP_B, 0x10}, {'Z', 0, 0xBB}}},
        {"grow into the next free block",
         1,
         0x18,
         DosError::None,
         0,
         {{'M', PSP_A, 0x18}, {'M', 0, 0x08}, {'M', PSP_B, 0x10}, {'M', PSP_B, 0x10}, {'Z', 0, 0xBB}}},
        {"grow across two free blocks",
         2,
         0x32,
         DosError::None,
         0,
         {{'M', PSP_A, 0x32}, {'M', PSP_B, 0x10}, {'Z', 0, 0xBB}}},
        {"grow with a used block after it",
         0,
         0x11,
         DosError::InsufficientMemory,
         0x10,
         {{'M', PSP_A, 0x10}, {'M', PSP_B, 0x10}, {'M', PSP_B, 0x10}, {'M', PSP_B, 0x10}, {'Z', 0, 0xBB}}},
        // DOS leaves the block as large as it could get and reports that size.
        {"grow beyond the free blocks",
         2,
         0x40,
         DosError::InsufficientMemory,
         0x32,
         {{'M', PSP_A, 0x32}, {'M', PSP_B, 0x10}, {'Z', 0, 0xBB}}},
    };
    for (const auto& c : cases) {
        arena.initialize();
        const uint16_t a = allocate(0x10, PSP_A);
        const uint16_t b = allocate(0x10, PSP_B);
        const uint16_t second = allocate(0x10, PSP_B);
        allocate(0x10, PSP_B);
        allocate(0xBB, PSP_B);
        // The blocks before the top one have 10h paragraphs and an MCB each, so their addresses
        // lie 11h apart and the fifth is at a + 44h. It was allocated whole first, with FFh - 44h
        // = BBh paragraphs.
        ASSERT_TRUE(arena.free(uint16_t(a + 0x11 * 4)).ok());  // the top block
        if (c.free_after >= 1) {
            ASSERT_TRUE(arena.free(b).ok());
        }
        if (c.free_after >= 2) {
            ASSERT_TRUE(arena.free(second).ok());
        }

        auto result = arena.resize(a, c.paragraphs);
        if (c.error == DosError::None) {
            EXPECT_TRUE(result.ok()) << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), MemoryError(c.error, c.largest)) << c.name;
        }
        EXPECT_EQ(layout(), c.expected) << c.name << "\n" << arena.dump();
    }
}

TEST_F(ArenaTest, ShrinkingTheLastBlockKeepsTheChainEnded) {
    const uint16_t a = allocate(0xFF);
    ASSERT_TRUE(arena.resize(a, 0x40).ok());
    // The block gives up its 'Z' when a free block is split off behind it, of FFh - 40h - 1 = BEh
    // paragraphs. Growing back swallows that block, and the 'Z' has to return.
    EXPECT_EQ(layout(), (std::vector<Block>{{'M', PSP_A, 0x40}, {'Z', 0, 0xBE}}));
    ASSERT_TRUE(arena.resize(a, 0xFF).ok());
    EXPECT_EQ(layout(), (std::vector<Block>{{'Z', PSP_A, 0xFF}}));
}

struct OwnerCase {
    uint16_t owner;
    std::vector<Block> expected;
};

TEST_F(ArenaTest, FreeOwnedByReleasesOnlyThatOwnersBlocks) {
    // For PSP_A the first two blocks join into 21h, but the third stays apart because a block of
    // PSP_B lies between them. An owner with no blocks is not an error and changes nothing.
    const OwnerCase cases[] = {
        {PSP_A, {{'M', 0, 0x21}, {'M', PSP_B, 0x10}, {'M', 0, 0x10}, {'Z', PSP_B, 0xBB}}},
        {PSP_B, {{'M', PSP_A, 0x10}, {'M', PSP_A, 0x10}, {'M', 0, 0x10}, {'M', PSP_A, 0x10}, {'Z', 0, 0xBB}}},
        {0x4444, {{'M', PSP_A, 0x10}, {'M', PSP_A, 0x10}, {'M', PSP_B, 0x10}, {'M', PSP_A, 0x10}, {'Z', PSP_B, 0xBB}}},
    };
    for (const auto& c : cases) {
        arena.initialize();
        allocate(0x10, PSP_A);
        allocate(0x10, PSP_A);
        allocate(0x10, PSP_B);
        allocate(0x10, PSP_A);
        allocate(0xBB, PSP_B);
        ASSERT_TRUE(arena.free_owned_by(c.owner).ok());
        EXPECT_EQ(layout(), c.expected) << std::hex << c.owner << "\n" << arena.dump();
    }
}

TEST_F(ArenaTest, NameFieldHoldsEightCharacters) {
    const uint16_t a = allocate(4);
    MemoryControlBlock block = arena.control_block_of(a);
    block.set_name("LONGPROGRAM");
    EXPECT_EQ(block.name(), "LONGPROG");
    // The shorter name is set over the longer one, so the byte after "ABC" held a 'G' and must be
    // cleared.
    block.set_name("ABC");
    EXPECT_EQ(block.name(), "ABC");
    EXPECT_EQ(memory.read8(a - 1, 8 + 3), 0) << "shorter names are 0-padded";
}

}  // namespace
