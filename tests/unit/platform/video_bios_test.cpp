/*
 * Checks INT 10h by its effects: the tests build a machine for one adapter and monitor, issue BIOS
 * calls with values for AX, BX, CX and DX, and then look at the returned registers, the BIOS data
 * area, video memory or the adapter's own registers. Building the machine already leaves it in its
 * start-up mode, so a test sets a mode only when it needs another one. State carries over between
 * calls on the same machine, so the order of the calls in a test matters. The tables of adapters
 * and modes get a fresh machine per entry, which keeps one case from affecting the next.
 */
#include "platform/bios/video_bios.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios/bios_data_area.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/video/crt_controller.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video/bios_fonts.h"
#include "video_test_machine.h"

using namespace basrun::platform;
using basrun::platform::testing::row_text;
using basrun::platform::testing::VideoMachine;

TEST(VideoBiosModes, StartUpModeAndEquipmentBitsPerAdapter) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint8_t mode;
        uint16_t video_bits;  // equipment bits 5-4
        uint16_t crtc_port;
    };
    const Case cases[] = {
        {DisplayAdapter::Mda, Monitor::Mono, 0x07, 3, 0x3B4},
        {DisplayAdapter::Hercules, Monitor::Mono, 0x07, 3, 0x3B4},
        {DisplayAdapter::Cga, Monitor::Colour, 0x03, 2, 0x3D4},
        {DisplayAdapter::Ega, Monitor::Enhanced, 0x03, 2, 0x3D4},
        {DisplayAdapter::Ega, Monitor::Mono, 0x07, 3, 0x3B4},
        {DisplayAdapter::Vga, Monitor::AnalogColour, 0x03, 2, 0x3D4},
        {DisplayAdapter::Mcga, Monitor::AnalogColour, 0x03, 2, 0x3D4},
    };
    for (const Case& c : cases) {
        VideoMachine video(c.adapter, c.monitor);
        EXPECT_EQ(video.bda8(0x49), c.mode) << int(c.adapter);
        // The value 2 stands for 80-column colour text and 3 for monochrome, so these bits have to
        // agree with the mode, the controller port and the segment of the text memory.
        EXPECT_EQ((video.bda16(0x10) >> 4) & 3, c.video_bits) << int(c.adapter);
        EXPECT_EQ(video.bda16(0x63), c.crtc_port) << int(c.adapter);
        EXPECT_EQ(video.bda16(0x4A), 80) << int(c.adapter);
        const uint16_t segment = c.mode == 7 ? 0xB000 : 0xB800;
        EXPECT_EQ(video.machine.memory().read16(segment, 0), 0x0720) << int(c.adapter);  // cleared screen
    }
}

TEST(VideoBiosModes, SetModeFillsTheDataAreaAsTheModeDescribesIt) {
    struct Case {
        DisplayAdapter adapter;
        uint8_t mode;
        uint16_t columns;
        uint16_t page_size;
        uint8_t rows_minus_1;  // 0 where the adapter keeps no such field
        uint8_t character_height;
        uint16_t video_bits;
    };
    // A page holds at least the bytes of one screen, rounded up in most modes: 80 x 25 cells of
    // two bytes are 4000 and become 1000h, mode 12h's 80 x 480 = 38400 become A000h. The rows
    // follow from the character height: 480 / 16 - 1 = 29 and 350 / 14 - 1 = 24. The equipment
    // bits are 1 for 40-column text, while graphics modes with 40 columns, such as 04h and 13h,
    // count as 2.
    const Case cases[] = {
        {DisplayAdapter::Cga, 0x01, 40, 0x0800, 0, 0, 1},    {DisplayAdapter::Cga, 0x04, 40, 0x4000, 0, 0, 2},
        {DisplayAdapter::Cga, 0x06, 80, 0x4000, 0, 0, 2},    {DisplayAdapter::Hercules, 0x08, 90, 0x8000, 0, 0, 3},
        {DisplayAdapter::Ega, 0x10, 80, 0x8000, 24, 14, 2},  {DisplayAdapter::Ega, 0x0D, 40, 0x2000, 24, 8, 2},
        {DisplayAdapter::Vga, 0x03, 80, 0x1000, 24, 16, 2},  {DisplayAdapter::Vga, 0x07, 80, 0x1000, 24, 16, 3},
        {DisplayAdapter::Vga, 0x12, 80, 0xA000, 29, 16, 2},  {DisplayAdapter::Vga, 0x13, 40, 0xFA00, 24, 8, 2},
        {DisplayAdapter::Mcga, 0x11, 80, 0xA000, 29, 16, 2},
    };
    for (const Case& c : cases) {
        // Mode 10h needs the enhanced monitor on an EGA; with the plain colour one it is refused,
        // as the test of refused modes below shows.
        VideoMachine video(c.adapter, c.adapter == DisplayAdapter::Ega ? Monitor::Enhanced : Monitor::AnalogColour);
        video.call(c.mode);
        const std::string label = std::to_string(int(c.adapter)) + "/" + std::to_string(c.mode);
        EXPECT_EQ(video.bda8(0x49), c.mode) << label;
        EXPECT_EQ(video.bda16(0x4A), c.columns) << label;
        EXPECT_EQ(video.bda16(0x4C), c.page_size) << label;
        EXPECT_EQ(video.bda8(0x84), c.rows_minus_1) << label;
        // Read as a word, so the high byte at 86h has to be zero as well.
        EXPECT_EQ(video.bda16(0x85), c.character_height) << label;
        EXPECT_EQ((video.bda16(0x10) >> 4) & 3, c.video_bits) << label;
        Registers regs = video.call(0x0F00);
        EXPECT_EQ(regs.al(), c.mode) << label;
        EXPECT_EQ(regs.ah(), c.columns) << label;
    }
}

