// The 640 x 400 two-colour hardware: where the machine has it, BIOS mode 40h's four-bank
// layout, its characters through the character-table descriptor, and its picture.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/bios/video_bios_rom.h"
#include "platform/video/bios_fonts.h"
#include "video_test_machine.h"

using namespace basrun::platform;
using basrun::platform::testing::VideoMachine;

namespace {

constexpr uint16_t ALT400_SEGMENT = 0xB800;
constexpr uint32_t WHITE = rgb(0xFF, 0xFF, 0xFF);
constexpr uint32_t BLACK = rgb(0x00, 0x00, 0x00);

DisplayConfig with_alt400(DisplayAdapter adapter, Monitor monitor, uint16_t ega_kb = 256) {
    return {adapter, monitor, ega_kb, Alt400::Present};
}

// The machines that have the hardware, one per adapter kind.
const std::array<DisplayConfig, 3> ALT400_MACHINES = {
    with_alt400(DisplayAdapter::Cga, Monitor::Colour),
    with_alt400(DisplayAdapter::Ega, Monitor::Enhanced, 128),
    with_alt400(DisplayAdapter::Vga, Monitor::AnalogColour),
};

std::string describe(const DisplayConfig& display) {
    return "adapter " + std::to_string(int(display.adapter)) + " monitor " + std::to_string(int(display.monitor)) +
           " " + std::to_string(display.ega_memory_kb) + " KB";
}

// The glyph rows of one character cell of mode 40h, read back pixel by pixel.
std::array<uint8_t, 16> cell_rows(VideoMachine& video, int row, int column) {
    std::array<uint8_t, 16> rows{};
    for (int line = 0; line < 16; ++line)
        for (int dot = 0; dot < 8; ++dot)
            if (video.call(0x0D00, 0, uint16_t(column * 8 + dot), uint16_t(row * 16 + line)).al() != 0)
                rows[size_t(line)] |= uint8_t(0x80 >> dot);
    return rows;
}

std::array<uint8_t, 16> rom_glyph(uint8_t character) {
    std::array<uint8_t, 16> rows{};
    for (int line = 0; line < 16; ++line) rows[size_t(line)] = bios_font(16)[character * 16 + line];
    return rows;
}

void put_character(VideoMachine& video, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
    video.call(0x0200, 0x0000, 0, uint16_t(row << 8 | column));
    video.call(uint16_t(0x0900 | character), attribute, 1);
}

}  // namespace

TEST(VideoAlt400, TheModeAndTheRomIdentificationExistExactlyWhereTheSettingAllowsThem) {
    struct Case {
        DisplayConfig display;
        bool available;
    };
    const Case cases[] = {
        {with_alt400(DisplayAdapter::Cga, Monitor::Colour), true},
        {with_alt400(DisplayAdapter::Ega, Monitor::Enhanced, 128), true},
        {with_alt400(DisplayAdapter::Ega, Monitor::Enhanced, 64), false},  // a 16 KB plane cannot hold the page
        {with_alt400(DisplayAdapter::Vga, Monitor::AnalogColour), true},
        {with_alt400(DisplayAdapter::Vga, Monitor::AnalogMono), false},
        {with_alt400(DisplayAdapter::Mda, Monitor::Mono), false},
        {with_alt400(DisplayAdapter::Mcga, Monitor::AnalogColour), false},
        {{DisplayAdapter::Cga, Monitor::Colour}, false},
        {{DisplayAdapter::Vga, Monitor::AnalogColour}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.display));
        VideoMachine video(c.display);
        const uint8_t before = video.bda8(0x49);
        video.call(0x0040);
        EXPECT_EQ(video.bda8(0x49), c.available ? 0x40 : before);
        Memory& memory = video.machine.memory();
        const bool signature = memory.read8(0xFC00, 0x50) == 0x4F && memory.read8(0xFC00, 0x51) == 0x4C &&
                               memory.read8(0xFC00, 0x52) == 0x49 && memory.read8(0xFC00, 0x53) == 0x56;
        EXPECT_EQ(signature, c.available);
        // The model word must not name a machine the hardware never came with.
        EXPECT_NE(memory.read16(0xF000, 0xFFFD), 0xFF46);
        EXPECT_NE(memory.read16(0xF000, 0xFFFD), 0xFE00);
        const bool card_rom = c.display.adapter == DisplayAdapter::Ega || c.display.adapter == DisplayAdapter::Vga;
        EXPECT_EQ(memory.read16(0xC000, 0x0000) == 0xAA55, card_rom);
        if (card_rom) {
            EXPECT_EQ(memory.read16(0xC000, 0x003C) == 0x4150, c.available);
        }
    }
}

