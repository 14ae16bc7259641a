#include <gtest/gtest.h>

#include "core/far_heap.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos_kernel.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;

namespace {

constexpr uint16_t END = 233, SETMEM = 199;
constexpr uint16_t RESULT = 0x0E80;
// Array descriptors in the program's variables: each begins with its far-heap node.
constexpr uint16_t A = 0x0E00, B = 0x0E10, C = 0x0E20, D = 0x0E30, E = 0x0E40;

// A program stopped while it runs, its far heap driven from here as the array routines drive it.
class FarHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_run = idle_program();
        ASSERT_EQ(m_run->report.error, "instruction limit reached");
        ASSERT_EQ(m_run->output, "");
    }

    core::FarHeap& heap() { return m_run->session->module()->far_heap; }
    core::RuntimeState& state() { return m_run->session->runtime()->state(); }
    platform::Memory& memory() { return m_run->session->machine().memory(); }
    core::FarNode node(uint16_t address) { return core::FarNode(memory(), state().segment(), address); }
    uint16_t top() { return state().program_block_top(); }

    // The nodes from the head to the sentinel, both left out.
    std::vector<uint16_t> chain() {
        std::vector<uint16_t> nodes;
        for (uint16_t at = node(core::state::far_head).next(); at != core::state::far_sentinel && nodes.size() < 16;
             at = node(at).next())
            nodes.push_back(at);
        return nodes;
    }

    // Fills a block with bytes that tell its owner and the position in it.
    void fill(uint16_t address) {
        const auto n = node(address);
        for (uint32_t i = 0; i < uint32_t(n.paragraphs()) * 16; ++i)
            memory().write_linear((uint32_t(n.block_segment()) << 4) + i, pattern(address, i));
    }
    // How many bytes of a block differ from what fill() put there.
    uint32_t damaged_bytes(uint16_t address) {
        const auto n = node(address);
        uint32_t damaged = 0;
        for (uint32_t i = 0; i < uint32_t(n.paragraphs()) * 16; ++i)
            damaged += memory().read_linear((uint32_t(n.block_segment()) << 4) + i) != pattern(address, i);
        return damaged;
    }
    uint32_t nonzero_bytes(uint16_t address) {
        const auto n = node(address);
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < uint32_t(n.paragraphs()) * 16; ++i)
            nonzero += memory().read_linear((uint32_t(n.block_segment()) << 4) + i) != 0;
        return nonzero;
    }
    // B (40 paragraphs) and D (70) filled, a gap of 3 paragraphs above B and one of 5 above D.
    void leave_gaps_above_b_and_d() {
        ASSERT_TRUE(heap().allocate(A, 3 * 16));
        ASSERT_TRUE(heap().allocate(B, 40 * 16));
        ASSERT_TRUE(heap().allocate(C, 5 * 16));
        ASSERT_TRUE(heap().allocate(D, 70 * 16));
        fill(B);
        fill(D);
        heap().free(A);
        heap().free(C);
    }
    static uint8_t pattern(uint16_t address, uint32_t i) { return uint8_t(address ^ (i * 7) ^ (i >> 8)); }

    std::unique_ptr<ProgramRun> m_run;
};

// Each block goes to the top of the first gap, counted from the top of memory, that holds it,
// zero-filled, its node linked after the node above.
TEST_F(FarHeapTest, PlacementTakesTheTopOfTheFirstGapThatFits) {
    ASSERT_TRUE(heap().allocate(A, 1000));  // 63 paragraphs
    ASSERT_TRUE(heap().allocate(B, 4096));
    ASSERT_TRUE(heap().allocate(C, 16));
    EXPECT_EQ(node(A).paragraphs(), 63);
    EXPECT_EQ(node(A).block_segment(), top() - 63);
    EXPECT_EQ(node(B).block_segment(), node(A).block_segment() - 256);
    EXPECT_EQ(node(C).block_segment(), node(B).block_segment() - 1);
    fill(B);
    heap().free(B);
    EXPECT_EQ(node(B).block_segment(), 0);
    EXPECT_EQ(chain(), (std::vector<uint16_t>{A, C}));

    ASSERT_TRUE(heap().allocate(D, 100 * 16));  // fits the gap B left
    EXPECT_EQ(node(D).block_segment(), node(A).block_segment() - 100);
    EXPECT_EQ(nonzero_bytes(D), 0u) << "the freed block's bytes were not cleared";
    ASSERT_TRUE(heap().allocate(E, 200 * 16));  // no longer fits there: below C
    EXPECT_EQ(node(E).block_segment(), node(C).block_segment() - 200);
    EXPECT_EQ(chain(), (std::vector<uint16_t>{A, D, C, E}));
    ASSERT_TRUE(heap().allocate(B, 156 * 16));  // exactly the rest of the gap
    EXPECT_EQ(node(B).block_segment(), node(C).block_end());
    EXPECT_EQ(chain(), (std::vector<uint16_t>{A, D, B, C, E}));
}