TEST(VideoBiosModes, AModeTheHardwareLacksIsRefusedAndChangesNothing) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint8_t mode;
    };
    // The card or the monitor can be the reason: the EGA refuses 10h with a plain colour monitor
    // though it takes it with an enhanced one, and refuses 12h even with that.
    for (const Case& c :
         {Case{DisplayAdapter::Mda, Monitor::Mono, 0x04}, Case{DisplayAdapter::Cga, Monitor::Colour, 0x07},
          Case{DisplayAdapter::Cga, Monitor::Colour, 0x08}, Case{DisplayAdapter::Ega, Monitor::Colour, 0x10},
          Case{DisplayAdapter::Ega, Monitor::Enhanced, 0x12}, Case{DisplayAdapter::Mcga, Monitor::AnalogColour, 0x12},
          Case{DisplayAdapter::Vga, Monitor::AnalogColour, 0x40}}) {
        VideoMachine video(c.adapter, c.monitor);
        // The start-up mode differs between adapters, 07h on the MDA and 03h on the CGA, so it is
        // read rather than assumed. The mode byte staying the same is the sign of a refusal.
        const uint8_t before = video.bda8(0x49);
        video.call(c.mode);
        EXPECT_EQ(video.bda8(0x49), before) << int(c.adapter) << "/" << int(c.mode);
    }
}

TEST(VideoBiosCursor, PositionAndShapeReachTheDataAreaAndTheCrtController) {
    VideoMachine video(DisplayAdapter::Vga);
    video.call(0x0200, 0x0000, 0, 0x0A05);  // row 10, column 5
    // CH is the first line of the cursor and CL the last. Register 0Ah takes the 02h as it is,
    // although the characters have 16 lines.
    video.call(0x0100, 0, 0x0207);
    Registers regs = video.call(0x0300, 0x0000);
    EXPECT_EQ(regs.dx(), 0x0A05);
    EXPECT_EQ(regs.cx(), 0x0207);
    EXPECT_EQ(video.bda16(0x50), 0x0A05);
    EXPECT_EQ(video.bda16(0x60), 0x0207);
    EXPECT_EQ(video.crtc(0x0E) << 8 | video.crtc(0x0F), 10 * 80 + 5);
    EXPECT_EQ(video.crtc(0x0A), 0x02);

    // A page other than the shown one keeps its own cursor; showing it moves the hardware.
    video.call(0x0200, 0x0200, 0, 0x0102);
    // The cursor words follow one another by page, so page 2 has its own at 50h + 2 * 2 = 54h. The
    // controller has a single cursor, which must stay at 10 * 80 + 5 = 805 until page 2 is shown.
    EXPECT_EQ(video.bda16(0x54), 0x0102);
    EXPECT_EQ(video.crtc(0x0E) << 8 | video.crtc(0x0F), 10 * 80 + 5);
    video.call(0x0502);
    EXPECT_EQ(video.bda8(0x62), 2);
    // The data area counts the start of the page in bytes and the controller in cells: 2 * 1000h =
    // 2000h bytes are 1000h cells. The cursor location is absolute too, so the page start is added
    // to its row and column.
    EXPECT_EQ(video.bda16(0x4E), 0x2000);
    EXPECT_EQ(video.crtc(0x0C) << 8 | video.crtc(0x0D), 0x1000);
    EXPECT_EQ(video.crtc(0x0E) << 8 | video.crtc(0x0F), 0x1000 + 1 * 80 + 2);
}

TEST(VideoBiosText, WriteAndReadCharactersWithAndWithoutAttributes) {
    VideoMachine video(DisplayAdapter::Cga, Monitor::Colour);
    Memory& memory = video.machine.memory();
    video.call(0x0200, 0, 0, 0x0203);
    // CX = 3 fills columns 3 to 5; column 6 is checked to show that the repeat stops there.
    video.call(0x0941, 0x001E, 3);  // 'A' in yellow on blue, three times
    EXPECT_EQ(memory.read16(0xB800, (2 * 80 + 3) * 2), 0x1E41);
    EXPECT_EQ(memory.read16(0xB800, (2 * 80 + 5) * 2), 0x1E41);
    EXPECT_EQ(memory.read16(0xB800, (2 * 80 + 6) * 2), 0x0720);
    video.call(0x0A42, 0x0070, 1);  // 'B', attribute left alone
    EXPECT_EQ(memory.read16(0xB800, (2 * 80 + 3) * 2), 0x1E42);
    // Reads the cell under the cursor, with the attribute in AH. It finds the 'B' only because
    // neither of the writes moved the cursor.
    Registers regs = video.call(0x0800);
    EXPECT_EQ(regs.ax(), 0x1E42);
    EXPECT_EQ(video.bda16(0x50), 0x0203);  // the cursor did not move
}

