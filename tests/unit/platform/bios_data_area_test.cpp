/*
 * Checks the block of low memory where the BIOS keeps its port table, equipment word, memory size,
 * keyboard buffer pointers and tick count. A configuration goes in through initialise(), and the
 * results are read back from raw memory and through accessors. The equipment word is also computed
 * on its own by equipment_word_for() and must agree with the stored one.
 */
#include "platform/bios/bios_data_area.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace basrun::platform;

TEST(BiosDataArea, PostLeavesPortsMemoryAndAnEmptyKeyboardBuffer) {
    Memory memory;
    // Filling with a non-zero pattern, 16 bytes past the end as well, shows both that initialise()
    // clears stale bytes and that it stops at the area's edge.
    memory.fill(BIOS_DATA_SEGMENT, 0, BiosDataArea::SIZE + 0x10, 0xAA);  // left before POST
    BiosDataArea area(memory);
    area.initialise(BiosConfig{});

    // Checked at their absolute addresses: programs PEEK them there.
    EXPECT_EQ(memory.read16(0x0040, 0x0000), 0x3F8);
    EXPECT_EQ(memory.read16(0x0040, 0x0002), 0x2F8);
    EXPECT_EQ(memory.read16(0x0040, 0x0004), 0);
    EXPECT_EQ(memory.read16(0x0040, 0x0006), 0);
    EXPECT_EQ(memory.read16(0x0040, 0x0008), 0x378);
    EXPECT_EQ(memory.read16(0x0040, 0x000A), 0);
    EXPECT_EQ(memory.read16(0x0040, 0x000C), 0);
    // Coprocessor, 2 serial ports, game port, 1 printer; no floppy; video left to the adapter.
    EXPECT_EQ(memory.read16(0x0040, 0x0010), 0x5402);
    EXPECT_EQ(memory.read16(0x0040, 0x0013), 640);
    // Head equal to tail means an empty buffer; both start at 0x1E, and the end at 0x3E leaves 32
    // bytes for keys.
    EXPECT_EQ(memory.read16(0x0040, 0x001A), 0x001E);
    EXPECT_EQ(memory.read16(0x0040, 0x001C), 0x001E);
    EXPECT_EQ(memory.read16(0x0040, 0x0080), 0x001E);
    EXPECT_EQ(memory.read16(0x0040, 0x0082), 0x003E);
    EXPECT_EQ(memory.read32(0x0040, 0x006C), 0u);
    EXPECT_EQ(memory.read8(0x0040, 0x0070), 0);
    EXPECT_EQ(memory.read8(0x0040, 0x0017), 0);  // keyboard flags: cleared, not left over
    EXPECT_EQ(memory.read8(0x0040, 0x00FF), 0);
    EXPECT_EQ(memory.read8(0x0050, 0x0000), 0xAA);  // nothing beyond the area

    EXPECT_EQ(area.serial_port(1), 0x2F8);
    EXPECT_EQ(area.parallel_port(0), 0x378);
    EXPECT_EQ(area.keyboard_buffer_start(), BiosDataArea::KEYBOARD_BUFFER);
}

namespace {

struct EquipmentCase {
    std::string name;
    BiosConfig config;
    uint16_t word;
    friend void PrintTo(const EquipmentCase& c, std::ostream* os) { *os << c.name; }
};

class EquipmentWord : public ::testing::TestWithParam<EquipmentCase> {};

TEST_P(EquipmentWord, EncodesTheConfiguration) {
    const EquipmentCase& c = GetParam();
    EXPECT_EQ(equipment_word_for(c.config), c.word);
    Memory memory;
    BiosDataArea area(memory);
    area.initialise(c.config);
    EXPECT_EQ(area.equipment(), c.word);
}

// Starts from the defaults, so a row states just what differs.
BiosConfig with(auto change) {
    BiosConfig config;
    change(config);
    return config;
}

// The default is 0x0002 for the coprocessor + 2 << 9 for serial ports + 0x1000 for the game port +
// 1 << 14 for printers = 0x5402. Floppies set bit 0 and put their count less one at bit 6, so two
// drives add 0x41 and give 0x5443.
const EquipmentCase EQUIPMENT_CASES[] = {
    {"Default", {}, 0x5402},
    {"NothingAtAll", with([](BiosConfig& c) {
         c.serial_ports = {0, 0, 0, 0};
         c.parallel_ports = {0, 0, 0};
         c.math_coprocessor = false;
         c.game_port = false;
     }),
     0x0000},
    {"OneFloppy", with([](BiosConfig& c) { c.floppy_drives = 1; }), 0x5403},
    {"TwoFloppies", with([](BiosConfig& c) { c.floppy_drives = 2; }), 0x5443},
    {"FourSerialThreePrinters", with([](BiosConfig& c) {
         // Four serial ports give 4 << 9 = 0x0800 and three printers 3 << 14 = 0xC000; with 0x1002
         // that is 0xD802.
         c.serial_ports = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
         c.parallel_ports = {0x378, 0x278, 0x3BC};
     }),
     0xD802},
    {"MonochromeVideo", with([](BiosConfig& c) { c.initial_video_mode = InitialVideoMode::Monochrome80x25; }), 0x5432},
    {"Colour40Video", with([](BiosConfig& c) { c.initial_video_mode = InitialVideoMode::Colour40x25; }), 0x5412},
};

INSTANTIATE_TEST_SUITE_P(Configurations, EquipmentWord, ::testing::ValuesIn(EQUIPMENT_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace

TEST(BiosDataArea, SettingTheVideoModeKeepsTheOtherEquipmentBits) {
    Memory memory;
    BiosDataArea area(memory);
    area.initialise(with([](BiosConfig& c) { c.floppy_drives = 2; }));
    area.set_initial_video_mode(InitialVideoMode::Colour80x25);
    // Video bits 4 and 5 become 0x20 on top of 0x5443. AdapterBios below puts them back to 0, so
    // the old value must be cleared and not just ORed over.
    EXPECT_EQ(area.equipment(), 0x5463);
    area.set_initial_video_mode(InitialVideoMode::AdapterBios);
    EXPECT_EQ(area.equipment(), 0x5443);
}

TEST(BiosDataArea, MemorySizeIsASetting) {
    Memory memory;
    BiosDataArea area(memory);
    area.initialise(with([](BiosConfig& c) { c.memory_kb = 512; }));
    EXPECT_EQ(memory.read16(0x0040, 0x0013), 512);
}
