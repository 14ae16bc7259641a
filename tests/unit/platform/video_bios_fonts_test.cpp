// The character generator services (INT 10h AH=11h) and the scan-line choice (AH=12h
// BL=30h): text layouts of 25, 43 and 50 rows, fonts loaded into plane 2 as the display shows
// them, and the fonts of graphics-mode text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/bios/video_bios_rom.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/video/bios_fonts.h"
#include "video_test_machine.h"

using namespace basrun::platform;
using basrun::platform::testing::VideoMachine;

namespace {

constexpr uint32_t BLACK = rgb(0x00, 0x00, 0x00);
// Plain RAM in which the tests lay out glyphs, before handing its address to the font services in
// ES:BP.
constexpr FarAddress USER_FONT = {0x3000, 0x0000};

// One cell's dots in a frame as glyph rows: a bit for every pixel that is not black.
std::vector<uint8_t> frame_rows(const Frame& frame, int left, int top, int height) {
    // Only eight dots are read, so the ninth column of a VGA text cell is left out. The cell needs
    // a black background, and the cursor must be elsewhere, or its lines would count as glyph
    // dots.
    std::vector<uint8_t> rows(size_t(height), 0);
    for (int line = 0; line < height; ++line)
        for (int dot = 0; dot < 8; ++dot)
            if (frame.at(left + dot, top + line) != BLACK) rows[size_t(line)] |= uint8_t(0x80 >> dot);
    return rows;
}

std::vector<uint8_t> rom_rows(uint8_t character, int height) {
    // Glyphs lie end to end, one byte per line: at height 16, 'W' (87) takes bytes 1392 to 1407.
    const auto font = bios_font(height);
    return {font.begin() + character * height, font.begin() + (character + 1) * height};
}

// The pixel rows of a cell in a graphics mode, read back through the BIOS.
std::vector<uint8_t> pixel_rows(VideoMachine& video, int left, int top, int height) {
    // Asks service 0Dh for each pixel, so it works in whatever way the mode lays out its memory,
    // and unlike frame_rows it needs no rendered frame. Left and top are in pixels, not cells.
    std::vector<uint8_t> rows(size_t(height), 0);
    for (int line = 0; line < height; ++line)
        for (int dot = 0; dot < 8; ++dot)
            if (video.call(0x0D00, 0, uint16_t(left + dot), uint16_t(top + line)).al() != 0)
                rows[size_t(line)] |= uint8_t(0x80 >> dot);
    return rows;
}

// Service 09h leaves the cursor on the cell it wrote. Tests that render afterwards therefore move
// the cursor away first, while a read with service 08h can use it where it stands.
void put_character(VideoMachine& video, uint8_t row, uint8_t column, uint8_t character, uint8_t attribute) {
    video.call(0x0200, 0x0000, 0, uint16_t(row << 8 | column));
    video.call(uint16_t(0x0900 | character), attribute, 1);
}

// A distinct pattern per glyph row, so a misplaced row shows.
std::vector<uint8_t> pattern_glyph(int height, uint8_t seed) {
    std::vector<uint8_t> rows;
    for (int line = 0; line < height; ++line) rows.push_back(uint8_t(seed ^ (0x11 * line)));
    return rows;
}

}  // namespace