TEST(VideoBiosText, ScrollMovesTheWindowOnlyAndBlanksWithTheAttribute) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    // Row r is filled with the letter 'a' + r, so a row read later tells where it came from.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            memory.write16(0xB800, uint16_t((row * 80 + column) * 2), uint16_t(0x0700 | ('a' + row)));
    video.call(0x0602, 0x4F00, 0x0105, 0x030A);  // up 2 lines, rows 1-3, columns 5-10
    // The eight characters are columns 4 to 11, the window and one column on either side. Row 3,
    // the 'd's, has moved into columns 5-10 of row 1, while the 'b' at both ends stayed.
    EXPECT_EQ(row_text(memory, 0xB800, 1, 80).substr(4, 8), "bddddddb");
    EXPECT_EQ(row_text(memory, 0xB800, 2, 80).substr(4, 8), "c      c");
    // Row 3 is one of the two lines the scroll empties; its attribute comes from BH = 4Fh.
    EXPECT_EQ(memory.read16(0xB800, (3 * 80 + 5) * 2), 0x4F20);
    EXPECT_EQ(row_text(memory, 0xB800, 4, 80).substr(4, 8), "eeeeeeee");
    video.call(0x0701, 0x0700, 0x0000, 0x184F);  // whole screen down one
    EXPECT_EQ(row_text(memory, 0xB800, 0, 80), std::string(80, ' '));
    EXPECT_EQ(row_text(memory, 0xB800, 1, 80)[0], 'a');
    video.call(0x0600, 0x0700, 0x0000, 0x184F);  // 0 lines: clear
    EXPECT_EQ(row_text(memory, 0xB800, 24, 80), std::string(80, ' '));
}

TEST(VideoBiosText, TeletypeHandlesControlsWrapsAndScrollsAtTheBottom) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    // C overwrites B after the backspace and D overwrites A after the carriage return, which
    // leaves the cursor in column 1.
    for (char ch : std::string("AB\bC\rD")) video.call(uint16_t(0x0E00 | uint8_t(ch)));
    EXPECT_EQ(row_text(memory, 0xB800, 0, 80).substr(0, 3), "DC ");
    EXPECT_EQ(video.bda16(0x50), 0x0001);
    video.call(0x0200, 0, 0, 0x184F);                // last cell of the screen
    // This has to be in place before the call, because the row opened by the scroll takes its
    // attribute from here. With the 07h of a cleared screen the test could not tell that from a
    // fixed default.
    memory.write8(0xB800, (24 * 80) * 2 + 1, 0x1F);  // the wrap leaves the cursor at the line start
    video.call(0x0E5A);                              // fills the last cell, wraps and scrolls
    EXPECT_EQ(video.bda16(0x50), 0x1800);
    EXPECT_EQ(memory.read8(0xB800, (23 * 80 + 79) * 2), 'Z');
    EXPECT_EQ(memory.read16(0xB800, (24 * 80) * 2), 0x1F20);  // new line in the attribute there
}

TEST(VideoBiosGraphics, PixelsLandInEachLayoutAndReadBack) {
    struct Case {
        DisplayAdapter adapter;
        uint8_t mode;
        uint16_t x, y;
        uint8_t colour;
        uint16_t segment, offset;
        uint8_t expected_byte;  // as the CPU reads it (read map 0 in planar modes)
    };
    const Case cases[] = {
        {DisplayAdapter::Cga, 0x04, 5, 3, 2, 0xB800, 0x2000 + 80 + 1, 0x20},
        {DisplayAdapter::Cga, 0x06, 9, 2, 1, 0xB800, 80 + 1, 0x40},
        {DisplayAdapter::Vga, 0x04, 5, 3, 3, 0xB800, 0x2000 + 80 + 1, 0x30},
        {DisplayAdapter::Ega, 0x06, 9, 2, 1, 0xB800, 80 + 1, 0x40},
        {DisplayAdapter::Hercules, 0x08, 17, 6, 1, 0xB000, 0x4000 + 90 + 2, 0x40},
        {DisplayAdapter::Ega, 0x0D, 10, 1, 0x0B, 0xA000, 40 + 1, 0x20},
        {DisplayAdapter::Vga, 0x10, 639, 349, 0x0F, 0xA000, 349 * 80 + 79, 0x01},
        {DisplayAdapter::Vga, 0x12, 8, 479, 0x0E, 0xA000, 479 * 80 + 1, 0x00},
        {DisplayAdapter::Vga, 0x13, 319, 199, 0xC5, 0xA000, 199 * 320 + 319, 0xC5},
        {DisplayAdapter::Mcga, 0x13, 1, 0, 0x21, 0xA000, 1, 0x21},
        {DisplayAdapter::Mcga, 0x11, 639, 479, 1, 0xA000, 479 * 80 + 79, 0x01},
    };
    for (const Case& c : cases) {
        VideoMachine video(c.adapter, c.adapter == DisplayAdapter::Ega ? Monitor::Enhanced : Monitor::AnalogColour);
        const std::string label = std::to_string(int(c.adapter)) + "/" + std::to_string(c.mode);
        video.call(c.mode);
        // Stops here if the mode was refused, since the pixel checks would otherwise run against
        // another layout.
        ASSERT_EQ(video.bda8(0x49), c.mode) << label;
        video.call(uint16_t(0x0C00 | c.colour), 0, c.x, c.y);
        EXPECT_EQ(video.machine.memory().read8(c.segment, c.offset), c.expected_byte) << label;
        EXPECT_EQ(video.call(0x0D00, 0, c.x, c.y).al(), c.colour) << label;
        // Flipping bit 0 of x gives a pixel in the same byte, or in the next or previous byte in
        // mode 13h, so a write that covers too many bits shows up here.
        EXPECT_EQ(video.call(0x0D00, 0, uint16_t(c.x ^ 1), c.y).al(), 0) << label;  // neighbour untouched
        // Bit 7 draws exclusive-or: the same colour again clears the pixel.
        if (c.mode != 0x13) {
            video.call(uint16_t(0x0C80 | c.colour), 0, c.x, c.y);
            EXPECT_EQ(video.call(0x0D00, 0, c.x, c.y).al(), 0) << label;
        }
    }
}

