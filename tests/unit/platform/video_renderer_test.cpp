/*
 * Sets up whole machines with different display adapters, draws through the video BIOS, and checks
 * the rendered frames pixel by pixel, by digest or as a text dump. Text tests compare cells with
 * the font tables, while graphics tests plot a small cross and look for its colour. Rendering
 * takes the time as an argument, so blink phases can be chosen at will. Some tests then change
 * registers through the BIOS or the ports and render again, expecting the new picture from
 * unchanged video memory.
 */
#include "platform/video/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios/video_bios.h"
#include "platform/devices/video/video_adapter.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video/bios_fonts.h"

using namespace basrun::platform;

namespace {

// These are the colours the text attributes should yield: 1Eh is YELLOW on BLUE, 07h is GREY on
// BLACK.
constexpr uint32_t BLACK = rgb(0x00, 0x00, 0x00);
constexpr uint32_t BLUE = rgb(0x00, 0x00, 0xAA);
constexpr uint32_t YELLOW = rgb(0xFF, 0xFF, 0x55);
constexpr uint32_t GREY = rgb(0xAA, 0xAA, 0xAA);
constexpr uint32_t WHITE = rgb(0xFF, 0xFF, 0xFF);

struct Screen {
    explicit Screen(DisplayAdapter adapter, Monitor monitor = Monitor::AnalogColour, uint16_t ega_kb = 256)
        : machine(config(adapter, monitor, ega_kb)) {}
    // Static because it runs in the constructor's initialiser list, before machine exists.
    static MachineConfig config(DisplayAdapter adapter, Monitor monitor, uint16_t ega_kb) {
        MachineConfig result;
        result.display = {adapter, monitor, ega_kb};
        return result;
    }
    VideoBios& bios() { return machine.video_bios(); }
    // The default of 0 lies in the visible phase of both the cursor and blinking text.
    Frame render(Clocks now = 0) { return render_display(machine.video(), now); }
    // Writes at a place without moving the cursor from where it was.
    void print(uint8_t page, uint8_t row, uint8_t column, const std::string& text, uint8_t attribute) {
        // The BIOS writes at the page's cursor, so the cursor has to be moved for each character.
        // Saving it here and restoring it at the end lets a test place the cursor before or after
        // printing.
        const CursorState was = bios().cursor(page);
        for (size_t index = 0; index < text.size(); ++index) {
            bios().set_cursor_position(page, row, uint8_t(column + index));
            bios().write_character(page, uint8_t(text[index]), attribute, 1, WithAttribute::Yes);
        }
        bios().set_cursor_position(page, was.row, was.column);
    }

    Machine machine;
};

// The glyph's dots of one cell as foreground/background pixels, to check a frame against.
void expect_glyph(const Frame& frame, int left, int top, int height, uint8_t character, uint32_t foreground,
                  uint32_t background) {
    // Compares eight dots per line, so the ninth dot of a VGA text cell needs its own check. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    const auto font = bios_font(height);
    for (int line = 0; line < height; ++line)
        for (int dot = 0; dot < 8; ++dot) {
            // Bit 7 is the leftmost dot, hence the shift by 7 - dot.
            const bool on = (font[size_t(character) * height + size_t(line)] >> (7 - dot) & 1) != 0;
            ASSERT_EQ(frame.at(left + dot, top + line), on ? foreground : background)
                << "glyph " << int(character) << " line " << line << " dot " << dot;
        }
}

}  // namespace

TEST(VideoRenderer, VgaTextCellsShowGlyphsInTheirAttributeColours) {
    Screen screen(DisplayAdapter::Vga);
    screen.bios().set_cursor_position(0, 24, 79);  // the cursor out of the way
    screen.print(0, 2, 3, "Hi", 0x1E);
    const Frame frame = screen.render();
    // 80 columns of 9 dots and 25 rows of 16 lines. Row 2, column 3 thus starts at pixel 27, 32.
    ASSERT_EQ(frame.width, 720);
    ASSERT_EQ(frame.height, 400);
    expect_glyph(frame, 3 * 9, 2 * 16, 16, 'H', YELLOW, BLUE);
    expect_glyph(frame, 4 * 9, 2 * 16, 16, 'i', YELLOW, BLUE);
    EXPECT_EQ(frame.at(3 * 9 + 8, 2 * 16 + 5), BLUE);  // the 9th dot of a letter is background
    EXPECT_EQ(frame.at(0, 0), BLACK);
    // Rendering twice at the same clock must give the same picture, which a stored digest depends
    // on.
    EXPECT_EQ(frame_digest(frame), frame_digest(screen.render()));
}