TEST(VideoBiosFonts, ScanLinesAndThe8x8SetGiveThe25_43And50RowLayouts) {
    struct Case {
        const char* name;
        DisplayAdapter adapter;
        Monitor monitor;
        // Empty means that the service is not called and the adapter's own default stands.
        std::optional<uint8_t> scan_lines;  // AH=12h BL=30h AL before the mode set
        bool small_font;                    // AX=1112h after it
        // With the small font the rows are the scan lines divided by 8, rounded down: 350 / 8
        // gives 43, and the frame shows 43 * 8 = 344 lines. On the EGA's 200-line colour monitor
        // the same font gives 25.
        uint8_t rows;
        uint8_t height;
        uint16_t frame_width, frame_height;
        // The 25-row layouts keep 4096 bytes a page. The taller ones take 160 bytes a row and 256
        // more: 43 rows make 7136 and 50 rows make 8256.
        uint16_t page_size;
    };
    const Case cases[] = {
        {"vga", DisplayAdapter::Vga, Monitor::AnalogColour, std::nullopt, false, 25, 16, 720, 400, 0x1000},
        {"vga 350", DisplayAdapter::Vga, Monitor::AnalogColour, 1, false, 25, 14, 720, 350, 0x1000},
        {"vga 43 rows", DisplayAdapter::Vga, Monitor::AnalogColour, 1, true, 43, 8, 720, 344, 43 * 160 + 256},
        {"vga 50 rows", DisplayAdapter::Vga, Monitor::AnalogColour, 2, true, 50, 8, 720, 400, 50 * 160 + 256},
        {"vga 200", DisplayAdapter::Vga, Monitor::AnalogColour, 0, false, 25, 8, 720, 200, 0x1000},
        {"ega 43 rows", DisplayAdapter::Ega, Monitor::Enhanced, std::nullopt, true, 43, 8, 640, 344, 43 * 160 + 256},
        {"ega colour", DisplayAdapter::Ega, Monitor::Colour, std::nullopt, true, 25, 8, 640, 200, 0x1000},
        {"mcga 50 rows", DisplayAdapter::Mcga, Monitor::AnalogColour, std::nullopt, true, 50, 8, 640, 400,
         50 * 160 + 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoMachine video(c.adapter, c.monitor);
        // This must come before the mode set, which is what puts the chosen line count into
        // effect; the 8x8 font comes after it, because it refits the rows to the lines then in
        // force.
        if (c.scan_lines) video.call(uint16_t(0x1200 | *c.scan_lines), 0x0030);
        video.call(0x0003);
        if (c.small_font) video.call(0x1112, 0x0000);
        // The data area holds the number of the last row, not the count: 24 for 25 rows.
        EXPECT_EQ(video.bda8(0x84), c.rows - 1);
        EXPECT_EQ(video.bda16(0x85), c.height);
        EXPECT_EQ(video.bda16(0x4C), c.page_size);
        // The EGA cannot read its CRT controller back: look at the register block itself.
        EXPECT_EQ(static_cast<EgaVgaAdapter&>(video.machine.video()).crtc().character_height(), c.height);
        // This is a reference to the registers, so its values are checked before another call can
        // change them.
        Registers& info = video.call(0x1130, 0x0000);
        EXPECT_EQ(info.cx(), c.height);
        EXPECT_EQ(info.dl(), c.rows - 1);

        // The last row is on the screen, in the font of the cell height.
        put_character(video, uint8_t(c.rows - 1), 0, 'W', 0x0F);
        // Moves the cursor to row 0, column 5, away from the cell about to be compared.
        video.call(0x0200, 0x0000, 0, 0x0005);
        const Frame frame = video.render();
        EXPECT_EQ(frame.width, c.frame_width);
        EXPECT_EQ(frame.height, c.frame_height);
        EXPECT_EQ(frame_rows(frame, 0, (c.rows - 1) * c.height, c.height), rom_rows('W', c.height));
        const std::string dump = video.dump();
        EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), c.rows);

        // A line feed on the last row scrolls instead of leaving the screen.
        video.call(0x0200, 0x0000, 0, uint16_t((c.rows - 1) << 8));
        video.call(0x0E0A);
        EXPECT_EQ(video.bda16(0x50) >> 8, c.rows - 1);
        // The 'W' has moved up one row. A row is 80 cells of two bytes, so with 25 rows it is now
        // at 23 * 160 = 3680.
        EXPECT_EQ(video.machine.memory().read8(0xB800, uint16_t((c.rows - 2) * 160)), 'W');
    }
}