TEST(VideoAlt400, PixelsLieInFourBanksOf80ByteRowsOver32Kb) {
    struct Case {
        uint16_t x, y;
        uint16_t offset;
        uint8_t mask;
    };
    const Case cases[] = {
        {0, 0, 0x0000, 0x80},     {9, 1, 0x2001, 0x40},  // row 1: bank 1
        {15, 2, 0x4001, 0x01},                           // row 2: bank 2
        {0, 3, 0x6000, 0x80},                            // row 3: bank 3
        {0, 4, 0x0050, 0x80},                            // row 4: bank 0 again, one row of 80 bytes on
        {639, 399, 0x7F3F, 0x01},
    };
    for (const DisplayConfig& display : ALT400_MACHINES) {
        SCOPED_TRACE(describe(display));
        VideoMachine video(display);
        Memory& memory = video.machine.memory();
        memory.write8(ALT400_SEGMENT, 0x7000, 0xAA);
        video.call(0x0040);
        ASSERT_EQ(video.bda8(0x49), 0x40);
        EXPECT_EQ(memory.read8(ALT400_SEGMENT, 0x7000), 0x00);  // the mode set clears all 32 KB
        for (const Case& c : cases) {
            SCOPED_TRACE("pixel " + std::to_string(c.x) + "," + std::to_string(c.y));
            video.call(0x0C01, 0, c.x, c.y);
            EXPECT_EQ(memory.read8(ALT400_SEGMENT, c.offset), c.mask);
            EXPECT_EQ(video.call(0x0D00, 0, c.x, c.y).al(), 1);
            EXPECT_EQ(video.call(0x0D00, 0, uint16_t(c.x ^ 1), c.y).al(), 0);
            video.call(0x0C81, 0, c.x, c.y);  // exclusive-or takes it away again
            EXPECT_EQ(memory.read8(ALT400_SEGMENT, c.offset), 0x00);
        }
        // The last row's bank 3 does not fold onto bank 1 as a 16 KB card's mirror would.
        video.call(0x0C01, 0, 639, 399);
        EXPECT_EQ(video.call(0x0D00, 0, 639, 397).al(), 0);
        EXPECT_EQ(video.call(0x0D00, 0, 639, 399).al(), 1);
    }
}

TEST(VideoAlt400, CharactersComeFromTheRomFontAndTheUpperHalfThroughTheDescriptor) {
    for (const DisplayConfig& display : ALT400_MACHINES) {
        SCOPED_TRACE(describe(display));
        VideoMachine video(display);
        Memory& memory = video.machine.memory();
        video.call(0x0040);
        // While the mode is set the data words at 0040:0084h name the ROM's descriptor.
        EXPECT_EQ(memory.read_far(0x40, 0x84), VideoRom::character_table());
        put_character(video, 1, 2, 'A', 0x01);
        EXPECT_EQ(cell_rows(video, 1, 2), rom_glyph('A'));
        put_character(video, 0, 0, 0xB1, 0x01);
        EXPECT_EQ(cell_rows(video, 0, 0), rom_glyph(0xB1));
        video.call(0x0200, 0x0000, 0, 0x0102);
        EXPECT_EQ(video.call(0x0800).al(), 'A');

        // A program's own descriptor with two glyphs: 80h the lower half, 81h the whole cell.
        const FarAddress descriptor{0x3000, 0x0000};
        memory.fill(descriptor.segment, descriptor.offset, 18, 0x00);
        memory.write8(descriptor.segment, descriptor.offset, 0x16);
        memory.write_far(descriptor.segment, uint16_t(descriptor.offset + 14), {0x3000, 0x0020});
        for (int line = 0; line < 16; ++line) {
            memory.write8(0x3000, uint16_t(0x0020 + line), line < 8 ? 0x00 : 0xFF);
            memory.write8(0x3000, uint16_t(0x0030 + line), 0xFF);
        }
        const uint32_t saved = memory.read32(0x40, 0x84);
        memory.write_far(0x40, 0x84, descriptor);
        std::array<uint8_t, 16> inverted = rom_glyph('A');
        for (uint8_t& row : inverted) row = uint8_t(~row);
        put_character(video, 1, 2, 0x81, 0x81);  // exclusive-or: the cursor block over the letter
        EXPECT_EQ(cell_rows(video, 1, 2), inverted);
        put_character(video, 1, 2, 0x81, 0x81);  // drawn twice it is gone
        EXPECT_EQ(cell_rows(video, 1, 2), rom_glyph('A'));
        put_character(video, 3, 0, 0x80, 0x01);
        std::array<uint8_t, 16> lower_half{};
        for (int line = 8; line < 16; ++line) lower_half[size_t(line)] = 0xFF;
        EXPECT_EQ(cell_rows(video, 3, 0), lower_half);
        memory.write32(0x40, 0x84, saved);
        put_character(video, 3, 0, 0x80, 0x01);
        EXPECT_EQ(cell_rows(video, 3, 0), rom_glyph(0x80));
    }
}

