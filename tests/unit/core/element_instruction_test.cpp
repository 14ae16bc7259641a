// The CPU's element address (ELEM) against the run-time's element-address routine it stands
// for: on every kind of descriptor both give the same DX:AX, or the same error report with the
// same address and line. Which of the two answered shows in the code: the first call ELEM
// makes goes through the patch trap, which rewrites its operand to the routine's address.

#include <gtest/gtest.h>

#include "abi/routines.h"
#include "core/arrays.h"
#include "core/runtime.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::testing;
using core::array_flag::FAR;
using core::array_flag::HUGE;
using core::array_flag::STRING;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

constexpr uint16_t ARRAY = 0x0E00;
constexpr uint16_t RESULT = 0x0E80;

struct Dimension {
    int16_t lower, upper;
};

struct Case {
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

enum class Path { Call, Instruction };

// The address is DX:AX as one 32-bit number, the segment in the high word. After a raised error
// the store is never reached, so it holds whatever RESULT held before, on both paths.
struct Outcome {
    std::string output;
    uint32_t address;
    bool operand_rewritten;
};

Outcome access(const Case& c, Path path) {
    uint16_t site = 0;
    ImageOptions options;
    options.variable_bytes = 0x200;
    ModuleSource main;
    main.code = [&](ModuleCode& m) {
        auto& a = m.a();
        m.line(10);
        if (!c.dimensions.empty()) {
            // DIM takes the bounds dimension by dimension, upper before lower, then the element
            // size, a word with the flags in its high byte and the number of dimensions in its low
            // byte, and the descriptor's address.
            for (const auto& d : c.dimensions) a.push(uint16_t(d.upper)).push(uint16_t(d.lower));
            a.push(c.element_size).push(uint16_t(uint16_t(c.flags) << 8 | c.dimensions.size())).push(ARRAY);
            m.call(routine::DIM);
        }
        if (c.erased) {
            a.push(ARRAY);
            m.call(routine::ERASE);
        }
        m.line(20);
        a.push(ARRAY);
        for (int16_t s : c.subscripts) a.push(uint16_t(s));
        // CX tells how many subscripts lie on the stack, which lets a count other than the array's
        // own raise an error: one subscript for two dimensions, or none at all.
        a.movi(Reg::CX, uint16_t(c.subscripts.size()));
        if (path == Path::Call)
            m.call(routine::ELEMENT_ADDRESS);
        else
            m.element_address();
        // Read straight after the access, before the call of END becomes the last one.
        site = m.last_call();
        a.pushr(Reg::DX).pushr(Reg::AX).st32_abs(RESULT);
        m.line(30);
        m.call(routine::END);
    };
    std::vector<ModuleSource> modules;
    modules.push_back(std::move(main));
    const auto run = run_modules(std::move(modules), options);
    auto& memory = run->session->machine().memory();
    auto& runtime = *run->session->runtime();
    const uint16_t cs = runtime.state().main_header().segment;
    // The operand starts one byte after site, behind the opcode. It equals the routine's address
    // once the patch trap has rewritten it, so an ELEM the CPU answered itself leaves it
    // different.
    return {run->output, memory.read32(runtime.state().segment(), RESULT),
            memory.read_far(cs, uint16_t(site + 1)) == runtime.routine_address(routine::ELEMENT_ADDRESS)};
}

TEST(ElementInstruction, AgreesWithTheRoutineOnEveryDescriptor) {
    // In the huge arrays the element's offset decides. With 24-byte elements from subscript 1,
    // element 2730 starts at 2729 * 24 = 65496 and ends within 64 KB; 2731 would start at 65520
    // and its 24 bytes would pass 65536, so the routine is called. In the two-dimensional case the
    // first subscript varies fastest: (170 * 100 + 5) * 4 = 68020, beyond 64 KB.
    const Case cases[] = {
        {"one dimension", FAR, 2, {{0, 3}}, {2}, false, Case::Answered},
        {"one dimension, the lower bound", FAR, 2, {{0, 3}}, {0}, false, Case::Answered},
        {"one dimension, the upper bound", FAR, 2, {{0, 3}}, {3}, false, Case::Answered},
        {"one dimension, below", FAR, 2, {{0, 3}}, {-1}, false, Case::Raised},
        {"one dimension, above", FAR, 2, {{0, 3}}, {4}, false, Case::Raised},
        {"negative bounds", FAR, 4, {{-5, 5}}, {-5}, false, Case::Answered},
        {"negative bounds, below", FAR, 4, {{-5, 5}}, {-6}, false, Case::Raised},
        {"OPTION BASE 1, subscript 0", FAR, 8, {{1, 10}}, {0}, false, Case::Raised},
        {"the extreme subscripts", FAR, 1, {{-32768, -32767}}, {-32768}, false, Case::Answered},
        {"two dimensions", FAR, 4, {{1, 3}, {-2, 2}}, {3, -2}, false, Case::Answered},
        {"two dimensions, the first above", FAR, 4, {{1, 3}, {-2, 2}}, {4, 0}, false, Case::Raised},
        {"two dimensions, the second below", FAR, 4, {{1, 3}, {-2, 2}}, {1, -3}, false, Case::Raised},
        {"three dimensions", FAR, 2, {{0, 1}, {0, 2}, {0, 3}}, {1, 2, 3}, false, Case::Answered},
        {"three dimensions, the middle above", FAR, 2, {{0, 1}, {0, 2}, {0, 3}}, {1, 3, 3}, false, Case::Raised},
        {"four dimensions", FAR, 8, {{0, 2}, {1, 3}, {-1, 1}, {5, 6}}, {2, 1, 1, 6}, false, Case::Answered},
        {"four dimensions, the last above",
         FAR,
         8,
         {{0, 2}, {1, 3}, {-1, 1}, {5, 6}},
         {2, 1, 1, 7},
         false,
         Case::Raised},
        {"too few subscripts", FAR, 2, {{0, 3}, {0, 3}}, {1}, false, Case::Raised},
        {"too many subscripts", FAR, 2, {{0, 3}}, {1, 1}, false, Case::Raised},
        {"no subscripts", FAR, 2, {{0, 3}}, {}, false, Case::Raised},
        {"a string array", STRING, 4, {{0, 9}}, {9}, false, Case::Answered},
        {"a record array", FAR, 30, {{1, 100}}, {100}, false, Case::Answered},
        {"erased", FAR, 2, {{0, 3}}, {1}, true, Case::Raised},
        {"never dimensioned", FAR, 2, {}, {1}, false, Case::Raised},
        {"huge, the last element in the first 64 KB", FAR | HUGE, 24, {{1, 3000}}, {2730}, false, Case::Answered},
        {"huge, the first element past 64 KB", FAR | HUGE, 24, {{1, 3000}}, {2731}, false, Case::Called},
        {"huge, the last element", FAR | HUGE, 24, {{1, 3000}}, {3000}, false, Case::Called},
        {"huge, above", FAR | HUGE, 24, {{1, 3000}}, {3001}, false, Case::Raised},
        {"huge, two dimensions past 64 KB", FAR | HUGE, 4, {{0, 99}, {0, 199}}, {5, 170}, false, Case::Called},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome called = access(c, Path::Call);
        const Outcome instruction = access(c, Path::Instruction);
        // The report names the address of the access, so equal output also means that both paths
        // blame the same place.
        EXPECT_EQ(instruction.output, called.output);
        EXPECT_EQ(instruction.address, called.address);
        EXPECT_EQ(instruction.operand_rewritten, c.expect != Case::Answered);
        // The text is looked for in the routine's output alone, since the comparison above already
        // ties ELEM's to it. The search stops before the address itself.
        if (c.expect == Case::Raised)
            EXPECT_NE(called.output.find("Subscript out of range in line 20 of module MAIN     at address"),
                      std::string::npos)
                << called.output;
        else
            EXPECT_EQ(called.output, "");
    }
}

}  // namespace
