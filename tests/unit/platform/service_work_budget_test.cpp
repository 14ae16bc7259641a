// The BIOS and DOS services a program calls directly count the work they do against the
// instruction budget, so that an instruction limit bounds host time even when each pass of a
// loop is one interrupt that clears video memory, draws a thousand glyphs or walks a long chain
// of memory blocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/bios/video_bios.h"
#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "platform/work_meter.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t CODE = 0x2000;
constexpr uint16_t DATA = 0x3000;    // the pass counter at 0, and the stack
constexpr uint16_t BUFFER = 0x4000;  // ES:BP and ES:DX of the calls: glyphs, DAC entries, a string
constexpr uint16_t PASSES = 0x0000;
constexpr uint64_t LIMIT = 150'000;
// Charges gather until they come to a segment's worth (WorkMeter).
constexpr uint64_t GATHERED = 0x10000 / BYTES_PER_INSTRUCTION;

struct Call {
    uint8_t vector;
    uint16_t ax, bx, cx, dx;
};

// Loops on one call, counting the passes, until the instruction limit stops it.
uint16_t passes_within_the_limit(Machine& machine, Call call, uint64_t limit = LIMIT) {
    Assembler a({CODE, 0});
    const Label top = a.new_label();
    a.bind(top);
    a.movi(Reg::AX, call.ax).movi(Reg::BX, call.bx).movi(Reg::CX, call.cx).movi(Reg::DX, call.dx);
    a.movi(Reg::ES, BUFFER).movi(Reg::BP, 0).int_(call.vector);
    a.ld16_abs(PASSES).push(1).add().st16_abs(PASSES).jmp(top);
    a.load_into(machine.memory());
    Registers& r = machine.cpu().regs();
    r.cs() = CODE;
    r.ip = 0;
    r.ss() = r.ds() = DATA;
    r.sp() = 0xFFFE;
    EXPECT_EQ(machine.run(limit).reason, StopReason::InstructionLimit);
    return machine.memory().read16(DATA, PASSES);
}

void set_mode(Machine& machine, uint8_t mode) { ASSERT_TRUE(machine.video_bios().set_mode(mode)); }

TEST(ServiceWorkBudget, TheInstructionLimitStopsLoopsOfHeavyServiceCalls) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> setup;
        Call call;
        uint64_t work;  // the least a call costs, in instructions
    };
    const auto mode = [](uint8_t number) { return [number](Machine& m) { set_mode(m, number); }; };
    const Case cases[] =
        {
            {"mode 13h set, 64 KB cleared", mode(0x03), {0x10, 0x0013, 0, 0, 0}, 0x10000},
            {"mode 12h set, 64 KB of four planes cleared", mode(0x03), {0x10, 0x0012, 0, 0, 0}, 0x10000},
            {"mode 03h set, eight pages of cells cleared", mode(0x03), {0x10, 0x0003, 0, 0, 0}, 0x4000},
            {"character and attribute, 2000 times", mode(0x03), {0x10, 0x0941, 0x0007, 2000, 0}, 2000},
            {"character only, 2000 times", mode(0x03), {0x10, 0x0A41, 0x0007, 2000, 0}, 2000},
            {"character, 100 times in mode 12h", mode(0x12), {0x10, 0x0941, 0x000F, 100, 0}, 100 * 16 * 4},
            {"window cleared", mode(0x03), {0x10, 0x0600, 0x0700, 0, 0x184F}, 25 * 80},
            {"window scrolled up", mode(0x03), {0x10, 0x0601, 0x0700, 0, 0x184F}, 25 * 80},
            {"window scrolled down", mode(0x03), {0x10, 0x0701, 0x0700, 0, 0x184F}, 25 * 80},
            // Two rows of character cells: one moved and one cleared, a line of bytes at a time.
            {"window scrolled in mode 12h", mode(0x12), {0x10, 0x0601, 0x0000, 0, 0x014F}, 2 * 16 * 80},
            {"window scrolled in mode 13h", mode(0x13), {0x10, 0x0601, 0x0000, 0, 0x0127}, 2 * 8 * 320},
            {"window scrolled in mode 04h", mode(0x04), {0x10, 0x0601, 0x0000, 0, 0x0127}, 2 * 8 * 80},
            {"line feed on the bottom row",
             [](Machine& m) {
        set_mode(m, 0x03);
        m.video_bios().set_cursor_position(0, 24, 0);
             },
             {0x10, 0x0E0A, 0, 0, 0},
             24 * 80},
            {"string of 2000 characters", mode(0x03), {0x10, 0x1300, 0x0007, 2000, 0}, 2000},
            {"string of 100 characters in mode 12h", mode(0x12), {0x10, 0x1300, 0x000F, 100, 0}, 100 * 16 * 4},
            {"ROM font loaded", mode(0x03), {0x10, 0x1104, 0, 0, 0}, 256 * 16},
            {"user font of 256 glyphs of 32 lines", mode(0x03), {0x10, 0x1100, 0x2000, 256, 0}, 256 * 32},
            {"DAC registers set, 4096 of them", mode(0x13), {0x10, 0x1012, 0, 4096, 0}, 4096},
            {"DAC registers read, 4096 of them", mode(0x13), {0x10, 0x1017, 0, 4096, 0}, 4096},
            // Allocating more than there is walks the whole chain: 4000 blocks and the free rest.
            {"memory allocation past 4000 blocks",
             [](Machine& m) {
        m.dos().set_current_psp(0x1000);
        for (int block = 0; block < 4000; ++block) ASSERT_TRUE(m.dos().allocate_memory(1));
             },
             {0x21, 0x4800, 0xFFFF, 0, 0},
             4000},
               };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine machine;
        c.setup(machine);
        const uint16_t passes = passes_within_the_limit(machine, c.call);
        EXPECT_GT(passes, 0) << "the loop runs";
        EXPECT_LE(passes, (LIMIT + GATHERED) / c.work + 1) << "passes of the loop";
    }
}

// Each step of a search lists the directory again: a folder of 500 files costs a step an
// instruction for each byte of their directory entries.
TEST(ServiceWorkBudget, EachStepOfASearchPaysForTheDirectoryItLists) {
    constexpr uint64_t FILES = 500;
    constexpr uint64_t SEARCH_LIMIT = 40'000;
    struct TemporaryFolder {
        std::filesystem::path path;
        ~TemporaryFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    std::random_device seed;
    const TemporaryFolder folder{std::filesystem::temp_directory_path() /
                                 ("basrun-search-" + std::to_string(seed()) + "-" + std::to_string(seed()))};
    std::filesystem::create_directories(folder.path);
    for (uint64_t file = 0; file < FILES; ++file) std::ofstream(folder.path / ("F" + std::to_string(file) + ".TXT"));
    Machine machine;
    machine.dos().drives().attach('C', std::make_unique<HostFolderDrive>(folder.path));
    machine.dos().set_disk_transfer_area({BUFFER, 0});
    ASSERT_TRUE(machine.dos().find_first("C:\\*.*", 0));
    const uint16_t passes = passes_within_the_limit(machine, {0x21, 0x4F00, 0, 0, 0}, SEARCH_LIMIT);
    EXPECT_GT(passes, 0) << "the loop runs";
    EXPECT_LE(passes, (SEARCH_LIMIT + GATHERED) / (FILES * 32) + 1) << "passes of the loop";
}

}  // namespace