TEST(VideoBiosGraphics, PlanarPixelsSpreadTheColourOverThePlanes) {
    VideoMachine video(DisplayAdapter::Vga);
    video.call(0x0012);
    // x = 3 is the bit 80h >> 3 = 10h of the first byte. Bits 0 and 2 of the colour set it in
    // planes 0 and 2, and the clear bits leave planes 1 and 3 at 0.
    video.call(0x0C05, 0, 3, 0);  // colour 0101b
    // The cast relies on the machine having been built with a VGA.
    auto& vga = static_cast<EgaVgaAdapter&>(video.machine.video());
    EXPECT_EQ(vga.planes().plane_byte(0, 0), 0x10);
    EXPECT_EQ(vga.planes().plane_byte(1, 0), 0x00);
    EXPECT_EQ(vga.planes().plane_byte(2, 0), 0x10);
    EXPECT_EQ(vga.planes().plane_byte(3, 0), 0x00);
    // The BIOS leaves the graphics controller as a program expects: write mode 0, full mask.
    EXPECT_EQ(vga.graphics().write_mode(), 0);
    EXPECT_EQ(vga.graphics().bit_mask(), 0xFF);
}

TEST(VideoBiosGraphics, CharactersAreDrawnWithTheRomFontAndReadBack) {
    for (const uint8_t mode : {uint8_t(0x04), uint8_t(0x12), uint8_t(0x13)}) {
        VideoMachine video(DisplayAdapter::Vga);
        video.call(mode);
        video.call(0x0200, 0, 0, 0x0102);
        video.call(0x0941, 0x0003, 1);
        // Mode 12h has 16-line characters, the two 200-line modes have 8-line ones.
        const int height = mode == 0x12 ? 16 : 8;
        const auto font = bios_font(height);
        // Row 2 of 'A' at cell (1, 2): pixels at x 16-23, y = height + 2.
        uint8_t bits = 0;
        // Only pixels of exactly colour 3 count as lit, so a glyph drawn in another colour fails
        // as well as one with the wrong shape.
        for (int dot = 0; dot < 8; ++dot)
            if (video.call(0x0D00, 0, uint16_t(16 + dot), uint16_t(height + 2)).al() == 3) bits |= uint8_t(0x80 >> dot);
        // The font holds `height` bytes per character, top line first, so this is the third line
        // of 'A'.
        EXPECT_EQ(bits, font['A' * height + 2]) << int(mode);
        // Graphics memory holds pixels and no character codes, so AH=08h has to recognise the 'A'
        // by its shape.
        EXPECT_EQ(video.call(0x0800).al(), 'A') << int(mode);
    }
}

TEST(VideoBiosPalette, DacAndPaletteRegistersThroughFunction10h) {
    VideoMachine video(DisplayAdapter::Vga);
    auto& vga = static_cast<EgaVgaAdapter&>(video.machine.video());
    // DH is red, CH green and CL blue; AL=15h gives them back in the same registers.
    video.call(0x1010, 0x0021, 0x0A0B, 0x0C00);  // DAC 21h = red 0Ch, green 0Ah, blue 0Bh
    EXPECT_EQ(vga.dac().entry(0x21), (DacColour{0x0C, 0x0A, 0x0B}));
    Registers regs = video.call(0x1015, 0x0021);
    EXPECT_EQ(regs.dh(), 0x0C);
    EXPECT_EQ(regs.ch(), 0x0A);
    EXPECT_EQ(regs.cl(), 0x0B);
    video.call(0x1000, 0x2A03);  // palette register 3 = 2Ah
    EXPECT_EQ(vga.attributes().reg(3), 0x2A);
    // Loading a palette register takes the palette away from the display until bit 5 of the
    // attribute index is set again. Without that last step the screen would stay blank.
    EXPECT_TRUE(vga.attributes().display_enabled());
    // BL names the register and the answer comes back in BH.
    EXPECT_EQ(video.call(0x1007, 0x0003).bh(), 0x2A);
    video.call(0x1003, 0x0000);  // blink off: bright backgrounds
    EXPECT_FALSE(vga.attributes().blink());
    // Text modes start with the standard EGA palette, mode 13h with the default colour table.
    EXPECT_EQ(vga.attributes().reg(6), 0x14);
    video.call(0x0013);
    // A component has six bits, so 3Fh is full intensity: entry 20h is pure blue and 1Fh is white.
    EXPECT_EQ(vga.dac().entry(0x20), (DacColour{0x00, 0x00, 0x3F}));
    EXPECT_EQ(vga.dac().entry(0x1F), (DacColour{0x3F, 0x3F, 0x3F}));
}

