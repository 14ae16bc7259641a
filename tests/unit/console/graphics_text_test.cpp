// Text in graphics modes goes through the BIOS in the mode's text colour; the cursor there is
// drawn by exclusive-or, so drawing it again takes it away.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/runtime_state.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios_data_area.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

struct GraphicsMode {
    const char* name;
    platform::DisplayConfig display;
    uint8_t screen_mode;
    uint8_t bios_mode;
    uint8_t columns;
    uint8_t text_colour;  // as the pixels show it
};

const GraphicsMode MODES[] = {
    {"SCREEN 13: video memory", {DisplayAdapter::Vga, Monitor::AnalogColour}, 13, 0x13, 40, 15},
    {"SCREEN 7: the BIOS's block characters", {DisplayAdapter::Vga, Monitor::AnalogColour}, 7, 0x0D, 40, 15},
    {"SCREEN 1: two glyphs of its own", {DisplayAdapter::Cga, Monitor::Colour}, 1, 0x04, 40, 3},
};

// What SCREEN will do: the record selected, the hardware set, the dimensions taken. The screen
// is made ready in text mode first, as a program's first PRINT would.
void enter(ConsoleMachine& m, const GraphicsMode& mode) {
    m.screen().screen_ensure_ready();
    ASSERT_TRUE(m.module().modes.mode_select(mode.screen_mode, 0, mode.columns, 25));
    ASSERT_TRUE(m.machine().video_bios().set_mode(mode.bios_mode));
    m.screen().set_text_dimensions(mode.columns, 25);
    m.state().set_cursor_row(1);
    m.state().set_cursor_col(1);
}

// One byte per pixel line of the 8 x 8 cell: bit 7 the leftmost pixel, set where the pixel has
// `colour`.
std::array<uint8_t, 8> cell_pixels(ConsoleMachine& m, uint8_t row, uint8_t column, uint8_t colour) {
    std::array<uint8_t, 8> lines{};
    for (uint8_t line = 0; line < 8; ++line) {
        for (uint8_t dot = 0; dot < 8; ++dot) {
            const uint8_t pixel = m.machine().video_bios().read_pixel(0, uint16_t((column - 1) * 8 + dot),
                                                                      uint16_t((row - 1) * 8 + line));
            if (pixel == colour) lines[line] |= uint8_t(0x80 >> dot);
        }
    }
    return lines;
}

constexpr std::array<uint8_t, 8> FULL = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 8> LOWER_HALF = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 8> EMPTY = {};

TEST(GraphicsText, CharactersAreDrawnByTheBiosInTheTextColour) {
    for (const auto& mode : MODES) {
        SCOPED_TRACE(mode.name);
        MachineSetup setup;
        setup.display = mode.display;
        auto run = run_steps({[&mode](ConsoleMachine& m) {
                                 enter(m, mode);
                                 m.put("Hi");
                                 EXPECT_EQ(m.state().cursor_col(), 3);
                                 auto& bios = m.machine().video_bios();
                                 EXPECT_EQ(m.machine().bios().data_area().cursor_position(0), 0x0002)
                                     << "the BIOS cursor moved on after each character";
                                 for (const auto& [column, character] : {std::pair{0, 'H'}, std::pair{1, 'i'}}) {
                                     bios.set_cursor_position(0, 0, uint8_t(column));
                                     EXPECT_EQ(bios.read_character(0).character, uint8_t(character));
                                 }
                                 EXPECT_NE(cell_pixels(m, 1, 1, mode.text_colour), EMPTY);
                             }},
                             setup);
        EXPECT_EQ(run->machine().bios().data_area().video_mode(), 0x03) << "the text mode found comes back";
    }
}

TEST(GraphicsText, TheCursorIsDrawnByExclusiveOr) {
    for (const auto& mode : MODES) {
        SCOPED_TRACE(mode.name);
        MachineSetup setup;
        setup.display = mode.display;
        run_steps({[&mode](ConsoleMachine& m) {
                      enter(m, mode);
                      const uint16_t normal = m.state().normal_cursor();
                      const uint16_t insert = m.state().insert_cursor();
                      m.screen().set_cursor(2, 3, normal);
                      EXPECT_EQ(cell_pixels(m, 2, 3, mode.text_colour), FULL);
                      m.screen().set_cursor(2, 4, insert);
                      EXPECT_EQ(cell_pixels(m, 2, 3, 0), FULL) << "the old cursor is gone";
                      EXPECT_EQ(cell_pixels(m, 2, 4, mode.text_colour), LOWER_HALF);
                      m.screen().set_cursor(2, 4, console::CURSOR_HIDDEN);
                      EXPECT_EQ(cell_pixels(m, 2, 4, mode.text_colour), EMPTY);
                      EXPECT_EQ(m.machine().bios().data_area().cursor_position(0), 0x0103);
                      // Text written where the cursor stands takes it away first.
                      m.screen().set_cursor(1, 1, normal);
                      m.put("_");
                      EXPECT_EQ(cell_pixels(m, 1, 1, mode.text_colour).front(), 0);
                  }},
                  setup);
    }
}

// The block cursors are drawn by exclusive-or over whatever the cell shows.
TEST(GraphicsText, TheCursorInvertsTheCellItStandsOn) {
    const GraphicsMode& mode = MODES[0];
    run_steps({[&](ConsoleMachine& m) {
        enter(m, mode);
        m.put("M");
        const auto letter = cell_pixels(m, 1, 1, mode.text_colour);
        m.screen().set_cursor(1, 1, m.state().normal_cursor());
        for (uint8_t line = 0; line < 8; ++line)
            EXPECT_EQ(cell_pixels(m, 1, 1, 0)[line], letter[line]) << "lit pixels go dark, dark ones lit";
        m.screen().set_cursor(1, 1, console::CURSOR_HIDDEN);
        EXPECT_EQ(cell_pixels(m, 1, 1, mode.text_colour), letter);
    }});
}

// The vector the CGA cursor borrows goes back to what it was.
TEST(GraphicsText, TheCgaCursorGivesBackTheGlyphVector) {
    const GraphicsMode& mode = MODES[2];
    MachineSetup setup;
    setup.display = mode.display;
    run_steps({[&](ConsoleMachine& m) {
                  enter(m, mode);
                  const platform::FarAddress before = m.memory().read_far(0, 0x1F * 4);
                  m.screen().set_cursor(1, 1, m.state().normal_cursor());
                  EXPECT_EQ(m.memory().read_far(0, 0x1F * 4), before);
              }},
              setup);
}

}  // namespace