// far_pack closes every gap, moving blocks up with their contents; the moves overlap where a
// block is larger than the gap above it.
TEST_F(FarHeapTest, PackMovesEveryBlockUpWithItsContents) {
    ASSERT_NO_FATAL_FAILURE(leave_gaps_above_b_and_d());
    heap().pack();
    EXPECT_EQ(chain(), (std::vector<uint16_t>{B, D}));
    EXPECT_EQ(node(B).block_segment(), top() - 40);
    EXPECT_EQ(node(D).block_segment(), top() - 40 - 70);
    EXPECT_EQ(damaged_bytes(B), 0u);
    EXPECT_EQ(damaged_bytes(D), 0u);
    EXPECT_EQ(heap().free_paragraphs_above_data(),
              node(D).block_segment() - node(core::state::far_sentinel).block_segment());
}

// A block over 64 KB is zeroed and moved whole: up by far_pack and down to make room for a
// component block, each time by less than its size, so that the move overlaps itself.
TEST_F(FarHeapTest, BlocksOver64KBAreZeroedAndMovedWhole) {
    constexpr uint16_t BIG_PARAGRAPHS = 0x1800;
    ASSERT_TRUE(heap().allocate(A, 3 * 16));
    ASSERT_TRUE(heap().allocate(B, BIG_PARAGRAPHS * 16));
    fill(B);
    heap().free(B);
    ASSERT_TRUE(heap().allocate(C, BIG_PARAGRAPHS * 16));
    ASSERT_EQ(node(C).block_segment(), node(A).block_segment() - BIG_PARAGRAPHS) << "not where B was";
    EXPECT_EQ(nonzero_bytes(C), 0u);
    fill(C);
    heap().free(A);
    heap().pack();
    EXPECT_EQ(node(C).block_segment(), top() - BIG_PARAGRAPHS);
    EXPECT_EQ(damaged_bytes(C), 0u) << "moved up";
    ASSERT_LT(m_run->session->machine().dos().arena().largest_free().value(), 16) << "DOS must have nothing to spare";
    const uint16_t before = top();
    ASSERT_NE(heap().allocate_component_block(256), 0);
    ASSERT_LT(top(), before);
    EXPECT_EQ(node(C).block_segment(), top() - BIG_PARAGRAPHS);
    EXPECT_EQ(damaged_bytes(C), 0u) << "moved down";
}

// A far address the stack holds (an element passed by reference, or one an assignment waits to
// store into) pins its block: far_pack moves the others around it, the program's block gives
// back only what lies above the highest block, and the block may not be freed through ERASE.
// Once the address is off the stack the block moves again.
TEST_F(FarHeapTest, AFarAddressOnTheStackPinsItsBlock) {
    ASSERT_NO_FATAL_FAILURE(leave_gaps_above_b_and_d());
    auto& cpu = m_run->session->machine().cpu();
    const uint16_t sp = cpu.regs().sp();
    const uint16_t b_at = node(B).block_segment();
    // The last byte of B, as the element address routine gives it: B's segment and an offset.
    cpu.push16(b_at);
    cpu.push16(40 * 16 - 1);
    EXPECT_TRUE(heap().referenced(B, cpu.regs().sp()));
    EXPECT_FALSE(heap().referenced(D, cpu.regs().sp()));
    // The same byte through another segment is no element's address; nor is one past B's end.
    cpu.regs().sp() = uint16_t(cpu.regs().sp() + 4);
    cpu.push16(uint16_t(b_at + 1));
    cpu.push16(40 * 16 - 17);
    EXPECT_FALSE(heap().referenced(B, cpu.regs().sp()));
    cpu.regs().sp() = uint16_t(cpu.regs().sp() + 4);
    cpu.push16(b_at);
    cpu.push16(40 * 16);
    EXPECT_FALSE(heap().referenced(B, cpu.regs().sp()));
    cpu.regs().sp() = uint16_t(cpu.regs().sp() + 4);
    cpu.push16(b_at);
    cpu.push16(40 * 16 - 1);
    EXPECT_FALSE(heap().referenced(B, sp)) << "an address below the stack counted";
    heap().pack();
    EXPECT_EQ(node(B).block_segment(), b_at) << "a pinned block moved";
    EXPECT_EQ(node(D).block_segment(), b_at - 70) << "the block below was not packed against it";
    EXPECT_EQ(damaged_bytes(B), 0u);
    EXPECT_EQ(damaged_bytes(D), 0u);
    const uint16_t before = top();
    heap().setmem(-16 * 16);
    EXPECT_EQ(top(), before - 3) << "only the 3 paragraphs above B go back";
    EXPECT_EQ(node(B).block_segment(), b_at);
    EXPECT_EQ(damaged_bytes(D), 0u);

    cpu.regs().sp() = sp;
    heap().pack();
    EXPECT_EQ(node(B).block_segment(), top() - 40);
    EXPECT_EQ(damaged_bytes(B), 0u);
    EXPECT_EQ(damaged_bytes(D), 0u);

    // In a block of more than 64 KB an element beyond the first 64 KB has the segment 64 KB on.
    ASSERT_TRUE(heap().allocate(E, 0x10000 + 0x100));
    const uint16_t e_at = node(E).block_segment();
    cpu.push16(uint16_t(e_at + state().array_paragraphs_per_64k()));
    cpu.push16(0x20);
    EXPECT_TRUE(heap().referenced(E, cpu.regs().sp()));
    EXPECT_FALSE(heap().referenced(B, cpu.regs().sp()));
    cpu.regs().sp() = sp;
}