TEST(VideoRenderer, TheKnownTextScreenHasItsDigestAndTextDump) {
    Screen screen(DisplayAdapter::Cga, Monitor::Colour);
    screen.print(0, 0, 0, "READY", 0x07);
    screen.print(0, 1, 0, "\xC9\xCD\xBB", 0x4F);
    // Puts the cursor below the two printed rows, away from the glyph checked next.
    screen.bios().set_cursor_position(0, 2, 0);
    const Frame frame = screen.render();
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 200);
    expect_glyph(frame, 0, 0, 8, 'R', GREY, BLACK);
    const std::string dump = text_dump(screen.machine.video());
    // Each dumped row is padded to 80 characters and ends in a newline, 81 bytes in all, so the
    // second row begins at index 81.
    EXPECT_EQ(dump.substr(0, 81), "READY" + std::string(75, ' ') + "\n");
    EXPECT_EQ(dump.substr(81, 3), "\xC9\xCD\xBB");
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
    // Golden: any change to fonts, colours or layout shows here first.
    EXPECT_EQ(frame_digest(frame), 0xa74cd04ddb5c7cbdull) << std::hex << frame_digest(frame);
}

TEST(VideoRenderer, BlinkingAttributesAndTheCursorFollowTheFrameCount) {
    Screen screen(DisplayAdapter::Vga);
    screen.print(0, 0, 0, "B", 0x8F);  // blinking bright white
    screen.bios().set_cursor_position(0, 0, 1);
    // One frame at 60 Hz, in timer clocks; the integer division drops any remainder.
    const Clocks frame_clocks = TIMER_INPUT_HZ / 60;
    const Frame on = screen.render(0);
    const Frame off = screen.render(24 * frame_clocks);  // attribute blink off, cursor off
    expect_glyph(on, 0, 0, 16, 'B', WHITE, BLACK);
    // In the off phase the foreground is drawn in the background colour, so the whole cell is
    // black.
    expect_glyph(off, 0, 0, 16, 'B', BLACK, BLACK);
    EXPECT_EQ(on.at(9 + 3, 14), GREY);  // the cursor's lines at the bottom of cell 1
    EXPECT_EQ(off.at(9 + 3, 14), BLACK);
    screen.bios().set_blink(false);  // bit 7 becomes a bright background
    // The clock is the same as for the off frame, so only the blink setting can account for the
    // difference. Attribute 8Fh now reads as colour 15 on background 8, the dark grey expected at
    // a corner dot.
    const Frame bright = screen.render(24 * frame_clocks);
    EXPECT_EQ(bright.at(0, 0), rgb(0x55, 0x55, 0x55));
}

TEST(VideoRenderer, TheDisplayedPageAndTheRowCountComeFromTheRegisters) {
    Screen screen(DisplayAdapter::Vga);
    // Page 1 is written while page 0 is on display, so nothing may show until the active page
    // changes.
    screen.print(1, 0, 0, "P", 0x0A);
    screen.bios().set_cursor_position(1, 5, 5);
    EXPECT_EQ(screen.render().at(1, 5), BLACK);  // page 0 shown
    screen.bios().set_active_page(1);
    expect_glyph(screen.render(), 0, 0, 16, 'P', rgb(0x55, 0xFF, 0x55), BLACK);
    EXPECT_EQ(text_dump(screen.machine.video()).substr(0, 1), "P");

    // 8-line characters over 400 lines: the 50-row screen.
    PortBus& ports = screen.machine.ports();
    // Register 09h of the CRT controller holds the character height less one, so 7 means 8 lines
    // and 400 / 8 = 50 rows. Writing it through the ports bypasses the BIOS, so the row count has
    // to follow from the register itself.
    ports.out8(0x3D4, 0x09);
    ports.out8(0x3D5, 0x07);
    const Frame fifty = screen.render();
    EXPECT_EQ(fifty.height, 400);
    const std::string dump = text_dump(screen.machine.video());
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 50);
}

