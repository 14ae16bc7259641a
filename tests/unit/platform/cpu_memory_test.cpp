// Loads and stores: every kind in every addressing mode, offset wrap, and the stk mode.

#include <cmath>
#include <string>

#include "cpu_test_fixture.h"

namespace basrun::platform::testing {
namespace {

// The four addressing modes in opcode order, each with the place its operand names.
enum class Mode { Abs, Loc, Ind, Far };
// Keeps the enumerators' order, and MODE_NAMES is indexed by the same numbers, so a new mode has
// to be added at the same place in all three.
constexpr Mode MODES[] = {Mode::Abs, Mode::Loc, Mode::Ind, Mode::Far};
constexpr const char* MODE_NAMES[] = {"abs", "loc", "ind", "far"};

// The local operand -6 then names offset 7FFAh, well away from the other targets and from the
// stack below FF00h.
constexpr uint16_t FRAME = 0x8000;  // BP during these tests
// Differs from DATA, so a far access that ignored its popped segment would miss the planted value.
constexpr uint16_t FAR_SEGMENT = 0x5000;

// Gives each mode an address of its own, so an instruction that resolves its operand by another
// mode's rule reads or writes the wrong place and the test sees it.
FarAddress target_of(Mode mode) {
    switch (mode) {
        case Mode::Abs: return {CpuFixture::DATA, 0x0400};
        case Mode::Loc: return {CpuFixture::DATA, FRAME - 6};
        case Mode::Ind: return {CpuFixture::DATA, 0x0500};
        case Mode::Far: return {FAR_SEGMENT, 0x0600};
    }
    return {};
}

// Pushes what the mode pops (ind: the address; far: segment, then offset).
void push_address(Assembler& a, Mode mode) {
    // Only the offset is pushed here, as the segment is implied; abs and loc carry their address
    // in the operand and push nothing.
    if (mode == Mode::Ind) a.push(target_of(mode).offset);
    if (mode == Mode::Far) a.push(FAR_SEGMENT).push(target_of(mode).offset);
}

// The opcode of `first` (an ABS opcode) in `mode`, with its operand.
Instruction in_mode(Opcode first, Mode mode) {
    // Relies on the four modes of a kind having consecutive opcodes in the order of Mode: LD8_ABS
    // + 2 is the ind form of the same load.
    const auto opcode = Opcode(uint8_t(first) + uint8_t(mode));
    if (mode == Mode::Abs) return {opcode, target_of(mode).offset};
    // As a word, -6 is FFFAh; 8000h + FFFAh cut to 16 bits is 7FFAh, the same as FRAME - 6 in
    // target_of.
    if (mode == Mode::Loc) return {opcode, uint16_t(-6)};
    return {opcode, 0};
}

class CpuMemory : public CpuFixture {
protected:
    void SetUp() override { regs().bp() = FRAME; }