// A request that fits no gap is tried again after far_pack, and then after the data segment
// gives up what it lacks.
TEST_F(FarHeapTest, AllocationRetriesAfterPackingAndThenAfterShrinkingTheDataSegment) {
    const uint16_t data_end = state().data_segment_end();
    const uint16_t free_at_start = heap().free_paragraphs_above_data();
    ASSERT_TRUE(heap().allocate(A, 64 * 16));
    ASSERT_TRUE(heap().allocate(B, 64 * 16));
    fill(B);
    heap().free(A);
    // The gap above B and the one below it are each too small; packed they are one.
    const uint16_t below_b = heap().free_paragraphs_above_data();
    ASSERT_TRUE(heap().allocate(C, uint32_t(below_b + 32) * 16));
    EXPECT_EQ(node(B).block_segment(), top() - 64) << "not packed";
    EXPECT_EQ(damaged_bytes(B), 0u);
    EXPECT_EQ(state().data_segment_end(), data_end) << "the data segment shrank although packing sufficed";
    heap().free(C);

    // All that is free and 16 paragraphs more: the data segment has to give those 16.
    ASSERT_GT(data_end - state().segment(), 0x100) << "the test needs a data segment that can shrink";
    ASSERT_TRUE(heap().allocate(D, uint32_t(free_at_start - 64 + 16) * 16));
    EXPECT_EQ(data_end - state().data_segment_end(), 16);
    EXPECT_EQ(node(D).block_segment(), state().data_segment_end());
    EXPECT_EQ(node(core::state::far_sentinel).block_segment(), state().data_segment_end());
    EXPECT_EQ(damaged_bytes(B), 0u);
}

// A request larger than all memory, but under 1 MB, goes through packing and shrinking and
// fails: the list and every block's contents are as they were.
TEST_F(FarHeapTest, OutOfMemoryLeavesTheHeapUnchanged) {
    ASSERT_TRUE(heap().allocate(A, 10 * 16));
    ASSERT_TRUE(heap().allocate(B, 20 * 16));
    ASSERT_TRUE(heap().allocate(C, 30 * 16));
    fill(A);
    fill(C);
    heap().free(B);
    const uint16_t data_end = state().data_segment_end();
    EXPECT_FALSE(heap().allocate(D, 0xF0000));
    EXPECT_EQ(chain(), (std::vector<uint16_t>{A, C}));
    EXPECT_EQ(node(D).block_segment(), 0);
    EXPECT_EQ(node(C).block_segment(), top() - 10 - 30) << "far_pack was not reached";
    EXPECT_LT(state().data_segment_end(), data_end) << "the data segment was not asked to shrink";
    EXPECT_EQ(damaged_bytes(A), 0u);
    EXPECT_EQ(damaged_bytes(C), 0u);
}

// A component's DOS block: when DOS has nothing to spare the program's block shrinks by the
// paragraphs needed and one more (for DOS's own header), the far heap moving down with it, and
// DOS is asked again; once DOS has room it is asked first and the program's block stays.
TEST_F(FarHeapTest, ComponentBlocksShrinkTheProgramsBlockAndRetry) {
    ASSERT_TRUE(heap().allocate(A, 100 * 16));
    fill(A);
    auto& arena = m_run->session->machine().dos().arena();
    ASSERT_LT(arena.largest_free().value(), 16) << "DOS must have nothing to spare";
    const uint16_t before = top();
    const uint16_t segment = heap().allocate_component_block(256);
    ASSERT_NE(segment, 0);
    EXPECT_EQ(top(), before - 17);
    EXPECT_EQ(segment, top() + 1) << "the block lies in the memory the program gave back";
    EXPECT_EQ(node(A).block_segment(), top() - 100);
    EXPECT_EQ(damaged_bytes(A), 0u);

    heap().free_component_block(segment);
    const uint16_t again = heap().allocate_component_block(200);
    EXPECT_EQ(again, segment);
    EXPECT_EQ(top(), before - 17) << "DOS had room; the program's block shrank anyway";
    heap().free_component_block(again);
    EXPECT_EQ(heap().allocate_component_block(0x100000), 0) << "1 MB never fits";
}

// SETMEM counts from the start of string space, the stack top, to the top of the program's block.
TEST(FarHeap, SetmemCountsFromTheStackTop) {
    ImageOptions options;
    options.variable_bytes = 0x200;
    auto result = run_main(
        [](ModuleCode& m) {
        m.a().pushl(0);
        m.call(SETMEM);
        m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT);
        m.call(END);
        },
        options);
    ASSERT_EQ(result->output, "");
    auto& s = result->session->runtime()->state();
    const uint32_t string_space = uint32_t(s.segment()) * 16 + s.stack_top();
    EXPECT_EQ(result->session->machine().memory().read32(s.segment(), RESULT),
              uint32_t(s.program_block_top()) * 16 - string_space);
}

}  // namespace
