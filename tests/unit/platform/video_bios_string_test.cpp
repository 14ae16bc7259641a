// INT 10h AH=13h, write string: its four forms, the control characters, other pages and the
// graphics modes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/video/bios_fonts.h"
#include "video_test_machine.h"

using namespace basrun::platform;
using basrun::platform::testing::row_text;
using basrun::platform::testing::VideoMachine;

namespace {

constexpr FarAddress STRING = {0x3000, 0x0100};
constexpr uint16_t TEXT = 0xB800;

// Writes `bytes` at STRING and calls AH=13h with them; `count` is in characters.
Registers& write_string(VideoMachine& video, uint8_t function, uint8_t page, uint8_t attribute, uint8_t row,
                        uint8_t column, const std::vector<uint8_t>& bytes, uint16_t count) {
    // The bytes must be in place before the call, since the BIOS reads them through the pointer.
    // With bit 1 of the function set they are pairs of character and attribute, so `bytes` is
    // twice as long as `count`: 'H', 4Fh, 'i', 2Ah goes with a count of 2.
    video.machine.memory().write_bytes(STRING.segment, STRING.offset, bytes);
    // BH carries the page and BL the attribute, DH the row and DL the column: row 2, column 3
    // becomes 0203h.
    return video.call_with_buffer(STRING, uint16_t(0x1300 | function), uint16_t(page << 8 | attribute), count,
                                  uint16_t(row << 8 | column));
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Reads a cell of page 0 in an 80-column text mode. The low byte is the character and the high
// byte the attribute, so 1E48h is 'H' in 1Eh.
uint16_t cell(VideoMachine& video, int row, int column) {
    return video.machine.memory().read16(TEXT, uint16_t((row * 80 + column) * 2));
}

}  // namespace

TEST(VideoBiosString, TheFourFormsChooseTheAttributesAndWhetherTheCursorMoves) {
    struct Case {
        uint8_t function;
        uint16_t first_cell, second_cell;
        uint16_t cursor;  // row and column afterwards
    };
    const Case cases[] = {
        {0x00, 0x1E48, 0x1E69, 0x0A0A},
        {0x01, 0x1E48, 0x1E69, 0x0205},
        {0x02, 0x4F48, 0x2A69, 0x0A0A},
        {0x03, 0x4F48, 0x2A69, 0x0205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.function));
        VideoMachine video(DisplayAdapter::Vga);
        // The cursor is parked away from the string, so that a form which leaves it alone (0A0Ah)
        // can be told from one that moves it past the second character (0205h).
        video.call(0x0200, 0x0000, 0, 0x0A0A);
        const bool pairs = (c.function & 2) != 0;
        const std::vector<uint8_t> bytes = pairs ? std::vector<uint8_t>{'H', 0x4F, 'i', 0x2A} : bytes_of("Hi");
        // 1Eh goes in with all four forms, but the pair forms must ignore it: their cells take 4Fh
        // and 2Ah from the string.
        write_string(video, c.function, 0, 0x1E, 2, 3, bytes, 2);
        EXPECT_EQ(cell(video, 2, 3), c.first_cell);
        EXPECT_EQ(cell(video, 2, 4), c.second_cell);
        EXPECT_EQ(cell(video, 2, 5), 0x0720);
        EXPECT_EQ(video.bda16(0x50), c.cursor);
        // The hardware cursor follows the data area.
        const uint16_t location = uint16_t(video.crtc(0x0E) << 8 | video.crtc(0x0F));
        // The controller counts cells, not bytes: 0205h gives 2 * 80 + 5 = 165 and 0A0Ah gives
        // 810.
        EXPECT_EQ(location, (c.cursor >> 8) * 80 + (c.cursor & 0xFF));
    }
}

TEST(VideoBiosString, ControlCharactersActAsInTeletypeAndTheLastLineScrolls) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    // Two letters fill the bottom row and wrap (a scroll), CR LF scrolls again, then X is
    // overwritten by Y after a backspace and the bell moves nothing.
    write_string(video, 0x01, 0, 0x1F, 24, 78, bytes_of("AB\r\nX\bY\a"), 8);
    // Both scrolls count here: "AB" was written on row 24, went to 23 when B wrapped and to 22
    // with the line feed.
    EXPECT_EQ(row_text(memory, TEXT, 22, 80).substr(78), "AB");
    EXPECT_EQ(cell(video, 22, 78), 0x1F41);
    EXPECT_EQ(row_text(memory, TEXT, 23, 80), std::string(80, ' '));
    EXPECT_EQ(row_text(memory, TEXT, 24, 80).substr(0, 2), "Y ");
    EXPECT_EQ(cell(video, 24, 0), 0x1F59);
    EXPECT_EQ(video.bda16(0x50), 0x1801);
}

TEST(VideoBiosString, AStringForAnotherPageStaysThereWithItsOwnCursor) {
    VideoMachine video(DisplayAdapter::Vga);
    Memory& memory = video.machine.memory();
    video.call(0x0200, 0x0000, 0, 0x0304);
    write_string(video, 0x01, 1, 0x70, 5, 6, bytes_of("pg"), 2);
    // A page of 80x25 text takes 1000h bytes, so page 1 starts there. The character 'p' is 70h
    // like the attribute, which makes both halves of the word alike.
    EXPECT_EQ(memory.read16(TEXT, uint16_t(0x1000 + (5 * 80 + 6) * 2)), 0x7070);
    EXPECT_EQ(memory.read16(TEXT, uint16_t(0x1000 + (5 * 80 + 7) * 2)), 0x7067);
    EXPECT_EQ(cell(video, 5, 6), 0x0720);
    EXPECT_EQ(video.bda16(0x52), 0x0508);  // page 1's cursor moved
    EXPECT_EQ(video.bda16(0x50), 0x0304);  // the shown page's did not
    EXPECT_EQ(video.bda8(0x62), 0);
}

TEST(VideoBiosString, InGraphicsModesTheAttributesAreColours) {
    struct Case {
        uint8_t mode;
        int height;
    };
    for (const Case& c : {Case{0x04, 8}, Case{0x12, 16}}) {
        SCOPED_TRACE(int(c.mode));
        VideoMachine video(DisplayAdapter::Vga);
        video.call(c.mode);
        // The pairs draw 'A' in colour 1 and 'B' in colour 2, whatever BL holds; both colours fit
        // the two bits of a mode 04h pixel.
        write_string(video, 0x03, 0, 0x00, 3, 4, {'A', 0x01, 'B', 0x02}, 2);
        const auto font = bios_font(c.height);
        for (int index = 0; index < 2; ++index) {
            const uint8_t character = uint8_t('A' + index);
            const uint8_t colour = uint8_t(index + 1);
            for (int line = 0; line < c.height; ++line) {
                // The glyph line is rebuilt from the screen, leftmost pixel in bit 7, so that it
                // compares directly with the font byte.
                uint8_t bits = 0;
                for (int dot = 0; dot < 8; ++dot) {
                    const uint8_t pixel =
                        video.call(0x0D00, 0, uint16_t((4 + index) * 8 + dot), uint16_t(3 * c.height + line)).al();
                    EXPECT_TRUE(pixel == 0 || pixel == colour) << int(pixel);
                    if (pixel != 0) bits |= uint8_t(0x80 >> dot);
                }
                EXPECT_EQ(bits, font[character * c.height + line]) << "character " << index << " line " << line;
            }
        }
        EXPECT_EQ(video.bda16(0x50), 0x0306);
    }
}
