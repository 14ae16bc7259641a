/*
 * Builds emulated machines with different display hardware and checks what the adapter probe
 * reports, which SCREEN modes mode_select then accepts, and the mode record it leaves in emulated
 * memory. The usual path is to build a DisplayMachine, probe it, select a mode, and read the
 * record back through field8, field16 and default_palette. The probe comes before the selection
 * because the choice of mode follows what it found. Some tests change BIOS data or ROM bytes and
 * probe again, so the order of writes and probes matters there. The closing tests read the static
 * mode and colour tables and need no machine.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/basic_error.h"
#include "core/runtime.h"
#include "display_machine.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios_data_area.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::graphics;
using namespace basrun::testing;
using platform::DisplayAdapter;
using platform::DisplayConfig;
using platform::Monitor;

namespace {

// Names the failing table row in a trace. The enums print as their numbers, so a message has to be
// matched against the platform's enum order.
std::string describe(const DisplayConfig& d) {
    return fmt::format("adapter {} monitor {} {} KB", int(d.adapter), int(d.monitor), d.ega_memory_kb);
}

// Each row pairs a display with the whole ProbeResult it should give, in the order adapter,
// monitor, video memory, palette hardware, VGA modes, equipment. The fields are compared one at a
// time so that a failure names the one that differs.
TEST(AdapterProbe, FindsTheMachinesDisplay) {
    using namespace adapter_kind;
    using namespace monitor_kind;
    struct Case {
        DisplayConfig display;
        ProbeResult expected;
    };
    const Case cases[] = {
        {{DisplayAdapter::Mda, Monitor::Mono}, {MDA, MONO, 4, PaletteHardware::No, 0, 0x30}},
        {{DisplayAdapter::Cga, Monitor::Colour}, {CGA, COLOUR, 16, PaletteHardware::No, 0, 0x20}},
        {{DisplayAdapter::Hercules, Monitor::Mono}, {HERCULES, MONO, 64, PaletteHardware::No, 0, 0x30}},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 64}, {EGA, ENHANCED, 64, PaletteHardware::Yes, 0, 0x20}},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 128}, {EGA, ENHANCED, 128, PaletteHardware::Yes, 0, 0x20}},
        {{DisplayAdapter::Ega, Monitor::Colour, 256}, {EGA, COLOUR, 256, PaletteHardware::Yes, 0, 0x20}},
        {{DisplayAdapter::Ega, Monitor::Mono, 128}, {EGA, MONO, 128, PaletteHardware::Yes, 0, 0x30}},
        {{DisplayAdapter::Vga, Monitor::AnalogColour},
         {VGA, ANALOG_MONO | ANALOG_COLOUR, 256, PaletteHardware::Yes, vga_mode::ALL, 0x20}},
        {{DisplayAdapter::Mcga, Monitor::AnalogColour},
         {MCGA, ANALOG_MONO | ANALOG_COLOUR, 64, PaletteHardware::No, vga_mode::MODE_11H | vga_mode::MODE_13H, 0x20}},
    };
    for (const auto& c : cases) {
        // A fresh machine for each row, so nothing an earlier probe stored can leak into the next
        // result.
        DisplayMachine machine(c.display);
        const ProbeResult found = machine.probe();
        SCOPED_TRACE(describe(c.display));
        EXPECT_EQ(found.adapter, c.expected.adapter);
        EXPECT_EQ(found.monitor, c.expected.monitor);
        EXPECT_EQ(found.video_kb, c.expected.video_kb);
        EXPECT_EQ(found.palette_hardware, c.expected.palette_hardware);
        EXPECT_EQ(found.vga_modes, c.expected.vga_modes);
        // Only bits 4 and 5 describe the display: 30h is monochrome, 20h is 80-column colour. The
        // rest of the equipment byte depends on other hardware and is masked off.
        EXPECT_EQ(found.equipment & 0x30, c.expected.equipment);
    }
}

TEST(AdapterProbe, TheMachineRomSignatureAddsThe640x400Mode) {
    DisplayMachine machine({DisplayAdapter::Cga, Monitor::Colour});
    // The plain CGA must fail the check first; otherwise the later match would not show that the
    // signature made the difference.
    EXPECT_EQ(machine.probe().adapter & adapter_kind::ALT400, 0);
    const uint8_t signature[] = {0x4F, 0x4C, 0x49, 0x56};
    machine.memory().write_bytes(0xFC00, 0x0050, signature);
    const ProbeResult found = machine.probe();
    EXPECT_EQ(found.adapter, adapter_kind::CGA | adapter_kind::ALT400);
    // The extra hardware raises the CGA's 16 KB to 32 KB: 640 x 400 at one bit a pixel takes
    // 32,000 bytes.
    EXPECT_EQ(found.video_kb, 32);
    EXPECT_TRUE(machine.modes().mode_select(4, 0, 80, 25));
    EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 0x40);
    // A model the hardware never came with refuses it.
    machine.memory().write16(0xF000, 0xFFFD, 0xFE00);
    // The signature is still in memory here, so the refusal comes from the model alone. The word
    // written at FFFDh is little-endian, which puts FEh at F000:FFFE, where the BIOS keeps its
    // model byte.
    EXPECT_EQ(machine.probe().adapter, adapter_kind::CGA);
}

TEST(AdapterProbe, AnInactiveVgaFollowsTheEquipmentByte) {
    DisplayMachine machine({DisplayAdapter::Vga, Monitor::AnalogColour});
    auto& memory = machine.memory();
    // This byte keeps its value through both halves of the test. Only the equipment word and the
    // switches change between the two probes.
    memory.write8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::VGA_CONTROL, 0x10);
    const uint16_t equipment = memory.read16(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::EQUIPMENT);
    // Setting both display bits makes the equipment word say monochrome, and the VGA is then
    // reported with an analog monochrome monitor and no VGA modes.
    memory.write16(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::EQUIPMENT, uint16_t(equipment | 0x30));
    ProbeResult found = machine.probe();
    EXPECT_EQ(found.adapter, adapter_kind::VGA);
    EXPECT_EQ(found.monitor, monitor_kind::ANALOG_MONO);
    EXPECT_EQ(found.vga_modes, 0);
    // Putting the saved word back makes the equipment say colour again. The same card is now
    // reported as a CGA with a colour monitor.
    memory.write16(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::EQUIPMENT, equipment);
    memory.write8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::EGA_SWITCHES, 0x0B);
    found = machine.probe();
    EXPECT_EQ(found.adapter, adapter_kind::CGA);
    EXPECT_EQ(found.monitor, monitor_kind::COLOUR);
    EXPECT_EQ(found.vga_modes, 0);
}

TEST(AdapterProbe, GivesBackTheRecordAreaItBorrows) {
    DisplayMachine machine({DisplayAdapter::Vga, Monitor::AnalogColour});
    machine.probe();
    // A graphics mode is selected so that the record and the draw operations hold something a
    // careless probe would visibly destroy.
    ASSERT_TRUE(machine.modes().mode_select(12, 0, 80, 30));
    const auto record = machine.modes().record_address();
    std::vector<uint8_t> before(mode_field::RECORD_END), after(mode_field::RECORD_END);
    machine.memory().read_bytes(record.segment, record.offset, before);
    // Called directly because the probe() helper always passes Startup, and this test is about a
    // probe made while a mode is in use.
    machine.modes().adapter_probe(ProbeMoment::EquipmentChanged);
    machine.memory().read_bytes(record.segment, record.offset, after);
    EXPECT_EQ(before, after);
    // field16 asks for the record address again, so this also shows that the current record is
    // still the 480-line one, not just that the old bytes survived.
    EXPECT_EQ(machine.field16(mode_field::Y_RESOLUTION), 480);
    // The draw operations must survive as well: slot 0 still holds a real operation, not the one
    // that refuses.
    EXPECT_NE(machine.modes().draw_op(0), machine.modes().refusing_draw_op());
}

// Which SCREEN modes each display offers, and the highest page where a mode is offered.
TEST(ModeSelect, OffersTheModesOfTheHardware) {
    constexpr int REFUSED = -1;
    struct Case {
        DisplayConfig display;
        // Index 0 is SCREEN 0 and index 13 is SCREEN 13; modes that BASIC lacks stay refused in
        // every row.
        std::array<int, 14> max_page;  // by SCREEN mode
    };
    const int R = REFUSED;
    // The page counts agree with the memory each mode needs. SCREEN 7 takes 40 x 200 x 4 = 32,000
    // bytes, so 64 KB holds two pages (highest 1), 128 KB four and 256 KB eight. SCREEN 9 takes 80
    // x 350 x 4 = 112,000 bytes, so 128 KB holds one page and 256 KB two. On 64 KB it fits only
    // with two planes, and a plain colour monitor does not get it at all.
    const Case cases[] = {
        {{DisplayAdapter::Mda, Monitor::Mono}, {0, R, R, R, R, R, R, R, R, R, R, R, R, R}},
        {{DisplayAdapter::Hercules, Monitor::Mono}, {0, R, R, 1, R, R, R, R, R, R, R, R, R, R}},
        {{DisplayAdapter::Cga, Monitor::Colour}, {3, 0, 0, R, R, R, R, R, R, R, R, R, R, R}},
        {{DisplayAdapter::Ega, Monitor::Colour, 64}, {3, 0, 0, R, R, R, R, 1, 0, R, R, R, R, R}},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 64}, {3, 0, 0, R, R, R, R, 1, 0, 0, R, R, R, R}},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 128}, {7, 0, 0, R, R, R, R, 3, 1, 0, R, R, R, R}},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 256}, {7, 0, 0, R, R, R, R, 7, 3, 1, R, R, R, R}},
        {{DisplayAdapter::Ega, Monitor::Mono, 256}, {7, R, R, R, R, R, R, R, R, R, 1, R, R, R}},
        {{DisplayAdapter::Vga, Monitor::AnalogColour}, {7, 0, 0, R, R, R, R, 7, 3, 1, 1, 0, 0, 0}},
        {{DisplayAdapter::Mcga, Monitor::AnalogColour}, {7, 0, 0, R, R, R, R, R, R, R, R, 0, R, 0}},
    };
    for (const auto& c : cases) {
        DisplayMachine machine(c.display);
        machine.probe();
        for (uint8_t mode = 0; mode < 14; ++mode) {
            SCOPED_TRACE(describe(c.display) + fmt::format(" SCREEN {}", mode));
            // The same 80 columns are asked for in every mode, SCREEN 1 included, so a refusal
            // here comes from the hardware and not from the width.
            const bool selected = machine.modes().mode_select(mode, mode == 0 ? 1 : 0, 80, 25);
            // Fatal on purpose: after a wrong answer the record would belong to another mode, and
            // the checks below would only add noise.
            ASSERT_EQ(selected, c.max_page[mode] != REFUSED);
            if (selected) {
                EXPECT_EQ(machine.field8(mode_field::SCREEN_MODE), mode);
                EXPECT_EQ(machine.field8(mode_field::MAX_PAGE), c.max_page[mode]);
            }
        }
        // One past the last mode, refused whatever the display.
        EXPECT_FALSE(machine.modes().mode_select(14, 0, 80, 25));
    }
}

// Both sizes use BIOS mode 10h, but the planes decide the attributes: two planes give 2^2 - 1 = 3
// as the highest, four give 15. The colour range stays at 63 in both.
TEST(ModeSelect, ScreenNineOnA64KbEgaHasFourColours) {
    struct Case {
        uint16_t kb;
        uint8_t max_attribute, flags, planes, text_colour;
        std::vector<uint8_t> palette;
    };
    // With 64 KB the palette's non-zero entries are 1, 4 and 5, not 1 to 3, so the table cannot be
    // shortened to its first four entries.
    const Case cases[] = {
        {64,
         3,
         mode_flag::WRITE_MODE_2_ODD_EVEN,
         2,
         15,
         {0x00, 0x3B, 0x00, 0x00, 0x3D, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {128,
         15,
         mode_flag::WRITE_MODE_2,
         4,
         15,
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F}},
    };
    for (const auto& c : cases) {
        DisplayMachine machine({DisplayAdapter::Ega, Monitor::Enhanced, c.kb});
        machine.probe();
        SCOPED_TRACE(c.kb);
        ASSERT_TRUE(machine.modes().mode_select(9, 0, 80, 25));
        EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 0x10);
        EXPECT_EQ(machine.field8(mode_field::MAX_ATTRIBUTE), c.max_attribute);
        EXPECT_EQ(machine.field8(mode_field::MAX_COLOUR), 63);
        EXPECT_EQ(machine.field8(mode_field::FOREGROUND), c.max_attribute);
        EXPECT_EQ(machine.field8(mode_field::FLAGS), c.flags);
        EXPECT_EQ(machine.field8(mode_field::PLANES), c.planes);
        EXPECT_EQ(machine.field8(mode_field::GRAPHICS_TEXT_COLOUR), c.text_colour);
        // The aspect is a fraction of 256. For 640 x 350 on a 4:3 screen it is 256 x (4 x 350) /
        // (3 x 640) = 186.7, stored as 187; the inverse, 256 x 1920 / 1400 = 351.1, is stored as
        // 351.
        EXPECT_EQ(machine.field16(mode_field::ASPECT), 187);
        EXPECT_EQ(machine.field16(mode_field::INVERSE_ASPECT), 351);
        EXPECT_EQ(machine.default_palette(16), c.palette);
    }
}

TEST(ModeSelect, ARefusedModeLeavesTheRecordAsItWas) {
    DisplayMachine machine({DisplayAdapter::Mda, Monitor::Mono});
    machine.probe();
    // An accepted mode first, so that the record has known contents for the refused call to leave
    // alone.
    ASSERT_TRUE(machine.modes().mode_select(0, 0, 80, 25));
    std::vector<uint8_t> before(mode_field::RECORD_END), after(mode_field::RECORD_END);
    const auto record = machine.modes().record_address();
    machine.memory().read_bytes(record.segment, record.offset, before);
    EXPECT_FALSE(machine.modes().mode_select(1, 0, 40, 25));
    machine.memory().read_bytes(record.segment, record.offset, after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 7);
    EXPECT_EQ(machine.field16(mode_field::PAGE0_SEGMENT), 0xB000);
}

// Columns and burst pick the BIOS mode on a colour display: 40 columns give 0 or 1, 80 columns
// with burst give 3. A monochrome display gets mode 7 even when 40 columns are asked for. An
// 80-column page fills 4 KB, so a 16 KB CGA has four; 40 columns halve that and give eight.
TEST(ModeSelect, TextRecordsFollowTheMonitor) {
    const std::vector<uint8_t> P16 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    const std::vector<uint8_t> P64 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    const std::vector<uint8_t> PMONO = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                        0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    struct Case {
        DisplayConfig display;
        uint8_t columns, burst;
        uint8_t hardware_mode, max_colour, max_page;
        std::vector<uint8_t> palette;
    };
    const Case cases[] = {
        {{DisplayAdapter::Cga, Monitor::Colour}, 80, 1, 0x03, 15, 3, P16},
        {{DisplayAdapter::Cga, Monitor::Colour}, 40, 0, 0x00, 15, 7, P16},
        {{DisplayAdapter::Ega, Monitor::Colour, 256}, 80, 1, 0x03, 15, 7, P16},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 64}, 80, 1, 0x03, 63, 3, P64},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 64}, 40, 1, 0x01, 63, 7, P64},
        {{DisplayAdapter::Vga, Monitor::AnalogColour}, 80, 1, 0x03, 63, 7, P64},
        {{DisplayAdapter::Mda, Monitor::Mono}, 40, 1, 0x07, 2, 0, PMONO},
        {{DisplayAdapter::Vga, Monitor::AnalogMono}, 80, 1, 0x07, 2, 7, PMONO},
    };
    for (const auto& c : cases) {
        DisplayMachine machine(c.display);
        machine.probe();
        SCOPED_TRACE(describe(c.display) + fmt::format(" {} columns", c.columns));
        ASSERT_TRUE(machine.modes().mode_select(0, c.burst, c.columns, 25));
        EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), c.hardware_mode);
        EXPECT_EQ(machine.field8(mode_field::MAX_COLOUR), c.max_colour);
        EXPECT_EQ(machine.field8(mode_field::MAX_PAGE), c.max_page);
        EXPECT_EQ(machine.field8(mode_field::TEXT_ATTRIBUTE), 0x07);
        EXPECT_EQ(machine.field8(mode_field::FOREGROUND), 7);
        EXPECT_EQ(machine.field8(mode_field::MAX_ATTRIBUTE), 15);
        EXPECT_EQ(machine.default_palette(16), c.palette);
        // Text modes have no pixels to draw, so every slot must hold the refusing operation, with
        // none left over from a graphics mode.
        for (uint16_t slot = 0; slot < DRAW_OP_COUNT; ++slot)
            EXPECT_EQ(machine.modes().draw_op(slot), machine.modes().refusing_draw_op()) << slot;
    }
}

TEST(ModeSelect, AMonochromeStartUpModeKeepsScreenZeroMonochrome) {
    DisplayMachine machine({DisplayAdapter::Vga, Monitor::AnalogColour});
    auto& memory = machine.memory();
    // Written before the probe, as if the program had been started in monochrome mode 7.
    memory.write8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::VIDEO_MODE, 0x07);
    machine.probe();
    // Only the start-up probe records the BIOS mode the program found.
    memory.write8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::VIDEO_MODE, 0x03);
    // The data area now says mode 3, but this kind of probe must not take it over, so SCREEN 0
    // below still comes out as mode 7 at B000h.
    machine.modes().adapter_probe(ProbeMoment::EquipmentChanged);
    ASSERT_TRUE(machine.modes().mode_select(0, 1, 80, 25));
    EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 0x07);
    EXPECT_EQ(machine.field16(mode_field::PAGE0_SEGMENT), 0xB000);
    // A start-up probe does read the mode again, and the same selection now gives mode 3.
    machine.modes().adapter_probe(ProbeMoment::Startup);
    ASSERT_TRUE(machine.modes().mode_select(0, 1, 80, 25));
    EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 0x03);
}

// Burst works the other way round from SCREEN 0: here 0 gives BIOS mode 4 and 1 gives mode 5,
// while in text modes the flag adds one to the colour mode.
TEST(ModeSelect, ScreenOneTakesTheBurstFlagIntoItsBiosMode) {
    DisplayMachine machine({DisplayAdapter::Cga, Monitor::Colour});
    machine.probe();
    for (const auto& [burst, bios_mode] : {std::pair{0, 0x04}, std::pair{1, 0x05}}) {
        ASSERT_TRUE(machine.modes().mode_select(1, uint8_t(burst), 40, 25));
        EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), bios_mode);
        EXPECT_EQ(machine.field8(mode_field::BURST), burst);
        EXPECT_EQ(machine.field16(mode_field::X_RESOLUTION), 320);
        EXPECT_EQ(machine.field8(mode_field::PIXELS_PER_BYTE), 4);
        // Four pixels in a byte leave two bits each, so only the first four palette entries
        // matter.
        EXPECT_EQ(machine.default_palette(4), (std::vector<uint8_t>{0x00, 0x3B, 0x3D, 0x3F}));
    }
}

TEST(ModeSelect, ADrawOperationInATextModeIsAnIllegalFunctionCall) {
    DisplayMachine machine({DisplayAdapter::Vga, Monitor::AnalogColour});
    machine.probe();
    ASSERT_TRUE(machine.modes().mode_select(0, 1, 80, 25));
    try {
        // draw_op gives a routine, which is run through the run-time as a program's call would be.
        // It must raise, so reaching the next line is a failure.
        machine.runtime().call_routine(machine.modes().draw_op(8));
        FAIL() << "the draw operation returned";
    } catch (const core::BasicError& error) {
        // BASIC's error 5 is "Illegal function call".
        EXPECT_EQ(error.code(), 5);
    }
}

// The width in bytes is for one plane: SCREEN 7 has 320 / 8 = 40 bytes in each of four planes,
// while SCREEN 13 spends a whole byte on each pixel and needs 320 in its single plane.
TEST(ModeRecords, GraphicsRecordsFollowTheirTable) {
    struct Case {
        Record record;
        uint8_t screen, foreground, text_colour;
        uint16_t x, y, row_bytes;
        uint8_t bits, planes;
    };
    const Case cases[] = {
        {Record::Screen2, 2, 1, 1, 640, 200, 80, 1, 1},   {Record::Screen3, 3, 1, 1, 720, 348, 90, 1, 1},
        {Record::Screen7, 7, 15, 15, 320, 200, 40, 1, 4}, {Record::Screen10Large, 10, 3, 5, 640, 350, 80, 1, 2},
        {Record::Screen11, 11, 1, 1, 640, 480, 80, 1, 1}, {Record::Screen13, 13, 15, 15, 320, 200, 320, 8, 1},
    };
    for (const auto& c : cases) {
        const ModeDescription& d = mode_description(c.record);
        SCOPED_TRACE(int(c.screen));
        EXPECT_EQ(d.screen_mode, c.screen);
        EXPECT_EQ(d.foreground, c.foreground);
        EXPECT_EQ(d.graphics_text_colour, c.text_colour);
        EXPECT_EQ(d.x_resolution, c.x);
        EXPECT_EQ(d.y_resolution, c.y);
        EXPECT_EQ(d.row_bytes, c.row_bytes);
        EXPECT_EQ(d.bits_per_pixel, c.bits);
        EXPECT_EQ(d.planes, c.planes);
        // x_shift and x_mask take an x apart into its byte and its pixel within the byte.
        EXPECT_EQ(1u << d.x_shift, d.pixels_per_byte);
        // With 8 pixels in a byte the shift is 3 and the mask 7, so x = 13 is byte 1, pixel 5.
        // SCREEN 13 has one pixel in a byte, which makes both zero.
        EXPECT_EQ(d.x_mask, d.pixels_per_byte - 1);
        // The inverse is 256 x 256 / aspect to within a percent (the table's values are rounded).
        EXPECT_NEAR(double(d.aspect) * d.inverse_aspect, 65536.0, 655.0);
    }
}

TEST(ModeRecords, TheVgaColourTableStartsWithTheEgaColours) {
    const auto table = vga_colour_table();
    // Colour 6 is brown (red 2Ah, green 15h), 15 white, 16 the first grey black, 255 black.
    EXPECT_EQ(table[6 * 3], 0x2A);
    // The table is flat, with red, green and blue for each colour, so colour n starts at 3n.
    // Levels are the VGA's six-bit ones, with 3Fh the brightest.
    EXPECT_EQ(table[6 * 3 + 1], 0x15);
    EXPECT_EQ(table[6 * 3 + 2], 0x00);
    EXPECT_EQ(table[15 * 3], 0x3F);
    EXPECT_EQ(table[16 * 3], 0x00);
    // Index 766 is the green level of the last colour, so this also reaches the far end of the
    // table.
    EXPECT_EQ(table[255 * 3 + 1], 0x00);
    EXPECT_EQ(register_palette(Palette::P10)[4], 0x18);
    EXPECT_EQ(register_palette(Palette::VgaColours)[15], 0x00);
}

}  // namespace