TEST(VideoBiosPalette, CgaPaletteAndBackgroundGoToTheColourSelectRegister) {
    VideoMachine video(DisplayAdapter::Cga, Monitor::Colour);
    video.call(0x0004);
    // BH chooses the part of the register: 1 sets the palette in bit 5, 0 the background in bits
    // 4-0. The second call must keep what the first one set, so 20h | 14h = 34h.
    video.call(0x0B00, 0x0001);  // palette 1
    video.call(0x0B00, 0x0014);  // background colour 4, bright
    EXPECT_EQ(video.bda8(0x66), 0x34);
}

TEST(VideoBiosInformation, DisplayCombinationFunctionalityAndEgaAnswersPerAdapter) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        bool answers_1a;
        uint16_t combination;
        bool answers_ega;
        uint8_t memory_code;
        uint8_t switches;
    };
    // The memory code counts steps of 64 KB, less one, so the EGA's 128 KB give 1. The VGA rows
    // expect 3, which is 256 KB, although their machines are built with 128 too. The MCGA answers
    // AH=1Ah like a VGA but not the EGA call.
    const Case cases[] = {
        {DisplayAdapter::Mda, Monitor::Mono, false, 0, false, 0, 0},
        {DisplayAdapter::Cga, Monitor::Colour, false, 0, false, 0, 0},
        {DisplayAdapter::Ega, Monitor::Enhanced, false, 0, true, 1, 0x09},
        {DisplayAdapter::Ega, Monitor::Mono, false, 0, true, 1, 0x0B},
        {DisplayAdapter::Vga, Monitor::AnalogColour, true, 0x0008, true, 3, 0x08},
        {DisplayAdapter::Vga, Monitor::AnalogMono, true, 0x0007, true, 3, 0x0B},
        {DisplayAdapter::Mcga, Monitor::AnalogColour, true, 0x000C, false, 0, 0},
    };
    for (const Case& c : cases) {
        VideoMachine video(c.adapter, c.monitor, 128);
        const std::string label = std::to_string(int(c.adapter));
        // BX goes in as FFFFh, so a correct combination cannot be a leftover. AL = 1Ah on return
        // tells a program that the function exists.
        Registers regs = video.call(0x1A00, 0xFFFF);
        EXPECT_EQ(regs.al() == 0x1A, c.answers_1a) << label;
        if (c.answers_1a) {
            EXPECT_EQ(regs.bx(), c.combination) << label;
        }

        // BL = 10h selects the function and is also the test for it: a BIOS without it leaves BL
        // alone, one with it puts the memory code there.
        regs = video.call(0x1200, 0xFF10, 0xFFFF);
        EXPECT_EQ(regs.bl() != 0x10, c.answers_ega) << label;
        if (c.answers_ega) {
            EXPECT_EQ(regs.bl(), c.memory_code) << label;
            EXPECT_EQ(regs.cl(), c.switches) << label;
            EXPECT_EQ(regs.bh(), c.monitor == Monitor::Mono || c.monitor == Monitor::AnalogMono ? 1 : 0) << label;
        }

        // AH=1Bh writes its table to ES:DI. The arguments of call() here cover AX to DX only, so
        // the pointer goes straight into the processor's registers first.
        video.machine.cpu().regs().es() = 0x3000;
        video.machine.cpu().regs().di() = 0x0100;
        regs = video.call(0x1B00, 0x0000);
        EXPECT_EQ(regs.al() == 0x1B, c.answers_1a) << label;
    }
}

TEST(VideoBiosInformation, TheFunctionalityStateDescribesTheModeAndPointsAtTheStaticTable) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    video.call(0x0012);
    // A cursor away from the origin makes the position in the table distinguishable from a field
    // left at zero.
    video.call(0x0200, 0, 0, 0x0304);
    video.machine.cpu().regs().es() = 0x3000;
    video.machine.cpu().regs().di() = 0x0100;
    ASSERT_EQ(video.call(0x1B00, 0x0000).al(), 0x1B);
    // The table starts at 3000:0100, so 104h is its byte 4, the mode; the columns follow, and page
    // 0's cursor is at 10Bh.
    EXPECT_EQ(memory.read8(0x3000, 0x104), 0x12);
    EXPECT_EQ(memory.read16(0x3000, 0x105), 80);
    EXPECT_EQ(memory.read16(0x3000, 0x10B), 0x0304);
    // This is the number of rows itself, 480 / 16 = 30, where byte 84h of the data area holds one
    // less.
    EXPECT_EQ(memory.read8(0x3000, 0x122), 30);
    EXPECT_EQ(memory.read16(0x3000, 0x123), 16);
    EXPECT_EQ(memory.read8(0x3000, 0x125), 0x08);
    EXPECT_EQ(memory.read16(0x3000, 0x127), 16);
    EXPECT_EQ(memory.read8(0x3000, 0x12A), 3);  // 480 lines
    // The table begins with a far pointer to the static table, whose first three bytes are a bit
    // map of the modes with mode 0 in bit 0. Byte 1 = E0h therefore has bits 5-7 for 0Dh to 0Fh.
    const FarAddress table = memory.read_far(0x3000, 0x100);
    // Modes 0-7, 0Dh-0Fh, 10h-13h.
    EXPECT_EQ(memory.read8(table.segment, table.offset), 0xFF);
    EXPECT_EQ(memory.read8(table.segment, uint16_t(table.offset + 1)), 0xE0);
    EXPECT_EQ(memory.read8(table.segment, uint16_t(table.offset + 2)), 0x0F);

    VideoMachine mcga(DisplayAdapter::Mcga);
    mcga.machine.cpu().regs().es() = 0x3000;
    mcga.machine.cpu().regs().di() = 0x0100;
    mcga.call(0x1B00, 0x0000);
    const FarAddress mcga_table = mcga.machine.memory().read_far(0x3000, 0x100);
    // 0Ah has bits 1 and 3 set, so modes 10h and 12h, which the VGA offers, are missing here.
    EXPECT_EQ(mcga.machine.memory().read8(mcga_table.segment, uint16_t(mcga_table.offset + 2)), 0x0A);  // 11h, 13h
}