TEST(VideoRenderer, GraphicsModesShowTheirPixelsInTheirPalettes) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint8_t mode;
        uint16_t width, height;
        uint8_t colour;
        uint32_t shown;
    };
    // The colour is the value given to write_pixel, and shown is what it should look like through
    // the mode's default palette.
    const Case cases[] = {
        {DisplayAdapter::Cga, Monitor::Colour, 0x04, 320, 200, 3, WHITE},
        {DisplayAdapter::Cga, Monitor::Colour, 0x06, 640, 200, 1, WHITE},
        {DisplayAdapter::Vga, Monitor::AnalogColour, 0x04, 320, 200, 1, rgb(0x55, 0xFF, 0xFF)},
        {DisplayAdapter::Hercules, Monitor::Mono, 0x08, 720, 348, 1, GREY},
        {DisplayAdapter::Ega, Monitor::Enhanced, 0x0D, 320, 200, 14, YELLOW},
        {DisplayAdapter::Ega, Monitor::Enhanced, 0x10, 640, 350, 6, rgb(0xAA, 0x55, 0x00)},
        {DisplayAdapter::Ega, Monitor::Mono, 0x0F, 640, 350, 1, GREY},
        {DisplayAdapter::Ega, Monitor::Enhanced, 0x10, 640, 350, 5, WHITE},  // set to 64 KB below
        {DisplayAdapter::Vga, Monitor::AnalogColour, 0x12, 640, 480, 9, rgb(0x55, 0x55, 0xFF)},
        {DisplayAdapter::Vga, Monitor::AnalogColour, 0x11, 640, 480, 1, WHITE},
        {DisplayAdapter::Vga, Monitor::AnalogColour, 0x13, 320, 200, 0x20, rgb(0x00, 0x00, 0xFF)},
    };
    for (const Case& c : cases) {
        // The table has no column for memory size; colour 5 in mode 10h singles out the row that
        // runs with 64 KB, and the rest get 256.
        Screen screen(c.adapter, c.monitor, c.colour == 5 && c.mode == 0x10 ? 64 : 256);
        const std::string label =
            std::to_string(int(c.adapter)) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.colour);
        ASSERT_TRUE(screen.bios().set_mode(c.mode)) << label;
        // A small cross near the bottom right, so bank and row arithmetic both show.
        const uint16_t x = uint16_t(c.width - 7), y = uint16_t(c.height - 5);
        // The arms reach two pixels from the centre and stay inside the frame: at 320x200 the
        // centre is 313, 195 and the far ends are 315 and 197. The centre is plotted twice with
        // the same colour and must still show it.
        for (int d = -2; d <= 2; ++d) {
            screen.bios().write_pixel(0, uint16_t(x + d), y, c.colour);
            screen.bios().write_pixel(0, x, uint16_t(y + d), c.colour);
        }
        const Frame frame = screen.render();
        ASSERT_EQ(frame.width, c.width) << label;
        ASSERT_EQ(frame.height, c.height) << label;
        EXPECT_EQ(frame.at(x, y), c.shown) << label;
        EXPECT_EQ(frame.at(x - 2, y), c.shown) << label;
        EXPECT_EQ(frame.at(x, y + 2), c.shown) << label;
        // A diagonal neighbour must stay black, which catches a write that spills into adjacent
        // pixels or rows.
        EXPECT_EQ(frame.at(x + 1, y + 1), BLACK) << label;
        // Two arms of 5 sharing a centre make 9 pixels. Counting over the whole frame also finds
        // stray copies elsewhere.
        EXPECT_EQ(std::count(frame.pixels.begin(), frame.pixels.end(), c.shown), 9) << label;
    }
}

TEST(VideoRenderer, PaletteRegistersAndTheDacChangeWhatIsShown) {
    Screen screen(DisplayAdapter::Vga);
    screen.bios().set_mode(0x12);
    screen.bios().write_pixel(0, 10, 10, 4);
    EXPECT_EQ(screen.render().at(10, 10), rgb(0xAA, 0x00, 0x00));
    // DAC components have 6 bits, so 3Fh is full intensity and shows as FFh. The pixel is not
    // plotted again; only the lookup of its value 4 changes.
    screen.bios().set_dac_register(4, 0x3F, 0x00, 0x3F);
    EXPECT_EQ(screen.render().at(10, 10), rgb(0xFF, 0x00, 0xFF));
    screen.bios().set_palette_register(4, 0x01);  // attribute 4 now shows DAC entry 1
    EXPECT_EQ(screen.render().at(10, 10), BLUE);
}
