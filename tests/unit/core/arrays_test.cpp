/*
 * Builds small programs that dimension, index, resize and erase arrays or call SETMEM, runs them,
 * and checks the error text, the exit code or the memory they leave. The helpers push arguments as
 * compiled code does and call the runtime's routines; a program stores its findings at RESULT,
 * relative to its data segment. The session outlives the program, so a test can then read that
 * memory, inspect the array descriptor, or call the far heap and array modules directly. Tests
 * that read stored results first assert that the output is empty, because a program stopped by an
 * error may not have reached its stores.
 */
#include <gtest/gtest.h>

#include "abi/routines.h"
#include "core/arrays.h"
#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using core::array_flag::FAR;
using core::array_flag::HUGE;
using core::array_flag::STRING;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

constexpr uint16_t DOS = 0x21;
constexpr uint16_t ARRAY = 0x0E00;  // the descriptor, in the program's variables
// The 80h bytes between ARRAY and RESULT leave room for a second descriptor, which one test places
// at ARRAY + 40h. Results reach at most RESULT + 11, well below the string data at 0EF0h.
constexpr uint16_t RESULT = 0x0E80;

struct Dimension {
    int16_t lower, upper;
};

// The fixed addresses used by these programs need more variable space than a program is given by
// default, so the runs here go through run(), which applies these options.
ImageOptions roomy() {
    ImageOptions options;
    options.variable_bytes = 0x200;
    return options;
}

// Arguments go on the stack in the order the routine expects, the descriptor last. For {{1, 3},
// {0, 5}} with 2-byte elements the words are 3, 1, 5, 0, 2, then flags and count, then the
// descriptor's address.
void dim(ModuleCode& m, uint16_t dim_or_redim, uint8_t flags, uint16_t element_size, std::vector<Dimension> dims,
         uint16_t descriptor = ARRAY) {
    for (const auto& d : dims) m.a().push(uint16_t(d.upper)).push(uint16_t(d.lower));
    // One word carries both the flags, in its high byte, and the number of dimensions, in its low
    // byte; a count above 255 would run into the flags.
    m.a().push(element_size).push(uint16_t(uint16_t(flags) << 8 | dims.size())).push(descriptor);
    m.call(dim_or_redim);
}

// How compiled code reaches an element: the far call of the element-address routine, or ELEM,
// which the CPU answers itself where it can.
enum class Path { Call, Instruction };

// Leaves the element's far address (segment, offset) on the stack.
void element(ModuleCode& m, std::vector<int16_t> subscripts, Path path = Path::Call) {
    m.a().push(ARRAY);
    for (int16_t s : subscripts) m.a().push(uint16_t(s));
    // The count travels in CX, apart from the subscripts, so that a wrong number of them can be
    // told from the descriptor's own dimension count and reported as an error.
    m.a().movi(Reg::CX, uint16_t(subscripts.size()));
    if (path == Path::Call)
        m.call(routine::ELEMENT_ADDRESS);
    else
        m.element_address();
    // The segment goes first and the offset ends on top. Callers rely on this: popping one word
    // gives the near address, and adding to the top word moves the offset.
    m.a().pushr(Reg::DX).pushr(Reg::AX);
}

// DOS function 4Ch ends the program with AL as exit code, so the value is cut to its low byte and
// 4Ch is put in the high byte. An AX of 10 becomes 4C0Ah.
void exit_with_ax(ModuleCode& m) { m.a().pushr(Reg::AX).push(0xFF).and_().push(0x4C00).or_().popr(Reg::AX).int_(DOS); }

std::unique_ptr<ProgramRun> run(std::function<void(ModuleCode&)> code) { return run_main(std::move(code), roomy()); }