TEST(VideoBiosInformation, OnlyAHerculesCardAnswersTheGraphicsDriverCall) {
    VideoMachine herc(DisplayAdapter::Hercules, Monitor::Mono);
    // DX goes in as FFFFh. The MDA starts in the same mode as the Hercules, so a program tells
    // them apart by whether DX has changed.
    EXPECT_EQ(herc.call(0xEF00, 0, 0, 0xFFFF).dx(), 0x0100);
    VideoMachine mda(DisplayAdapter::Mda, Monitor::Mono);
    EXPECT_EQ(mda.call(0xEF00, 0, 0, 0xFFFF).dx(), 0xFFFF);
}

TEST(VideoBiosInformation, FontInformationPointsAtTheRomSetsSoPeekSeesTheGlyphs) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    struct Case {
        uint8_t which;
        int height;
    };
    for (const Case& c : {Case{2, 14}, Case{3, 8}, Case{6, 16}}) {
        Registers regs = video.call(0x1130, uint16_t(c.which << 8));
        // CX and DL describe the mode on the screen, not the font asked for: they stay 16 and 24
        // even when the pointer leads to the 8-line or 14-line set.
        EXPECT_EQ(regs.cx(), 16);  // the current mode's character height
        EXPECT_EQ(regs.dl(), 24);
        const auto font = bios_font(c.height);
        // The glyph is read through ES:BP as a program would do it and compared byte by byte with
        // the font, so a wrong pointer or a wrong stride fails.
        for (int line = 0; line < c.height; ++line)
            EXPECT_EQ(memory.read8(regs.es(), uint16_t(regs.bp() + 'A' * c.height + line)), font['A' * c.height + line])
                << int(c.which) << " line " << line;
    }
    // The 9-dot alternate tables are empty: their end marker comes first.
    for (const uint8_t which : {uint8_t(5), uint8_t(7)}) {
        Registers regs = video.call(0x1130, uint16_t(which << 8));
        EXPECT_EQ(memory.read8(regs.es(), regs.bp()), 0x00) << int(which);
    }
    // Vector 1Fh, at 0:007Ch, points to data and not to a handler: the 8-line glyphs of characters
    // 80h to FFh. Glyph 41h in that table is therefore character C1h.
    const FarAddress upper = memory.read_far(0, 0x1F * 4);
    EXPECT_EQ(memory.read8(upper.segment, uint16_t(upper.offset + 0x41 * 8 + 3)), bios_font(8)[0xC1 * 8 + 3]);
}

TEST(VideoBiosGraphics, The64KbEgaChainsPlanePairsInThe350LineModes) {
    // With 64 KB the four planes have 16 KB each, too little for 80 x 350 = 28000 bytes. Chaining
    // sends even and odd addresses to different planes of a pair, which halves what a plane must
    // hold but leaves two bits per pixel. That is why the colour is 05h, made of bits 0 and 2.
    VideoMachine video(DisplayAdapter::Ega, Monitor::Enhanced, 64);
    video.call(0x0010);
    ASSERT_EQ(video.bda8(0x49), 0x10);
    auto& ega = static_cast<EgaVgaAdapter&>(video.machine.video());
    EXPECT_TRUE(ega.graphics().chain_odd_even());
    // The last pixel of the screen lies beyond 16 KB of CPU address, yet fits the small planes.
    for (const uint16_t x : {uint16_t(0), uint16_t(8), uint16_t(639)}) {
        video.call(0x0C05, 0, x, 349);
        EXPECT_EQ(video.call(0x0D00, 0, x, 349).al(), 0x05) << x;
        EXPECT_EQ(video.call(0x0D00, 0, uint16_t(x ^ 1), 349).al(), 0x00) << x;
    }
    EXPECT_EQ(video.call(0x0D00, 0, 0, 0).al(), 0x00);  // no wrap onto the first line
}