TEST(VideoBiosFonts, OnlyTheVgaAnswersTheScanLineChoiceAndItWaitsForTheNextModeSet) {
    struct Case {
        uint8_t choice;
        uint8_t control_bits;  // 89h bits 7 and 4 afterwards
    };
    for (const Case& c : {Case{0, 0x80}, Case{1, 0x00}, Case{2, 0x10}}) {
        VideoMachine video(DisplayAdapter::Vga);
        // 12h in AL is the sign that the service was carried out. A refused call leaves AL as it
        // came in, which is what the later checks for 03h and 01h rely on.
        EXPECT_EQ(video.call(uint16_t(0x1200 | c.choice), 0x0030).al(), 0x12) << int(c.choice);
        // Only bits 7 and 4 are compared; they hold the choice for the next mode set: 80h for 200
        // lines, 00h for 350 and 10h for 400.
        EXPECT_EQ(video.bda8(0x89) & 0x90, c.control_bits) << int(c.choice);
        EXPECT_EQ(video.render().height, 400) << int(c.choice);  // the mode on the screen stays
    }
    VideoMachine vga(DisplayAdapter::Vga);
    const uint8_t control = vga.bda8(0x89);
    EXPECT_EQ(vga.call(0x1203, 0x0030).al(), 0x03);  // no such choice
    EXPECT_EQ(vga.bda8(0x89), control);
    for (const auto adapter : {DisplayAdapter::Ega, DisplayAdapter::Cga, DisplayAdapter::Mcga}) {
        VideoMachine other(adapter, adapter == DisplayAdapter::Cga ? Monitor::Colour : Monitor::AnalogColour);
        EXPECT_EQ(other.call(0x1201, 0x0030).al(), 0x01) << int(adapter);
    }
}

TEST(VideoBiosFonts, AUserFontReachesPlaneTwoAndTheScreenShowsIt) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    const std::vector<uint8_t> glyph = pattern_glyph(16, 0xC3);
    memory.write_bytes(USER_FONT.segment, USER_FONT.offset, glyph);
    // BX 1000h is 16 bytes a glyph in BH and block 0 in BL; CX is the number of glyphs and DX the
    // first character.
    video.call_with_buffer(USER_FONT, 0x1100, 0x1000, 1, 'A');  // one 16-line glyph for 'A', block 0
    auto& vga = static_cast<EgaVgaAdapter&>(video.machine.video());
    EXPECT_EQ(vga.planes().plane_byte(2, 'A' * 32 + 3), glyph[3]);
    // The BIOS gave the CPU its text-mode view back.
    EXPECT_EQ(vga.sequencer().map_mask(), 0x03);
    // Loading a font needs the CPU's view turned to plane 2. If it stayed there, the characters
    // written below would go into the font instead of the text.
    EXPECT_EQ(vga.graphics().memory_map(), 3);
    EXPECT_EQ(video.bda8(0x84), 24);  // the 0xh forms leave the rows alone

    put_character(video, 0, 0, 'A', 0x07);
    put_character(video, 0, 1, 'B', 0x07);
    video.call(0x0200, 0x0000, 0, 0x1800);
    const Frame frame = video.render();
    EXPECT_EQ(frame_rows(frame, 0, 0, 16), glyph);
    // 'B' was not in the load and must still be the ROM's. Its cell starts at dot 9 because VGA
    // text cells are nine dots wide.
    EXPECT_EQ(frame_rows(frame, 9, 0, 16), rom_rows('B', 16));
}

TEST(VideoBiosFonts, AFontOfAnyHeightFitsTheRowsToTheScreen) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    std::vector<uint8_t> font;
    for (int character = 0; character < 256; ++character) {
        // Seeding each glyph with its own code makes a glyph loaded under the wrong character show
        // up as well as a misplaced line.
        const std::vector<uint8_t> glyph = pattern_glyph(10, uint8_t(character));
        font.insert(font.end(), glyph.begin(), glyph.end());
    }
    memory.write_bytes(USER_FONT.segment, USER_FONT.offset, font);
    // Form 1110h, unlike 1100h, also refits the screen to the glyph height: 400 / 10 is 40 rows,
    // so the last row is 39.
    video.call_with_buffer(USER_FONT, 0x1110, 0x0A00, 256, 0);
    EXPECT_EQ(video.bda8(0x84), 39);  // 400 lines of 10
    EXPECT_EQ(video.bda16(0x85), 10);
    // The low five bits of this register hold the character height less one.
    EXPECT_EQ(video.crtc(0x09) & 0x1F, 9);
    put_character(video, 39, 2, 'Z', 0x07);
    video.call(0x0200, 0x0000, 0, 0x0000);
    const Frame frame = video.render();
    EXPECT_EQ(frame.height, 400);
    EXPECT_EQ(frame_rows(frame, 2 * 9, 39 * 10, 10), pattern_glyph(10, 'Z'));
}