TEST(Arrays, BoundsOfAOneElementAndANegativeRange) {
    auto one = run([](ModuleCode& m) {
        // Equal bounds are the smallest shape that DIM accepts, 10 - 10 + 1 = 1 element; an upper
        // bound one lower is an error, as the next test shows.
        dim(m, routine::DIM, FAR, 2, {{10, 10}});
        m.a().push(ARRAY).push(1);
        m.call(routine::UBOUND);
        exit_with_ax(m);
    });
    EXPECT_EQ(one->report.exit_code, 10);
    auto negative = run([](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 2, {{-5, 5}});
        m.a().push(ARRAY).push(1);
        m.call(routine::UBOUND);
        // LBOUND returns in AX as well, so the upper bound has to be put aside in memory before
        // the second call.
        m.a().pushr(Reg::AX).st16_abs(RESULT);
        m.a().push(ARRAY).push(1);
        m.call(routine::LBOUND);
        m.a().pushr(Reg::AX).ld16_abs(RESULT).add().popr(Reg::AX);  // 5 + -5
        exit_with_ax(m);
    });
    EXPECT_EQ(negative->report.exit_code, 0);
    // A program stopped by a runtime error can end with exit code 0 too, so the sum of 0 proves
    // nothing until the output is known to be empty.
    EXPECT_EQ(negative->output, "");
}

TEST(Arrays, SubscriptErrors) {
    struct Case {
        const char* name;
        std::function<void(ModuleCode&)> code;
    };
    const Case cases[] =
        {
            {"upper below lower",
             [](ModuleCode& m) {
        // The element count would be 9 - 10 + 1 = 0.
        dim(m, routine::DIM, FAR, 2, {{10, 9}});
             }},
            {"LBOUND of a missing dimension",
             [](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 2, {{0, 3}});
        m.a().push(ARRAY).push(2);
        m.call(routine::LBOUND);
             }},
               {"REDIM with another dimension count",
                [](ModuleCode& m) {
        // The new shape is valid in itself; it is refused because the array was dimensioned with
        // two dimensions and REDIM now asks for one.
        dim(m, routine::DIM, FAR, 2, {{1, 3}, {1, 3}});
        dim(m, routine::REDIM, FAR, 2, {{0, 5}});
                }},
        {"subscript beyond the upper bound",
         [](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 2, {{0, 3}, {0, 3}});
        // The first subscript is in range and the second is one above its bound of 3, so the check
        // has to look at the dimensions one by one.
        element(m, {1, 4});
         }},
        {"too big for a segment",
         [](ModuleCode& m) {
        // 9001 elements of 8 bytes make 72008 bytes, more than the 65536 of one segment, and the
        // HUGE flag that would allow it is not set.
        dim(m, routine::DIM, FAR, 8, {{0, 9000}});
         }},
        {"a huge array padded past 128 KB",
         [](ModuleCode& m) {
        // The elements alone take 5461 * 24 = 131064 bytes, 8 short of 128 KB. The padding of
        // 65536 mod 24 = 16 bytes brings the total to 131080, which is past 131072.
        dim(m, routine::DIM, FAR | HUGE, 24, {{1, 5461}});
         }},
        {"a dimension of 65536 elements",
         [](ModuleCode& m) {
        // The size of 65536 bytes is fine for a huge array. It is the element count that fails: it
        // is one more than a 16-bit word holds and would wrap to 0.
        dim(m, routine::DIM, FAR | HUGE, 1, {{-32768, 32767}});
         }},
        {"a second dimension of 65536 elements",
         [](ModuleCode& m) {
        dim(m, routine::DIM, FAR | HUGE, 1, {{-32768, 32767}, {0, 1}});
         }},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run([&](ModuleCode& m) {
            c.code(m);
            // Reached when a case raises no error: the program then ends normally, the message is
            // absent, and the expectation below fails.
            m.call(routine::END);
        });
        EXPECT_NE(result->output.find("Subscript out of range"), std::string::npos) << result->output;
    }
}

TEST(Arrays, DimOfAnAllocatedArrayIsADuplicateDefinition) {
    auto result = run([](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 2, {{0, 3}});
        // The shape is the same as before, so the error comes from the array being allocated and
        // not from a mismatch of bounds.
        dim(m, routine::DIM, FAR, 2, {{0, 3}});
    });
    EXPECT_NE(result->output.find("Duplicate definition"), std::string::npos) << result->output;
}