TEST(VideoAlt400, TextRowsAre16LinesAndALineFeedOnTheLastRowScrollsThem) {
    for (const DisplayConfig& display : ALT400_MACHINES) {
        SCOPED_TRACE(describe(display));
        VideoMachine video(display);
        video.call(0x0040);
        Registers& regs = video.call(0x1130, 0x0000);
        EXPECT_EQ(regs.cx(), 16);
        EXPECT_EQ(regs.dl(), 24);
        put_character(video, 24, 5, 'Q', 0x01);
        video.call(0x0E0A, 0x0001);  // the cursor is still on row 24
        EXPECT_EQ(cell_rows(video, 23, 5), rom_glyph('Q'));
        EXPECT_EQ(cell_rows(video, 24, 5), rom_glyph(' '));
        EXPECT_EQ(video.bda16(0x50), 0x1805);
    }
}

TEST(VideoAlt400, OnTheEgaFamilyTheDescriptorWordsGiveBackTheRowsHeightAndControl) {
    VideoMachine video(with_alt400(DisplayAdapter::Vga, Monitor::AnalogColour));
    const uint8_t control = video.bda8(0x87);
    video.call(0x00C0);  // mode 40h, memory kept
    EXPECT_EQ(video.call(0x0F00).al(), 0xC0);
    EXPECT_EQ(video.machine.memory().read_far(0x40, 0x84), VideoRom::character_table());
    video.call(0x0003);
    EXPECT_EQ(video.bda8(0x84), 24);
    EXPECT_EQ(video.bda16(0x85), 16);
    EXPECT_EQ(video.bda8(0x87), control);
    EXPECT_EQ(video.call(0x0F00).al(), 0x03);

    // A CGA has no control byte: the descriptor's segment there is no memory-kept flag.
    VideoMachine cga(with_alt400(DisplayAdapter::Cga, Monitor::Colour));
    cga.call(0x0040);
    EXPECT_EQ(cga.call(0x0F00).al(), 0x40);
}

TEST(VideoAlt400, EveryAdapterShowsTheSamePictureAt640x400) {
    uint64_t first_digest = 0;
    for (const DisplayConfig& display : ALT400_MACHINES) {
        SCOPED_TRACE(describe(display));
        VideoMachine video(display);
        video.call(0x0040);
        for (uint16_t step = 0; step < 4; ++step) video.call(0x0C01, 0, step, step);
        for (uint16_t x = 100; x < 200; ++x) video.call(0x0C01, 0, x, 201);
        video.call(0x0C01, 0, 639, 399);
        video.call(0x0200, 0x0000, 0, 0x050A);
        for (const char ch : std::string("SCREEN 4")) video.call(uint16_t(0x0E00 | uint8_t(ch)), 0x0001);
        const Frame frame = video.render();
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 400);
        for (int step = 0; step < 4; ++step) {
            EXPECT_EQ(frame.at(step, step), WHITE) << step;  // one pixel in each bank
            EXPECT_EQ(frame.at(step + 1, step), BLACK) << step;
        }
        EXPECT_EQ(frame.at(100, 201), WHITE);
        EXPECT_EQ(frame.at(199, 201), WHITE);
        EXPECT_EQ(frame.at(200, 201), BLACK);
        EXPECT_EQ(frame.at(150, 200), BLACK);
        EXPECT_EQ(frame.at(639, 399), WHITE);
        // The text's first letter in its cell at row 5, column 10.
        const auto font = bios_font(16);
        for (int line = 0; line < 16; ++line)
            for (int dot = 0; dot < 8; ++dot)
                EXPECT_EQ(frame.at(80 + dot, 80 + line), (font['S' * 16 + line] >> (7 - dot) & 1) != 0 ? WHITE : BLACK)
                    << "line " << line << " dot " << dot;
        if (first_digest == 0) first_digest = frame_digest(frame);
        EXPECT_EQ(frame_digest(frame), first_digest);
    }
    // Golden: a change to the layout, the font or the colours shows here first.
    EXPECT_EQ(first_digest, 0xc264dbb73ee7a529ull) << std::hex << first_digest;
}