TEST(VideoBiosModes, TheEgaAndVgaFieldsOfTheDataAreaDescribeTheCard) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint16_t ega_kb;
        uint8_t ega_control;  // 87h after the start-up mode set
        uint8_t switches;     // 88h
        uint8_t vga_control;  // 89h bit 0
    };
    // Bits 6-5 of 87h hold the memory in steps of 64 KB, less one: 256 KB give 3, which is 60h,
    // and 128 KB give 1, which is 20h. The monochrome monitor adds bit 1, making 22h. The CGA row
    // expects zeros, although it is given a memory size too.
    const Case cases[] = {
        {DisplayAdapter::Ega, Monitor::Enhanced, 64, 0x00, 0x09, 0},
        {DisplayAdapter::Ega, Monitor::Enhanced, 256, 0x60, 0x09, 0},
        {DisplayAdapter::Ega, Monitor::Mono, 128, 0x22, 0x0B, 0},
        {DisplayAdapter::Vga, Monitor::AnalogColour, 256, 0x60, 0x08, 1},
        {DisplayAdapter::Cga, Monitor::Colour, 256, 0x00, 0x00, 0},
    };
    for (const Case& c : cases) {
        VideoMachine video(c.adapter, c.monitor, c.ega_kb);
        EXPECT_EQ(video.bda8(0x87), c.ega_control) << int(c.adapter) << "/" << c.ega_kb;
        EXPECT_EQ(video.bda8(0x88), c.switches) << int(c.adapter) << "/" << c.ega_kb;
        EXPECT_EQ(video.bda8(0x89) & 1, c.vga_control) << int(c.adapter);
    }
    VideoMachine keep(DisplayAdapter::Vga);
    keep.machine.memory().write8(0xB800, 0, 'K');
    // Bit 7 is a request and not part of the mode number. It is remembered in bit 7 of 87h, and
    // AH=0Fh reports it together with the mode as 83h.
    keep.call(0x0083);  // mode 3, memory kept
    EXPECT_EQ(keep.bda8(0x87) & 0x80, 0x80);
    EXPECT_EQ(keep.call(0x0F00).al(), 0x83);
    EXPECT_EQ(keep.machine.memory().read8(0xB800, 0), 'K');
}

TEST(VideoBiosGraphics, HerculesPagesAreTheTwoHalvesOfItsMemory) {
    VideoMachine herc(DisplayAdapter::Hercules, Monitor::Mono);
    herc.call(0x0008);
    // BH = 1 draws in the second 32 KB, at B800h, while page 0 is still the one shown; the display
    // moves only with AH=05h further down.
    herc.call(0x0C01, 0x0100, 0, 0);  // page 1, pixel (0, 0)
    EXPECT_EQ(herc.machine.memory().read8(0xB800, 0), 0x80);
    EXPECT_EQ(herc.machine.memory().read8(0xB000, 0), 0x00);
    herc.call(0x0501);
    auto& adapter = static_cast<HerculesAdapter&>(herc.machine.video());
    EXPECT_EQ(adapter.display_page_offset(), 0x8000u);
    EXPECT_TRUE(adapter.graphics_mode());
    herc.call(0x0007);  // back to text: graphics and page 1 switched off again
    EXPECT_FALSE(adapter.graphics_mode());
    // The pixel byte there was 80h, so FFh means that the upper half no longer answers on the bus,
    // not that it was cleared.
    EXPECT_EQ(herc.machine.memory().read8(0xB800, 0), 0xFF);
}

TEST(VideoBiosGraphics, ScrollingMovesWholeCharacterRowsOfPixels) {
    for (const uint8_t mode : {uint8_t(0x04), uint8_t(0x12), uint8_t(0x13)}) {
        VideoMachine video(DisplayAdapter::Vga);
        video.call(mode);
        const uint16_t cell = mode == 0x12 ? 16 : 8;
        video.call(0x0C03, 0, 20, uint16_t(2 * cell + 1));  // in character row 2
        // DX = 1827h is row 24, column 39. In mode 12h that is only the left half of the screen,
        // but x = 20 is in column 2 and so inside the window.
        video.call(0x0601, 0x0000, 0x0000, 0x1827);         // up one row, columns 0-39
        EXPECT_EQ(video.call(0x0D00, 0, 20, uint16_t(cell + 1)).al(), 3) << int(mode);
        // The empty row 3 has moved into row 2; a scroll that copied without clearing or replacing
        // the source would leave the pixel here.
        EXPECT_EQ(video.call(0x0D00, 0, 20, uint16_t(2 * cell + 1)).al(), 0) << int(mode);
    }
}

