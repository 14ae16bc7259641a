// ELEM on a bare CPU: it answers from a descriptor in plain memory, and otherwise makes
// exactly the far call its operand names, with the stack and registers as they were.

#include "abi/array_descriptor.h"

#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

namespace layout = abi::array_descriptor;

class CpuElement : public CpuFixture {
protected:
    static constexpr uint16_t ROUTINE = 0x0200;  // at HANDLERS: records that it was called

    // A one-dimensional descriptor at DS:at: lower bound 1, ten 4-byte elements at 5000:0010.
    void describe(uint16_t at, uint16_t segment = 0x5000) {
        const auto put = [&](uint16_t field, uint16_t value) { memory.write16(DATA, uint16_t(at + field), value); };
        put(layout::DATA_OFFSET, 0x0010);
        put(layout::DATA_SEGMENT, segment);
        memory.write8(DATA, uint16_t(at + layout::DIMENSION_COUNT), 1);
        put(layout::ELEMENT_SIZE, 4);
        put(layout::DIMENSIONS + layout::DIMENSION_COUNT_OF_ELEMENTS, 10);
        put(layout::DIMENSIONS + layout::DIMENSION_LOWER_BOUND, 1);
    }

    struct Outcome {
        bool called;
        uint16_t sp_in_routine;
        uint16_t return_offset;
    };
    // Runs `push descriptor; push subscript; movi cx, 1; elem` from a stack at `stack_top`.
    Outcome access(uint16_t descriptor, int16_t subscript, uint16_t stack_top = STACK_TOP) {
        auto routine = handler_at(ROUTINE);
        routine.pushr(Reg::SP).popr(Reg::BX).hlt();
        routine.load_into(memory);
        regs().sp() = stack_top;
        auto a = code();
        a.push(descriptor).push(uint16_t(subscript)).movi(Reg::CX, 1);
        a.elem(FarAddress{HANDLERS, ROUTINE});
        m_after = a.here();
        a.hlt();
        run(a);
        const bool called = regs().cs() == HANDLERS;
        return {called, regs().bx(), called ? memory.read16(DATA, regs().bx()) : uint16_t(0)};
    }
    uint16_t m_after = 0;
};

TEST_F(CpuElement, AnswersFromADescriptorInPlainMemory) {
    describe(0x0400);
    const Outcome outcome = access(0x0400, 3);
    EXPECT_FALSE(outcome.called);
    EXPECT_EQ(regs().dx(), 0x5000);
    EXPECT_EQ(regs().ax(), 0x0010 + 2 * 4);
    EXPECT_EQ(sp(), STACK_TOP) << "the subscript and the descriptor popped";
}

TEST_F(CpuElement, MakesTheCallWithTheStackAsItWas) {
    struct Case {
        const char* name;
        uint16_t descriptor;
        int16_t subscript;
        uint16_t data_segment;
        uint16_t stack_top;
    };
    const Case cases[] = {
        {"below the lower bound", 0x0400, 0, 0x5000, STACK_TOP},
        {"above the upper bound", 0x0400, 11, 0x5000, STACK_TOP},
        {"not allocated", 0x0400, 3, 0, STACK_TOP},
        {"a descriptor that wraps around DS", 0xFFF8, 3, 0x5000, STACK_TOP},
        {"subscripts that wrap around SS", 0x0400, 3, 0x5000, 0x0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        describe(c.descriptor, c.data_segment);
        const Outcome outcome = access(c.descriptor, c.subscript, c.stack_top);
        EXPECT_TRUE(outcome.called);
        if (!outcome.called) continue;
        EXPECT_EQ(outcome.return_offset, m_after);
        EXPECT_EQ(memory.read16(DATA, uint16_t(outcome.sp_in_routine + 2)), CODE);
        EXPECT_EQ(memory.read16(DATA, uint16_t(outcome.sp_in_routine + 4)), uint16_t(c.subscript));
        EXPECT_EQ(memory.read16(DATA, uint16_t(outcome.sp_in_routine + 6)), c.descriptor);
        EXPECT_EQ(regs().cx(), 1);
    }
}

// What compiled code does next with a numeric element, pushr dx; pushr ax (and for a word,
// ld16.far), ELEM does at once: the same stack, memory and instruction count as one by one,
// and one by one when the budget ends among them.
TEST_F(CpuElement, PushesAndLoadsTheElementAsTheInstructionsAfterItWould) {
    describe(0x0400);
    memory.write16(0x5000, 0x0010 + 2 * 4, 0xBEEF);
    const auto program = [&](bool load) {
        auto a = code();
        a.push(0x0400).push(3).movi(Reg::CX, 1).elem(FarAddress{HANDLERS, ROUTINE});
        a.pushr(Reg::DX).pushr(Reg::AX);
        if (load) a.ld16_far();
        a.hlt();
        return a;
    };
    struct Case {
        const char* name;
        bool load;
        uint64_t budget;
        std::vector<uint16_t> stack;  // from the top
        uint64_t ran;
    };
    const Case cases[] = {
        {"the far address", false, 100, {0x0018, 0x5000}, 7},
        {"the word loaded", true, 100, {0xBEEF}, 8},
        {"the budget ends after the first push", true, 5, {0x5000}, 5},
        {"the budget ends before the load", true, 6, {0x0018, 0x5000}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        EXPECT_EQ(run(program(c.load), c.budget), c.ran);
        ASSERT_EQ(sp(), STACK_TOP - 2 * c.stack.size());
        for (size_t i = 0; i < c.stack.size(); ++i) EXPECT_EQ(top(int(i)), c.stack[i]);
        if (c.ran == 8) {
            EXPECT_EQ(word_at(STACK_TOP - 4), 0x0018) << "the offset stays below, as ld16.far leaves it";
        }
    }
}

}  // namespace
}  // namespace basrun::platform::testing
