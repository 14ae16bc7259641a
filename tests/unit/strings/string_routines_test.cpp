// Compiled code calling the strings routines by number through the patch trap.
#include "strings_fixture.h"

#include "abi/routines.h"
#include "platform/cpu/cpu.h"

using namespace basrun;
using namespace basrun::testing;
using platform::Reg;

namespace {

// A descriptor takes 4 bytes, so var(0) to var(15) fit below TEXT, and its 6 characters end before
// RESULTS. Both areas must stay inside the VARIABLE_BYTES that options() reserves.
constexpr uint16_t TEXT = MAIN_VARIABLES + 0x40;
constexpr uint16_t RESULTS = MAIN_VARIABLES + 0x60;
constexpr uint16_t var(uint16_t i) { return uint16_t(MAIN_VARIABLES + 4 * i); }

ImageOptions options() {
    ImageOptions o;
    o.variable_bytes = VARIABLE_BYTES;
    return o;
}

// var(0) = the constant "HELLO!" in the program's data.
void constant_hello(ModuleCode& m) {
    auto& a = m.a();
    // Words are stored low byte first, so 0x4548 puts 48h 45h, "HE", in memory; "LL" and "O!"
    // follow the same way.
    a.push(0x4548).st16_abs(TEXT).push(0x4C4C).st16_abs(uint16_t(TEXT + 2)).push(0x214F).st16_abs(uint16_t(TEXT + 4));
    // A descriptor is a length word followed by an address word. This one points into the variable
    // area, outside string space.
    a.push(6).st16_abs(var(0)).push(TEXT).st16_abs(uint16_t(var(0) + 2));
}

std::unique_ptr<ProgramRun> run_program(std::function<void(ModuleCode&)> code) {
    ModuleSource main;
    main.code = std::move(code);
    std::vector<ModuleSource> modules;
    modules.push_back(std::move(main));
    return run_modules(std::move(modules), options());
}

std::string text_of(ProgramRun& run, uint16_t descriptor) {
    auto& memory = run.session->machine().memory();
    // Descriptor offsets are relative to the run-time's data segment, so the segment comes from
    // the run-time state and not from a register the ended program left behind.
    const uint16_t ds = run.session->runtime()->state().segment();
    const strings::StringDescriptor d(memory, ds, descriptor);
    const auto bytes = memory.read_vector(ds, d.address(), d.length());
    return {bytes.begin(), bytes.end()};
}

TEST(StringRoutines, AssignCopyExchangeTransferEraseAndFre) {
    auto run = run_program([](ModuleCode& m) {
        auto& a = m.a();
        constant_hello(m);
        a.push(var(0));
        m.call(basrun::abi::routine::COPY_TO_TEMPORARY);
        // The copy's descriptor comes back in AX and is pushed as the source, ahead of the target
        // var(1).
        a.pushr(Reg::AX).push(var(1));
        m.call(basrun::abi::routine::STRING_ASSIGN);
        a.push(var(1)).push(var(2));
        m.call(basrun::abi::routine::STRING_ASSIGN);
        // var(3) is still empty here, so the exchange moves the text into it and leaves var(1)
        // empty.
        a.push(var(1)).push(var(3));
        m.call(basrun::abi::routine::EXCHANGE_DESCRIPTORS);
        a.push(var(3));
        m.call(basrun::abi::routine::TRANSFER_TO_TEMPORARY);
        a.pushr(Reg::AX).push(var(4));
        m.call(basrun::abi::routine::STRING_ASSIGN);
        a.push(var(2));
        m.call(basrun::abi::routine::ERASE_STRING);
        a.push(0);
        m.call(basrun::abi::routine::FRE_NUMBER);
        // The count is 32 bits wide, low word in AX and high word in DX. Stored in this order, it
        // can be read back below as one value.
        a.pushr(Reg::AX).st16_abs(RESULTS).pushr(Reg::DX).st16_abs(RESULTS + 2);
        a.push(var(4));
        m.call(basrun::abi::routine::FRE_STRING);
        a.pushr(Reg::AX).st16_abs(RESULTS + 4).pushr(Reg::DX).st16_abs(RESULTS + 6);
        m.call(basrun::abi::routine::END);
    });
    ASSERT_EQ(run->report.error, "");
    ASSERT_EQ(run->output, "");
    auto& s = run->session->runtime()->state();
    auto& memory = run->session->machine().memory();
    EXPECT_EQ(text_of(*run, var(0)), "HELLO!");
    EXPECT_EQ(strings::StringDescriptor(memory, s.segment(), var(0)).address(), TEXT) << "a constant stays";
    EXPECT_EQ(text_of(*run, var(4)), "HELLO!");
    for (uint16_t i : {1, 2, 3}) EXPECT_EQ(memory.read16(s.segment(), var(i)), 0) << i;
    // Only var(4) still owns a string. Off the area come 6 bytes lost at its upper boundary, 2 for
    // the header a next string would need, and 8 for the block of "HELLO!", a 2-byte header and 6
    // characters.
    const int32_t expected = int32_t(s.near_high_bound()) - s.near_low_bound() - 6 - 2 - 8;
    EXPECT_EQ(int32_t(memory.read32(s.segment(), RESULTS)), expected);
    EXPECT_EQ(int32_t(memory.read32(s.segment(), RESULTS + 4)), expected);
    EXPECT_EQ(run->session->module()->strings.temporaries().records_in_use(), 0);
}

TEST(StringRoutines, TheTwentyFirstTemporaryEndsTheProgramWithErrorSixteen) {
    auto run = run_program([](ModuleCode& m) {
        constant_hello(m);
        // The inclusive bound makes one copy more than there are records. No result is assigned or
        // freed, so the earlier temporaries are all still in use when the last call needs a
        // record.
        for (int i = 0; i <= strings::TEMPORARY_COUNT; ++i) {
            m.a().push(var(0));
            m.call(basrun::abi::routine::COPY_TO_TEMPORARY);
        }
        m.call(basrun::abi::routine::END);
    });
    EXPECT_NE(run->output.find("String formula too complex"), std::string::npos) << run->output;
}

}  // namespace