    // Starts a program from clean registers and an empty FP stack but leaves memory alone, so
    // values planted beforehand are still there. BP has to be set after restart(), which puts it
    // at STACK_TOP.
    void run_fresh(const Assembler& a) {
        restart();
        regs().bp() = FRAME;
        cpu.fpu().reset();
        run(a);
        // Tells a program that reached its HLT from one that merely used up the instruction limit
        // of run().
        ASSERT_TRUE(cpu.halted());
    }
};

TEST_F(CpuMemory, IntegerLoadsInEveryMode) {
    for (Mode mode : MODES) {
        SCOPED_TRACE(MODE_NAMES[int(mode)]);
        const FarAddress t = target_of(mode);
        // The top bit of each part is set, so a byte load that extended the sign would give FFEFh
        // instead of 00EFh.
        memory.write32(t.segment, t.offset, 0x89ABCDEF);

        auto a = code();
        // Each load pops its address, so it is pushed anew before every one of the three.
        push_address(a, mode);
        a.instruction(in_mode(Opcode::LD8_ABS, mode));
        push_address(a, mode);
        a.instruction(in_mode(Opcode::LD16_ABS, mode));
        push_address(a, mode);
        a.instruction(in_mode(Opcode::LD32_ABS, mode)).hlt();
        run_fresh(a);
        // The byte load pushes a whole word, so the results take 2 + 2 + 4 bytes; an address left
        // behind would put SP lower still.
        EXPECT_EQ(sp(), STACK_TOP - 8);  // addresses consumed
        EXPECT_EQ(top_long(), 0x89ABCDEFu);
        // top() counts words: the long fills 0 and 1, the earlier word load lies at 2 and the byte
        // load at 3.
        EXPECT_EQ(top(2), 0xCDEF);
        EXPECT_EQ(top(3), 0x00EF);  // zero-extended
    }
}

TEST_F(CpuMemory, IntegerStoresInEveryMode) {
    struct Store {
        Opcode first;
        int width;
    };
    for (Mode mode : MODES) {
        for (const Store store : {Store{Opcode::ST8_ABS, 1}, Store{Opcode::ST16_ABS, 2}, Store{Opcode::ST32_ABS, 4}}) {
            SCOPED_TRACE(std::string(MODE_NAMES[int(mode)]) + " width " + std::to_string(store.width));
            const FarAddress t = target_of(mode);
            // Fills eight bytes, more than the widest store writes, so that a store that is too
            // wide shows up in the bytes after it.
            memory.write64(t.segment, t.offset, 0x5555555555555555ull);

            auto a = code();
            // Goes before the value, since the store expects the value on top and the address
            // beneath it.
            push_address(a, mode);
            // The one-byte store also takes a full word from the stack: of CDEFh only EFh may
            // reach memory.
            if (store.width < 4)
                a.push(0xCDEF);
            else
                a.pushl(0x89ABCDEF);
            a.instruction(in_mode(store.first, mode)).hlt();
            run_fresh(a);
            EXPECT_EQ(sp(), STACK_TOP);
            // Little-endian order puts the stored bytes at the low end of the 64-bit read: width 2
            // replaces the last 5555h by CDEFh.
            const uint64_t kept = store.width == 1   ? 0x55555555555555EFull
                                  : store.width == 2 ? 0x555555555555CDEFull
                                                     : 0x5555555589ABCDEFull;
            EXPECT_EQ(memory.read64(t.segment, t.offset), kept);
        }
    }
}

TEST_F(CpuMemory, FloatLoadsAndStoresInEveryMode) {
    // A value with more precision than a DOUBLE, to see the 80-bit kinds keep it.
    const long double extended = 1.0L + std::ldexp(1.0L, -60);
    for (Mode mode : MODES) {
        SCOPED_TRACE(MODE_NAMES[int(mode)]);
        const FarAddress t = target_of(mode);
        const uint16_t s = t.segment;
        const uint16_t o = t.offset;
        // Plants a value, loads it, adds one, stores it at the same address and reads it back. The
        // parameters are generic because each kind has its own C++ type; `load` and `store` must
        // be the ABS opcodes, from which in_mode derives the others.
        auto store_then_load =
            [&](Opcode load, Opcode store, auto write, auto read, auto value, auto expected_after_store) {
            SCOPED_TRACE(std::string(opcode_info(load).mnemonic));
            write(s, o, value);
            auto a = code();
            push_address(a, mode);
            a.instruction(in_mode(load, mode));
            // The sum also differs from the planted value, so a store that wrote nothing would
            // leave 2.5 where 3.5 is expected.
            a.fld1().fadd();  // prove the value arrived on the FP stack
            push_address(a, mode);
            a.instruction(in_mode(store, mode)).hlt();
            run_fresh(a);
            EXPECT_EQ(sp(), STACK_TOP);
            // FADD turns two values into one and the store pops that one.
            EXPECT_EQ(cpu.fpu().depth(), 0);
            EXPECT_EQ(read(s, o), expected_after_store);
        };
        store_then_load(
            Opcode::FLDS_ABS, Opcode::FSTS_ABS, [&](uint16_t s, uint16_t o, float v) { memory.write_single(s, o, v); },
            [&](uint16_t s, uint16_t o) { return memory.read_single(s, o); }, 2.5f, 3.5f);
        store_then_load(
            Opcode::FLDD_ABS, Opcode::FSTD_ABS, [&](uint16_t s, uint16_t o, double v) { memory.write_double(s, o, v); },
            [&](uint16_t s, uint16_t o) { return memory.read_double(s, o); }, 0.1, 1.1);
        // The sum 2 + 2^-60 still fits the 64-bit significand, while a detour through a double
        // would drop the small term.
        store_then_load(
            Opcode::FLDT_ABS, Opcode::FSTT_ABS,
            [&](uint16_t s, uint16_t o, long double v) { memory.write_extended(s, o, v); },
            [&](uint16_t s, uint16_t o) { return memory.read_extended(s, o); }, extended, extended + 1.0L);
        store_then_load(
            Opcode::FILDW_ABS, Opcode::FISTW_ABS,
            [&](uint16_t s, uint16_t o, int16_t v) { memory.write16(s, o, uint16_t(v)); },
            [&](uint16_t s, uint16_t o) { return int16_t(memory.read16(s, o)); }, int16_t(-300), int16_t(-299));
        // -100000 is FFFE7960h, so a load of only the low word would give 31072.
        store_then_load(
            Opcode::FILDL_ABS, Opcode::FISTL_ABS,
            [&](uint16_t s, uint16_t o, int32_t v) { memory.write32(s, o, uint32_t(v)); },
            [&](uint16_t s, uint16_t o) { return int32_t(memory.read32(s, o)); }, int32_t(-100000), int32_t(-99999));
    }
}

// Values run on from offset FFFFh to offset 0 of the same segment, never into the next one.
TEST_F(CpuMemory, OffsetsWrapWithinTheSegment) {
    // The low byte is at FFFFh and the high byte at 0, making 1234h; a load that ran on linearly
    // would give 7734h.
    memory.write8(DATA, 0xFFFF, 0x34);
    memory.write8(DATA, 0x0000, 0x12);
    memory.write8(DATA + 0x1000, 0x0000, 0x77);  // the byte after DATA:FFFF linearly
    regs().ds() = DATA;
    auto a = code();
    a.ld16_abs(0xFFFF);
    // Comes after the load because it overwrites both bytes just read: CCDDh goes to FFFEh and
    // AABBh to 0.
    a.pushl(0xAABBCCDD).st32_abs(0xFFFE);
    a.hlt();
    run_fresh(a);
    EXPECT_EQ(top(), 0x1234);
    EXPECT_EQ(memory.read16(DATA, 0xFFFE), 0xCCDD);
    EXPECT_EQ(memory.read16(DATA, 0x0000), 0xAABB);

    auto b = code();
    // The eight bytes split evenly, four up to FFFFh and four from 0. The result goes to 10h,
    // clear of the wrapped part, and the memory checks below catch a store and load that agree on
    // the same wrong place.
    b.fldi(-2.0).fstd_abs(0xFFFC).fldd_abs(0xFFFC).fistw_abs(0x10).hlt();
    run_fresh(b);
    EXPECT_EQ(word_at(0x10), uint16_t(-2));
    EXPECT_EQ(memory.read32(DATA, 0xFFFC), 0u);  // the low half of -2.0
    EXPECT_EQ(memory.read32(DATA, 0x0000), 0xC0000000u);
    EXPECT_EQ(memory.read8(DATA + 0x1000, 0x0000), 0x77);

    auto c = code();
    c.fldi(3.0).fsts_abs(0xFFFE).flds_abs(0xFFFE).fistw_abs(0x10).hlt();
    run_fresh(c);
    EXPECT_EQ(word_at(0x10), 3);
    EXPECT_EQ(memory.read16(DATA, 0xFFFE), 0x0000);  // the low half of 3.0
    // 3.0 as a single is 40400000h, so its high word is the part that wraps to offset 0.
    EXPECT_EQ(memory.read16(DATA, 0x0000), 0x4040);
    EXPECT_EQ(memory.read8(DATA + 0x1000, 0x0000), 0x77);
}

TEST_F(CpuMemory, LocalAddressWrapsAroundBp) {
    // 0002h - 4 wraps to FFFEh. The program is started with run(), since run_fresh() would put BP
    // back to FRAME.
    regs().bp() = 0x0002;
    memory.write16(DATA, 0xFFFE, 0x4321);
    auto a = code();
    a.ld16_loc(-4).hlt();
    regs().ip = ORIGIN;
    run(a);
    EXPECT_EQ(top(), 0x4321);
}

// stk moves values between the FP stack and the word stack, so that they lie at SS:SP
// exactly as they would in memory.
TEST_F(CpuMemory, StackModeMovesValuesToAndFromTheWordStack) {
    // `bytes` is what the program leaves on the word stack: the value's size for a store, 0 for a
    // load, which must pop all that was pushed. `check` gets the final SP, where a stored value
    // begins.
    struct Case {
        const char* name;
        void (*emit)(Assembler&);
        int bytes;
        void (*check)(Memory&, uint16_t sp);
    };
    const Case cases[] = {
        {"fsts", [](Assembler& a) { a.fldi(0.1).fsts_stk(); }, 4,
         [](Memory& m, uint16_t sp) { EXPECT_EQ(m.read_single(DATA, sp), 0.1f); }},
        {"fstd", [](Assembler& a) { a.fldi(0.1).fstd_stk(); }, 8,
         [](Memory& m, uint16_t sp) { EXPECT_EQ(m.read_double(DATA, sp), 0.1); }},
        {"fstt", [](Assembler& a) { a.fld1().fldi(3).fdiv().fstt_stk(); }, 10,
         [](Memory& m, uint16_t sp) { EXPECT_EQ(m.read_extended(DATA, sp), 1.0L / 3.0L); }},
        {"fistw", [](Assembler& a) { a.fldi(-7.0).fistw_stk(); }, 2,
         [](Memory& m, uint16_t sp) { EXPECT_EQ(m.read16(DATA, sp), uint16_t(-7)); }},
        {"fistl", [](Assembler& a) { a.fldi(70000).fistl_stk(); }, 4,
         [](Memory& m, uint16_t sp) { EXPECT_EQ(m.read32(DATA, sp), 70000u); }},
        // And back: a value pushed as words comes out on the FP stack (stored to check).
        {"flds", [](Assembler& a) { a.pushl(0x40490FDB).flds_stk().fstd_abs(0x10); }, 0,
         [](Memory& m, uint16_t) { EXPECT_EQ(m.read_double(DATA, 0x10), double(3.14159274f)); }},
        {"fldd", [](Assembler& a) { a.fldi(-0.5).fstd_stk().fldd_stk().fstd_abs(0x10); }, 0,
         [](Memory& m, uint16_t) { EXPECT_EQ(m.read_double(DATA, 0x10), -0.5); }},
        {"fldt", [](Assembler& a) { a.fldi(9.75).fstt_stk().fldt_stk().fstd_abs(0x10); }, 0,
         [](Memory& m, uint16_t) { EXPECT_EQ(m.read_double(DATA, 0x10), 9.75); }},
        {"fildw", [](Assembler& a) { a.push(uint16_t(-2)).fildw_stk().fstd_abs(0x10); }, 0,
         [](Memory& m, uint16_t) { EXPECT_EQ(m.read_double(DATA, 0x10), -2.0); }},
        {"fildl", [](Assembler& a) { a.pushl(0xFFFE7960).fildl_stk().fstd_abs(0x10); }, 0,
         [](Memory& m, uint16_t) { EXPECT_EQ(m.read_double(DATA, 0x10), -100000.0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = code();
        c.emit(a);
        a.hlt();
        run_fresh(a);
        EXPECT_EQ(sp(), STACK_TOP - c.bytes);
        EXPECT_EQ(cpu.fpu().depth(), 0);
        c.check(memory, sp());
    }
}

// Ten-byte values lie wholly in the window, end at its end, or wrap around the segment: each
// writes exactly its ten bytes and reads them back.
TEST_F(CpuMemory, ExtendedValuesInAndAcrossTheWindowEnd) {
    // From FFF6h the tenth byte is exactly FFFFh; from FFFAh six bytes fit and four wrap to
    // offsets 0 to 3.
    for (const uint16_t at : {uint16_t(0x0100), uint16_t(0xFFF6), uint16_t(0xFFFA)}) {
        SCOPED_TRACE(at);
        // Covers the ten bytes and two guard bytes on either side; the cast wraps the guards too,
        // so those after FFF6h + 9 are at 0 and 1.
        for (int i = -2; i < 12; ++i) memory.write8(DATA, uint16_t(at + i), 0xCC);
        auto a = code();
        // The second store, at 20h, lies beyond the wrapped bytes and their guards and shows what
        // the load brought back.
        a.fld1().fldi(3).fdiv().fstt_abs(at).fldt_abs(at).fstt_abs(0x20).hlt();
        run_fresh(a);
        EXPECT_EQ(memory.read_extended(DATA, at), 1.0L / 3.0L);
        EXPECT_EQ(memory.read_extended(DATA, 0x20), 1.0L / 3.0L);
        for (const int i : {-2, -1, 10, 11}) EXPECT_EQ(memory.read8(DATA, uint16_t(at + i)), 0xCC) << i;
        EXPECT_EQ(cpu.fpu().depth(), 0);
    }
}

}  // namespace
}  // namespace basrun::platform::testing
