// Instructions that may not lie wholly in plain RAM run from a copy: the same program placed
// where its instructions cross the offset wrap, run into mapped memory or lie in it ends as it
// does in plain RAM, after any number of instructions, and mapped code is read byte by byte,
// each byte once.

#include <string>
#include <vector>

#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

// Mapped memory that behaves as RAM and counts its reads.
class CountingRam : public MappedRegion {
public:
    static constexpr uint32_t BEGIN = 0xA0000;
    uint8_t read(uint32_t linear) override {
        ++reads;
        return bytes[linear - BEGIN];
    }
    void write(uint32_t linear, uint8_t value) override { bytes[linear - BEGIN] = value; }
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);
    int reads = 0;
};

struct Placement {
    const char* name;
    FarAddress origin;
};

// The program's fldi (bytes 8 to 16) crosses the wrap and the start of mapped memory.
const Placement PLACEMENTS[] = {
    {"in plain RAM", {CpuFixture::CODE, CpuFixture::ORIGIN}},
    {"across the offset wrap", {CpuFixture::CODE, 0xFFF4}},
    {"into mapped memory", {0x9FF0, 0x00F4}},
    {"in mapped memory", {0xA000, 0x0100}},
};
constexpr uint16_t BEFORE_MAPPED = 0x100 - 0xF4;

// Where a run ended, relative to the program's origin.
struct Stop {
    uint16_t offset;
    uint16_t sp;
    uint64_t instructions;
    friend bool operator==(const Stop&, const Stop&) = default;
};

void PrintTo(const Stop& s, std::ostream* out) {
    *out << "offset " << s.offset << " sp " << s.sp << " instructions " << s.instructions;
}

class CpuFetch : public CpuFixture {
protected:
    CpuFetch() { memory.map(CountingRam::BEGIN, CountingRam::BEGIN + 0x10000, device); }
    ~CpuFetch() override { memory.unmap(device); }

    // Every operand size, a near call and return, jumps both ways, an addition fused with its
    // INTO, a far call within the segment; each instruction runs once.
    static Assembler program(FarAddress origin) {
        Assembler a(origin);
        const Label routine = a.new_label(), after = a.new_label(), back = a.new_label(), far = a.new_label(),
                    far_routine = a.new_label();
        a.push(0x1234).pushl(0x00050006).fldi(2.5).fistw_stk().movi(Reg::CX, 7).pushr(Reg::CX);
        a.calln(routine).jmps(after);
        a.bind(back).push(0x7000).push(0x0FFF).add().into().jmp(far);
        a.bind(routine).push(0xFFFF).push(1).add().drop().retn();
        a.bind(after).lea(-2).drop().set(Condition::E).jmp(back);
        a.bind(far).callf(far_routine).hlt();
        a.bind(far_routine).retf();
        return a;
    }

    Stop run_placed(const Placement& p, uint64_t budget) {
        restart();
        cpu.clear_halt();
        cpu.fpu().reset();
        regs().cs() = p.origin.segment;
        regs().ip = p.origin.offset;
        program(p.origin).load_into(memory);
        device.reads = 0;
        const uint64_t ran = cpu.run(budget);
        return {uint16_t(regs().ip - p.origin.offset), sp(), ran};
    }

    std::vector<uint16_t> stack() {
        std::vector<uint16_t> words;
        for (uint16_t at = sp(); at < STACK_TOP; at = uint16_t(at + 2)) words.push_back(memory.read16(DATA, at));
        return words;
    }

    CountingRam device;
};

TEST_F(CpuFetch, AProgramRunsAlikeWhereverItLies) {
    constexpr uint64_t ALL = 100;
    const Placement& plain = PLACEMENTS[0];
    const Stop whole = run_placed(plain, ALL);
    ASSERT_TRUE(cpu.halted());
    const std::vector<uint16_t> words = stack();
    EXPECT_EQ(words, (std::vector<uint16_t>{0x7FFF, 0xFFFF, 7, 2, 0x0006, 0x0005, 0x1234}));
    for (const Placement& p : PLACEMENTS) {
        SCOPED_TRACE(p.name);
        for (uint64_t budget = 1; budget <= whole.instructions; ++budget) {
            const Stop expected = run_placed(plain, budget);
            EXPECT_EQ(run_placed(p, budget), expected) << "a budget of " << budget;
            EXPECT_EQ(regs().cs(), p.origin.segment);
        }
        EXPECT_EQ(run_placed(p, ALL), whole);
        EXPECT_TRUE(cpu.halted());
        EXPECT_EQ(stack(), words);
    }
}

TEST_F(CpuFetch, MappedCodeIsReadOnceByteByByte) {
    const int size = int(program({0, 0}).size());
    const struct {
        const Placement& placement;
        int reads;
    } cases[] = {
        {PLACEMENTS[0], 0},
        {PLACEMENTS[1], 0},
        {PLACEMENTS[2], size - BEFORE_MAPPED},
        {PLACEMENTS[3], size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement.name);
        run_placed(c.placement, 100);
        EXPECT_TRUE(cpu.halted());
        EXPECT_EQ(device.reads, c.reads);
    }
}

// A fault in an instruction run from a copy leaves IP at its first byte: here one that crosses
// the wrap or the start of mapped memory.
TEST_F(CpuFetch, AFaultInACopiedInstruction) {
    for (const Placement& p : PLACEMENTS) {
        SCOPED_TRACE(p.name);
        restart();
        cpu.clear_halt();
        const uint16_t start = uint16_t(p.origin.offset + 6), faulting = uint16_t(start + 4);
        regs().cs() = p.origin.segment;
        regs().ip = start;
        Assembler a({p.origin.segment, start});
        a.movi(Reg::AX, 0x55).instruction({Opcode::MOVI, 0x40});  // register 40h
        a.load_into(memory);
        EXPECT_THROW(cpu.run(10), CpuFault);
        EXPECT_EQ(regs().ip, faulting);
        EXPECT_EQ(regs().ax(), 0x55);
    }
}

// A sequence the loop runs as one step, beginning where its first instruction is the last to
// lie wholly in the window at the top of memory: the rest wraps, and is run one by one.
TEST_F(CpuFetch, ASequenceAtTheTopOfMemory) {
    constexpr FarAddress START = {0xF000, 0xFFF7};
    auto routine = handler_at(0x0200);
    routine.hlt();
    routine.load_into(memory);
    memory.write16(DATA, 0x0012, 5);
    Assembler a(START);
    a.push(0x0400).ld16_abs(0x0012).movi(Reg::CX, 1).elem(FarAddress{HANDLERS, 0x0200});
    const uint16_t after = a.here();
    a.load_into(memory);
    regs().cs() = START.segment;
    regs().ip = START.offset;
    EXPECT_EQ(cpu.run(100), 5u);
    EXPECT_EQ(regs().cs(), HANDLERS) << "no descriptor there: the routine is called";
    EXPECT_EQ(top(0), after);
    EXPECT_EQ(top(1), START.segment);
    EXPECT_EQ(top(2), 5);
    EXPECT_EQ(top(3), 0x0400);
}

}  // namespace
}  // namespace basrun::platform::testing