// Elements are stored first subscript fastest; REDIM gives a zeroed array of
// the new shape.
TEST(Arrays, ElementsLiveInTheFarHeapAndRedimZeroesThem) {
    auto result = run([](ModuleCode& m) {
        auto& a = m.a();
        dim(m, routine::DIM, FAR, 2, {{1, 3}, {1, 3}});
        element(m, {2, 3});
        // The far store takes the value from the top of the stack and the address from below it,
        // so the address must be pushed first.
        a.push(1234).st16_far();
        element(m, {2, 3});
        a.ld16_far().st16_abs(RESULT);
        dim(m, routine::REDIM, FAR, 2, {{1, 4}, {0, 0}});
        // Both subscripts lie outside the old bounds of 1 to 3, so reaching this element without
        // an error shows that the new bounds are in force. It is the fourth and last element, at
        // byte 6.
        element(m, {4, 0});
        a.ld16_far().st16_abs(RESULT + 2);
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto* rt = result->session->runtime();
    auto& memory = result->session->machine().memory();
    const uint16_t ds = rt->state().segment();
    EXPECT_EQ(memory.read16(ds, RESULT), 1234);
    EXPECT_EQ(memory.read16(ds, RESULT + 2), 0);
    const core::ArrayDescriptor array(memory, ds, ARRAY);
    EXPECT_EQ(array.count(1), 4);
    EXPECT_EQ(array.count(2), 1);
    EXPECT_GT(array.data_segment(), ds) << "numeric arrays live above the data segment";
}

TEST(Arrays, HugeArraysPadSoNoElementStraddles64K) {
    auto result = run([](ModuleCode& m) {
        dim(m, routine::DIM, FAR | HUGE, 24, {{1, 3000}});  // 72000 bytes
        element(m, {1});
        // The address itself is not needed; its two words are removed so that the stack is level
        // again before END.
        m.a().drop().drop();
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto& memory = result->session->machine().memory();
    const core::ArrayDescriptor array(memory, result->session->runtime()->state().segment(), ARRAY);
    // 2730 whole elements fill 65520 bytes of the first 64 KB. The 16 bytes left over go in front
    // of the data, so that the boundary falls between two elements.
    EXPECT_EQ(array.data_offset(), 16) << "65536 mod 24";
    auto& arrays = result->session->module()->arrays;
    // Element 2731 (the 2731st, subscript 2731) ends at byte 16 + 2731 * 24 =
    // 65560: the one before it must end exactly at 64 KB.
    const auto before = arrays.element_address(ARRAY, std::vector<int16_t>{2730});
    // Subscript 2730 starts at byte 16 + 2729 * 24 = 65512. Measuring the distance in bytes from
    // the array's segment makes the check independent of which segment and offset pair the lookup
    // returns.
    EXPECT_EQ(uint32_t(before.segment - array.data_segment()) * 16 + before.offset + 24, 65536u);
}

TEST(Arrays, EraseMakesADynamicArrayUnallocated) {
    auto result = run([](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 4, {{0, 99}});
        m.a().push(ARRAY);
        m.call(routine::ERASE);
        // Subscript 0 was valid for the erased shape, so the error can come only from the array no
        // longer being allocated.
        element(m, {0});
    });
    EXPECT_NE(result->output.find("Subscript out of range"), std::string::npos) << result->output;
    const core::ArrayDescriptor array(result->session->machine().memory(),
                                      result->session->runtime()->state().segment(), ARRAY);
    EXPECT_FALSE(array.allocated());
}

// Under 1 MB, so that the search goes through packing and shrinking before it gives up.
TEST(FarHeap, DimBeyondTheFreeMemoryIsOutOfMemory) {
    auto result = run([](ModuleCode& m) {
        // 4 divides 65536, so no padding is needed and the 128 KB limit seen above does not apply.
        // The request is 56000 paragraphs, which fits in a size word, so it fails for want of
        // memory and not for its size.
        dim(m, routine::DIM, FAR | HUGE, 4, {{0, 31999}, {0, 6}});  // 896000 bytes
    });
    EXPECT_NE(result->output.find("Out of memory"), std::string::npos) << result->output;
    auto& s = result->session->runtime()->state();
    const core::FarNode head(result->session->machine().memory(), s.segment(), core::state::far_head);
    // The head is followed directly by the sentinel, so the failed DIM left no block in the far
    // heap's list.
    EXPECT_EQ(head.next(), core::state::far_sentinel);
}

TEST(FarHeap, SetmemZeroChangesNothing) {
    auto result = run([](ModuleCode& m) {
        m.a().pushl(0);
        m.call(routine::SETMEM);
        // The 32-bit result comes back in DX:AX. The high word is pushed first so that the low
        // word is on top for the 32-bit store.
        m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT);
        m.a().pushl(0);
        m.call(routine::SETMEM);
        m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT + 4);
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto& memory = result->session->machine().memory();
    const uint16_t ds = result->session->runtime()->state().segment();
    EXPECT_GT(memory.read32(ds, RESULT), 0x10000u);
    EXPECT_EQ(memory.read32(ds, RESULT), memory.read32(ds, RESULT + 4));
}

}  // namespace

namespace {

// Around SHELL the far heap's spare memory goes back to DOS and returns
// afterwards, arrays intact.
TEST(FarHeap, ShellGivesMemoryBackAndTakesItAgain) {
    auto result = run([](ModuleCode& m) {
        dim(m, routine::DIM, FAR, 2, {{0, 99}});
        element(m, {42});
        m.a().push(4242).st16_far();
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto* rt = result->session->runtime();
    auto& heap = result->session->module()->far_heap;
    auto& s = rt->state();
    const uint16_t top = s.program_block_top();
    // The program has already ended; the heap is driven directly here, in the order a SHELL would
    // need: give back first, then take back.
    heap.give_back_for_shell();
    EXPECT_LT(s.program_block_top(), top);
    EXPECT_EQ(s.shell_given_back(), top - s.program_block_top());
    // The address has to be looked up again after the heap has shrunk, since the block has moved
    // and one obtained earlier would point at its old place.
    const auto element_42 = result->session->module()->arrays.element_address(ARRAY, std::vector<int16_t>{42});
    EXPECT_EQ(result->session->machine().memory().read16(element_42.segment, element_42.offset), 4242)
        << "the array moved down with its contents";
    heap.take_back_after_shell();
    EXPECT_EQ(s.program_block_top(), top);
}

}  // namespace

namespace {

constexpr uint16_t TEXT = 0x0F00, TEXT_DESCRIPTOR = 0x0EF0;

// A string array lives in the block heap; its elements are descriptors that
// strings are assigned to, and ERASE frees them all.
TEST(Arrays, StringArraysLiveInTheBlockHeap) {
    auto result = run([](ModuleCode& m) {
        auto& a = m.a();
        const char* text = "HELLO";
        for (int i = 0; i < 5; ++i) a.push(uint16_t(text[i])).st8_abs(uint16_t(TEXT + i));
        // A string descriptor is two words, the length and then the near address of the text. This
        // one is built by hand to serve as the source of the assignment.
        a.push(5).st16_abs(TEXT_DESCRIPTOR).push(TEXT).st16_abs(TEXT_DESCRIPTOR + 2);
        dim(m, routine::DIM, STRING, 4, {{1, 10}});
        m.a().push(0);
        // The free space is measured after DIM, so the first figure already lacks the array's
        // block and the second, taken after ERASE, must be larger.
        m.call(routine::FRE_NUMBER);
        a.pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT);
        element(m, {3});
        a.popr(Reg::BX).drop();  // the near address of the element's descriptor
        a.push(TEXT_DESCRIPTOR).pushr(Reg::BX);
        m.call(routine::STRING_ASSIGN);
        element(m, {3});
        a.popr(Reg::BX).drop().pushr(Reg::BX).ld16_ind().st16_abs(RESULT + 4);  // its length
        // By now both words of the element's far address are off the stack. One left there would
        // count as a reference to the array, and ERASE would raise "Illegal function call".
        a.push(ARRAY);
        m.call(routine::ERASE);
        m.a().push(0);
        m.call(routine::FRE_NUMBER);
        a.pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT + 8);
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto& memory = result->session->machine().memory();
    const uint16_t ds = result->session->runtime()->state().segment();
    EXPECT_EQ(memory.read16(ds, RESULT + 4), 5);
    EXPECT_GT(memory.read32(ds, RESULT + 8), memory.read32(ds, RESULT)) << "ERASE gave the block back";
    const core::ArrayDescriptor array(memory, ds, ARRAY);
    EXPECT_FALSE(array.allocated());
}

}  // namespace

namespace {

// SETMEM(-16384) gives 16384 bytes to DOS: the program's block shrinks by 1024
// paragraphs.
TEST(FarHeap, SetmemNegativeGivesMemoryToDos) {
    auto result = run([](ModuleCode& m) {
        m.a().pushl(0);
        m.call(routine::SETMEM);
        m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT);
        // The argument is a signed 32-bit value pushed as its two's complement bits, here
        // FFFFC000h.
        m.a().pushl(uint32_t(-16384));
        m.call(routine::SETMEM);
        m.a().pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT + 4);
        m.call(routine::END);
    });
    ASSERT_EQ(result->output, "");
    auto& memory = result->session->machine().memory();
    const uint16_t ds = result->session->runtime()->state().segment();
    EXPECT_EQ(memory.read32(ds, RESULT) - memory.read32(ds, RESULT + 4), 16384u);
    EXPECT_GE(result->session->machine().dos().arena().largest_free().value(), 1024);
}

}  // namespace

namespace {

// A string array lives in the data segment: one of exactly 64 KB, or just below, cannot fit.
TEST(Arrays, StringArraysOf64KDoNotFit) {
    // An upper bound of 16383 gives 16384 * 4 = 65536 bytes, whose low 16 bits are 0 and could
    // pass for an empty request. 16380 gives 65524 bytes, which does fit in a word but leaves just
    // 12 bytes of the segment for anything else.
    for (const int16_t upper : {int16_t(16383), int16_t(16380)}) {
        SCOPED_TRACE(upper);
        auto result = run([upper](ModuleCode& m) {
            dim(m, routine::DIM, STRING, 4, {{0, upper}});
            m.call(routine::END);
        });
        EXPECT_NE(result->output.find("Out of memory"), std::string::npos) << result->output;
        const core::ArrayDescriptor array(result->session->machine().memory(),
                                          result->session->runtime()->state().segment(), ARRAY);
        EXPECT_FALSE(array.allocated());
    }
}

// Just under 1 MB the rounded-up size is 10000h paragraphs, one more than a size word holds.
TEST(FarHeap, RequestsJustUnder1MBNeverFit) {
    auto result = run([](ModuleCode& m) { m.call(routine::END); });
    auto& heap = result->session->module()->far_heap;
    // FFFF1h is the smallest size that rounds up to 10000h paragraphs; FFFF0h is still FFFFh. For
    // FFFFFFFFh, adding 15 to round up would wrap a 32-bit sum to 14 and so give 0 paragraphs.
    for (const uint32_t bytes : {0xFFFF1u, 0xFFFF8u, 0xFFFFFu, 0x100000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(heap.allocate(ARRAY, bytes));
        // A component block is reported by its segment, with 0 meaning that there is none.
        EXPECT_EQ(heap.allocate_component_block(bytes), 0);
    }
    auto& s = result->session->runtime()->state();
    const core::FarNode head(result->session->machine().memory(), s.segment(), core::state::far_head);
    EXPECT_EQ(head.next(), core::state::far_sentinel);
}

}  // namespace

namespace {

// ELEM against the routine it stands for: on every kind of descriptor both give the same DX:AX,
// or the same error report with the same address and line. Which of the two answered shows in
// the code: the first call ELEM makes goes through the patch trap, which rewrites its operand
// to the routine's address.
struct ElementCase {
    const char* name;
    uint8_t flags;
    uint16_t element_size;
    std::vector<Dimension> dimensions;  // none: the array is never dimensioned
    std::vector<int16_t> subscripts;
    bool erased;  // ERASE before the access
    enum Expect {
        Answered,  // by the CPU, without the call
        Called,    // by the routine, which returns
        Raised,    // error 9, by the routine
    } expect;
};

// What one access leaves behind, in a form that can be compared between the two paths.
struct ElementOutcome {
    std::string output;
    // The DX:AX result, with the segment in the high half. After an error the store is never
    // reached, so this is whatever the word pair held before.
    uint32_t address;
    bool operand_rewritten;
};

ElementOutcome access(const ElementCase& c, Path path) {
    uint16_t site = 0;
    const auto result = run([&](ModuleCode& m) {
        m.line(10);
        if (!c.dimensions.empty()) dim(m, routine::DIM, c.flags, c.element_size, c.dimensions);
        if (c.erased) {
            m.a().push(ARRAY);
            m.call(routine::ERASE);
        }
        m.line(20);
        element(m, c.subscripts, path);
        // Must be read straight after the access, before END adds another call and becomes the
        // last one.
        site = m.last_call();
        m.a().st32_abs(RESULT);
        m.line(30);
        m.call(routine::END);
    });
    auto& memory = result->session->machine().memory();
    auto& runtime = *result->session->runtime();
    const uint16_t cs = runtime.state().main_header().segment;
    // A far call is one opcode byte followed by a four-byte pointer, so the operand starts at site
    // + 1. It equals the routine's address only once the call has been made and patched.
    return {result->output, memory.read32(runtime.state().segment(), RESULT),
            memory.read_far(cs, uint16_t(site + 1)) == runtime.routine_address(routine::ELEMENT_ADDRESS)};
}

TEST(ElementInstruction, AgreesWithTheRoutineOnEveryDescriptor) {
    using enum ElementCase::Expect;
    // Some cases need the check of each dimension: {4, 0} in a 3 by 5 array would be element 3 + 2
    // * 3 = 9 of 15, inside the block yet invalid. The called cases lie past 64 KB: subscript 2731
    // starts at 16 + 2730 * 24 = 65536, and {5, 170} at (5 + 170 * 100) * 4 = 68020.
    const ElementCase cases[] = {
        {"one dimension", FAR, 2, {{0, 3}}, {2}, false, Answered},
        {"one dimension, the lower bound", FAR, 2, {{0, 3}}, {0}, false, Answered},
        {"one dimension, the upper bound", FAR, 2, {{0, 3}}, {3}, false, Answered},
        {"one dimension, below", FAR, 2, {{0, 3}}, {-1}, false, Raised},
        {"one dimension, above", FAR, 2, {{0, 3}}, {4}, false, Raised},
        {"negative bounds", FAR, 4, {{-5, 5}}, {-5}, false, Answered},
        {"negative bounds, below", FAR, 4, {{-5, 5}}, {-6}, false, Raised},
        {"OPTION BASE 1, subscript 0", FAR, 8, {{1, 10}}, {0}, false, Raised},
        {"the extreme subscripts", FAR, 1, {{-32768, -32767}}, {-32768}, false, Answered},
        {"two dimensions", FAR, 4, {{1, 3}, {-2, 2}}, {3, -2}, false, Answered},
        {"two dimensions, the first above", FAR, 4, {{1, 3}, {-2, 2}}, {4, 0}, false, Raised},
        {"two dimensions, the second below", FAR, 4, {{1, 3}, {-2, 2}}, {1, -3}, false, Raised},
        {"three dimensions", FAR, 2, {{0, 1}, {0, 2}, {0, 3}}, {1, 2, 3}, false, Answered},
        {"three dimensions, the middle above", FAR, 2, {{0, 1}, {0, 2}, {0, 3}}, {1, 3, 3}, false, Raised},
        {"four dimensions", FAR, 8, {{0, 2}, {1, 3}, {-1, 1}, {5, 6}}, {2, 1, 1, 6}, false, Answered},
        {"four dimensions, the last above", FAR, 8, {{0, 2}, {1, 3}, {-1, 1}, {5, 6}}, {2, 1, 1, 7}, false, Raised},
        {"too few subscripts", FAR, 2, {{0, 3}, {0, 3}}, {1}, false, Raised},
        {"too many subscripts", FAR, 2, {{0, 3}}, {1, 1}, false, Raised},
        {"no subscripts", FAR, 2, {{0, 3}}, {}, false, Raised},
        {"a string array", STRING, 4, {{0, 9}}, {9}, false, Answered},
        {"a record array", FAR, 30, {{1, 100}}, {100}, false, Answered},
        {"erased", FAR, 2, {{0, 3}}, {1}, true, Raised},
        {"never dimensioned", FAR, 2, {}, {1}, false, Raised},
        {"huge, the last element in the first 64 KB", FAR | HUGE, 24, {{1, 3000}}, {2730}, false, Answered},
        {"huge, the first element past 64 KB", FAR | HUGE, 24, {{1, 3000}}, {2731}, false, Called},
        {"huge, the last element", FAR | HUGE, 24, {{1, 3000}}, {3000}, false, Called},
        {"huge, above", FAR | HUGE, 24, {{1, 3000}}, {3001}, false, Raised},
        {"huge, two dimensions past 64 KB", FAR | HUGE, 4, {{0, 99}, {0, 199}}, {5, 170}, false, Called},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementOutcome called = access(c, Path::Call);
        const ElementOutcome instruction = access(c, Path::Instruction);
        EXPECT_EQ(instruction.output, called.output);
        EXPECT_EQ(instruction.address, called.address);
        // A raised error counts as rewritten too: the CPU does not report it but falls back to the
        // call, and the routine raises it.
        EXPECT_EQ(instruction.operand_rewritten, c.expect != Answered);
        if (c.expect == Raised)
            EXPECT_NE(called.output.find("Subscript out of range in line 20 of module MAIN     at address"),
                      std::string::npos)
                << called.output;
        else
            EXPECT_EQ(called.output, "");
    }
}

}  // namespace

namespace {

// An element's far address on the stack (an argument passed by reference) holds its dynamic
// array, numeric or string: ERASE and REDIM raise "Illegal function call" and leave the array
// as it was. Off the stack, or pointing just past the array's block, it holds nothing.
TEST(Arrays, AnElementAddressOnTheStackHoldsItsArray) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint16_t erase_routine;  // ERASE, or REDIM
        bool address_kept;       // the element's address stays on the stack
        int16_t past;            // added to the address's offset
        bool refused;
    };
    const Case cases[] = {
        {"numeric, ERASE", FAR, routine::ERASE, true, 0, true},
        {"numeric, REDIM", FAR, routine::REDIM, true, 0, true},
        {"string, ERASE", STRING, routine::ERASE, true, 0, true},
        {"string, REDIM", STRING, routine::REDIM, true, 0, true},
        // The last element's descriptor lies 9 bytes below its block's type byte.
        {"string, the last byte of its block", STRING, routine::ERASE, true, 9, true},
        {"string, the byte above its block", STRING, routine::ERASE, true, 10, false},
        {"string, the address dropped", STRING, routine::ERASE, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run([&](ModuleCode& m) {
            // Another array's block lies above, so the byte above the array's is in memory.
            dim(m, routine::DIM, c.flags, 4, {{1, 4}}, uint16_t(ARRAY + 0x40));
            dim(m, routine::DIM, c.flags, 4, {{1, 4}});
            element(m, {4});
            // The offset is the top word, so the addition moves the address within its segment and
            // leaves the segment word alone.
            if (c.past != 0) m.a().push(uint16_t(c.past)).add();
            if (!c.address_kept) m.a().drop().drop();
            if (c.erase_routine == routine::ERASE) {
                m.a().push(ARRAY);
                m.call(routine::ERASE);
            } else {
                // The new shape has 8 elements, so a count of 4 afterwards shows that a refused
                // REDIM did not touch the descriptor.
                dim(m, routine::REDIM, c.flags, 4, {{1, 8}});
            }
            m.call(routine::END);
        });
        const bool raised = result->output.find("Illegal function call") != std::string::npos;
        // Checked in both directions, so an ERASE that is wrongly refused fails the test just as
        // one that is wrongly allowed.
        EXPECT_EQ(raised, c.refused) << result->output;
        if (raised) {
            const core::ArrayDescriptor array(result->session->machine().memory(),
                                              result->session->runtime()->state().segment(), ARRAY);
            EXPECT_TRUE(array.allocated());
            EXPECT_EQ(array.count(1), 4) << "left as it was";
        }
    }
}

}  // namespace