TEST(VideoBiosFonts, TheBlockSpecifierLetsAttributeBit3PickTheFont) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint8_t block;
        // Bits 3-2 choose map A and bits 1-0 map B, with bits 5 and 4 as their third bits. So 04h
        // is block 1 for A, 10h is block 4 for B, and 08h is block 2 for A. The map not named
        // stays on block 0, the ROM font.
        uint8_t specifier;
        uint8_t attribute_of_block;  // shows the loaded block; the other attribute the ROM font
        uint8_t attribute_of_rom;
    };
    const Case cases[] = {
        {DisplayAdapter::Vga, Monitor::AnalogColour, 1, 0x04, 0x0F, 0x07},  // map A (bit 3 set) = block 1
        {DisplayAdapter::Vga, Monitor::AnalogColour, 4, 0x10, 0x07, 0x0F},  // map B (bit 3 clear) = block 4
        {DisplayAdapter::Ega, Monitor::Enhanced, 2, 0x08, 0x0F, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.adapter)) + " block " + std::to_string(c.block));
        VideoMachine video(c.adapter, c.monitor);
        const int height = c.adapter == DisplayAdapter::Vga ? 16 : 14;
        const int width = c.adapter == DisplayAdapter::Vga ? 9 : 8;
        const std::vector<uint8_t> glyph = pattern_glyph(height, 0x5A);
        video.machine.memory().write_bytes(USER_FONT.segment, USER_FONT.offset, glyph);
        // Only 'K' is loaded, and only into the chosen block; for the EGA case BX is 0E02h, 14
        // lines into block 2.
        video.call_with_buffer(USER_FONT, 0x1100, uint16_t(height << 8 | c.block), 1, 'K');
        video.call(0x1103, c.specifier);
        EXPECT_EQ(static_cast<EgaVgaAdapter&>(video.machine.video()).sequencer().reg(0x03), c.specifier);
        // Both cells hold the same character and their attributes differ only in bit 3, so a
        // difference between the glyphs can only come from the font selection.
        put_character(video, 0, 0, 'K', c.attribute_of_block);
        put_character(video, 0, 1, 'K', c.attribute_of_rom);
        video.call(0x0200, 0x0000, 0, 0x1800);
        const Frame frame = video.render();
        EXPECT_EQ(frame_rows(frame, 0, 0, height), glyph);
        EXPECT_EQ(frame_rows(frame, width, 0, height), rom_rows('K', height));
    }
}

TEST(VideoBiosFonts, ATextModeSetLoadsTheFontAgainAfterAGraphicsModeClearedThePlanes) {
    VideoMachine video(DisplayAdapter::Vga);
    // Mode 12h uses all four planes for pixels, and clearing them wipes the font in plane 2. If
    // the next text mode did not load it again, 'B' would come out blank.
    video.call(0x0012);
    video.call(0x0003);
    put_character(video, 2, 0, 'B', 0x07);
    video.call(0x0200, 0x0000, 0, 0x1800);
    EXPECT_EQ(frame_rows(video.render(), 0, 32, 16), rom_rows('B', 16));
}