// Each graphics layout scrolls by whole bytes of its character cells (the EGA's chained planes
// pixel by pixel): what the window holds moves, what lies beside it stays, and the rows it
// leaves take the fill colour.
TEST(VideoBiosGraphics, ScrollingMovesTheWindowOfEveryLayoutAndFillsWithTheColour) {
    struct Case {
        DisplayAdapter adapter;
        uint16_t ega_kb;
        uint8_t mode;
        uint8_t colour;
        uint8_t fill;
    };
    // The colours have to fit the pixels of the mode: 1 where a pixel has one bit, bits 0 and 2 on
    // the 64 KB EGA with its chained planes. In mode 13h 200 has bit 7 set, which is part of the
    // colour there.
    const Case cases[] = {
        {DisplayAdapter::Vga, 256, 0x04, 3, 2},     {DisplayAdapter::Vga, 256, 0x06, 1, 1},
        {DisplayAdapter::Vga, 256, 0x0D, 9, 6},     {DisplayAdapter::Vga, 256, 0x12, 12, 5},
        {DisplayAdapter::Vga, 256, 0x13, 200, 77},  {DisplayAdapter::Ega, 64, 0x10, 5, 1},
        {DisplayAdapter::Hercules, 64, 0x08, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        VideoMachine video(c.adapter, c.adapter == DisplayAdapter::Hercules ? Monitor::Mono : Monitor::AnalogColour,
                           c.ega_kb);
        video.call(c.mode);
        // The height is taken from the BIOS after the mode set, because the rows below are counted
        // in characters and the modes differ in it.
        const uint16_t h = video.machine.video_bios().character_height();
        const auto pixel = [&](uint16_t x, uint16_t y) { return video.call(0x0D00, 0, x, y).al(); };
        video.call(uint16_t(0x0C00 | c.colour), 0, 9, uint16_t(2 * h + 1));   // row 2, column 1
        video.call(uint16_t(0x0C00 | c.colour), 0, 41, uint16_t(2 * h + 1));  // row 2, column 5
        video.call(uint16_t(0x0C00 | c.colour), 0, 9, uint16_t(h + 2));       // row 1, column 1
        // The window spans x = 8 to 31 and y = h to 4h - 1. Rows 2 and 3 move up, the old row 1 is
        // lost and row 3 is filled. The pixel at x = 41 lies in a row that moves but outside the
        // window, so it must stay.
        video.call(0x0601, uint16_t(c.fill << 8), 0x0101, 0x0303);            // up one row, rows and columns 1-3
        EXPECT_EQ(pixel(9, uint16_t(h + 1)), c.colour) << "moved up a row";
        EXPECT_EQ(pixel(9, uint16_t(h + 2)), 0) << "overwritten by the row below";
        EXPECT_EQ(pixel(9, uint16_t(2 * h + 1)), 0) << "the empty row 3 moved up";
        EXPECT_EQ(pixel(41, uint16_t(2 * h + 1)), c.colour) << "beside the window";
        EXPECT_EQ(pixel(9, uint16_t(3 * h)), c.fill) << "the row left behind";
        // This is the bottom right corner of the window, 4 * 8 - 1 = 31. The checks after it look
        // one pixel beyond the left, right and lower edges, where a fill one byte or line too
        // large would show.
        EXPECT_EQ(pixel(31, uint16_t(4 * h - 1)), c.fill) << "the row left behind, its last pixel";
        EXPECT_EQ(pixel(7, uint16_t(3 * h)), 0) << "left of the window";
        EXPECT_EQ(pixel(32, uint16_t(3 * h)), 0) << "right of the window";
        EXPECT_EQ(pixel(9, uint16_t(4 * h)), 0) << "below the window";
    }
}

// Planar modes draw a glyph a line of bytes at a time: every pixel of the cell takes the colour
// or 0, and a colour with bit 7 XORs its bits into the lit pixels and leaves the others.
TEST(VideoBiosGraphics, PlanarCharactersReplaceOrXorTheWholeCell) {
    struct Step {
        uint8_t character;
        uint8_t colour;
        uint8_t lit;    // what a pixel of the glyph holds afterwards
        uint8_t unlit;  // what the others hold
    };
    // The steps build on one another, so their order matters: 0Eh ^ 3 = 0Dh, then 0Dh ^ 0Dh = 0.
    // The unlit pixels are 0 from the first step on, and the exclusive-or must leave them so.
    const Step steps[] = {
        {'A', 0x0E, 0x0E, 0x00},  // drawn
        {'A', 0x83, 0x0D, 0x00},  // XORed with 3
        {'A', 0x8D, 0x00, 0x00},  // XORed away
        {'A', 0x09, 0x09, 0x00},  // drawn again
        {' ', 0x05, 0x00, 0x00},  // a blank replaces it
    };
    for (const uint8_t mode : {uint8_t(0x0D), uint8_t(0x12)}) {
        SCOPED_TRACE(int(mode));
        VideoMachine video(DisplayAdapter::Vga);
        video.call(mode);
        const int height = mode == 0x12 ? 16 : 8;
        const auto font = bios_font(height);
        video.call(0x0C07, 0, 17, uint16_t(height + 1));  // a pixel already there is drawn over
        for (const auto& step : steps) {
            video.call(0x0200, 0, 0, 0x0102);  // row 1, column 2
            video.call(uint16_t(0x0900 | step.character), step.colour, 1);
            for (int line = 0; line < height; ++line) {
                for (int dot = 0; dot < 8; ++dot) {
                    // The shape of 'A' is used for the blank as well: its lit pixels are the ones
                    // that held a colour before, and they must now be 0.
                    const bool on = (font['A' * height + line] & (0x80 >> dot)) != 0;
                    EXPECT_EQ(video.call(0x0D00, 0, uint16_t(16 + dot), uint16_t(height + line)).al(),
                              on ? step.lit : step.unlit)
                        << "colour " << int(step.colour) << ", line " << line << ", dot " << dot;
                }
            }
        }
    }
}