TEST(VideoBiosFonts, GraphicsFontsSetTheRowsTheCharacterHeightAndTheGlyphs) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    video.call(0x0010);                 // 640 x 350
    video.call(0x1123, 0x0000, 0, 43);  // ROM 8x8, 43 rows given in DL
    // BH 01h asks for the address of the font that graphics text uses now, returned in ES:BP.
    Registers& info = video.call(0x1130, 0x0100);
    EXPECT_EQ(info.cx(), 8);
    EXPECT_EQ(info.dl(), 42);
    EXPECT_EQ((FarAddress{info.es(), info.bp()}), VideoRom::font(8));
    // 2A03h is row 42, column 3, so the glyph is read back from x = 3 * 8 = 24.
    video.call(0x0200, 0x0000, 0, 0x2A03);
    video.call(0x0948, 0x000F, 1);  // 'H' on the last of the 43 rows
    EXPECT_EQ(pixel_rows(video, 24, 42 * 8, 8), rom_rows('H', 8));

    // With BL 1 the service takes 14 rows and ignores DL; the row number reported is one less.
    video.call(0x1122, 0x0001);  // ROM 8x14, BL 1: 14 rows
    EXPECT_EQ(video.call(0x1130, 0x0000).dl(), 13);
    EXPECT_EQ(video.bda16(0x85), 14);

    const std::vector<uint8_t> glyph = pattern_glyph(12, 0x3C);
    // Only 'H' is written, at its place in a table that starts with character 0: 72 * 12 = 864
    // bytes in.
    memory.write_bytes(USER_FONT.segment, uint16_t(USER_FONT.offset + 'H' * 12), glyph);
    // CX gives the bytes per character here, and BL 2 stands for 25 rows.
    video.call_with_buffer(USER_FONT, 0x1121, 0x0002, 12);  // a 12-line user font, 25 rows
    EXPECT_EQ(video.call(0x1130, 0x0000).dl(), 24);
    video.call(0x0200, 0x0000, 0, 0x0101);
    video.call(0x0948, 0x000F, 1);
    EXPECT_EQ(pixel_rows(video, 8, 12, 12), glyph);
    // Graphics memory holds no character codes, so the service has to recognise the pixels by
    // comparing them with the current font. This shows that it uses the 12-line user font too.
    EXPECT_EQ(video.call(0x0800).al(), 'H');
}

TEST(VideoBiosFonts, TheCgaModesTakeCharacters80hAndUpFromTheInterrupt1FhTable) {
    for (const auto adapter : {DisplayAdapter::Cga, DisplayAdapter::Vga}) {
        SCOPED_TRACE(int(adapter));
        VideoMachine video(adapter, adapter == DisplayAdapter::Cga ? Monitor::Colour : Monitor::AnalogColour);
        Memory& memory = video.machine.memory();
        video.call(0x0004);
        const std::vector<uint8_t> full = std::vector<uint8_t>(8, 0xFF);
        const std::vector<uint8_t> lower = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        // The table starts at character 80h, not 0, so 80h is at offset 0 and 81h eight bytes on.
        memory.write_bytes(USER_FONT.segment, USER_FONT.offset, lower);               // 80h
        memory.write_bytes(USER_FONT.segment, uint16_t(USER_FONT.offset + 8), full);  // 81h
        video.call_with_buffer(USER_FONT, 0x1120);
        // An interrupt vector takes four bytes, so the one for 1Fh is at 0000:007Ch.
        EXPECT_EQ(memory.read_far(0, 0x1F * 4), USER_FONT);
        put_character(video, 0, 0, 0x80, 0x03);
        put_character(video, 0, 1, 0x81, 0x03);
        put_character(video, 0, 2, 'A', 0x03);
        EXPECT_EQ(pixel_rows(video, 0, 0, 8), lower);
        EXPECT_EQ(pixel_rows(video, 8, 0, 8), full);
        // 'A' is below 80h and must still come from the ROM font, whatever the vector points to.
        EXPECT_EQ(pixel_rows(video, 16, 0, 8), rom_rows('A', 8));
        video.call(0x0200, 0x0000, 0, 0x0000);
        // Reading back goes through the same table: the half-filled cell is recognised as 80h only
        // by comparing it with the user's glyphs.
        EXPECT_EQ(video.call(0x0800).al(), 0x80);
    }
}
