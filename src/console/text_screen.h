#pragma once
// The text screen output driver: every character PRINT, the key line, the line trace and the
// echo of INPUT put on the screen goes through console_put_char. It decides where the
// character goes (the screen, redirected standard output, the printer echo), runs the screen
// control codes, writes into the active display page at the cursor, wraps at the line limit and
// scrolls the text window. Around it: the cursor, the key line on the last row, the services the
// text-screen statements are made of, the adoption of the display at start-up and its restore at
// termination.
//
// The state is the TextScreen record in the RuntimeState (cursor_row ... mode_pending); the
// mode-dependent values come from the current mode record. The display is left alone until the
// first screen operation (screen_ensure_ready), so a program whose output is redirected never
// touches it.
//
// The member functions are spread over text_screen*.cpp, text_mode_routines.cpp and
// key_line.cpp by job: lifecycle, output, cells and scrolling, cursor, the text records' mode
// routines.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/memory.h"

namespace basrun::core {
class Runtime;
class RuntimeState;
}  // namespace basrun::core

namespace basrun::graphics {
class Graphics;
class Modes;
struct ColourArguments;
struct WidthVerdict;
}  // namespace basrun::graphics

namespace basrun::platform {
class VideoBios;
}

namespace basrun::console {

// The characters the driver and its callers give a meaning.
constexpr uint8_t BELL = 7;
constexpr uint8_t TAB = 9;
constexpr uint8_t LINE_FEED = 10;
constexpr uint8_t CARRIAGE_RETURN = 13;
constexpr uint8_t BLANK = ' ';

// Start line 27h has bit 5 set, which the BIOS and the CRT controller take as no cursor.
constexpr uint16_t CURSOR_HIDDEN = 0x2707;
constexpr uint16_t NORMAL_CURSOR = 0x0707;
constexpr uint16_t INSERT_CURSOR = 0x0407;
constexpr uint16_t MONO_NORMAL_CURSOR = 0x0C0C;
constexpr uint8_t MONO_CURSOR_STOP_LINE = 0x0C;
constexpr uint8_t COLOUR_CURSOR_STOP_LINE = 0x07;
constexpr uint8_t KEY_LABEL_WIDTH = 6;
constexpr uint8_t KEY_LINE_ON = 0xFF;
// label_attributes: black on white while the background is black, else white on black.
constexpr uint8_t LABEL_ATTRIBUTE_REVERSE = 0x70;
constexpr uint8_t LABEL_ATTRIBUTE_PLAIN = 0x07;
constexpr uint8_t MONO_BIOS_MODE = 0x07;

// Where one character goes: a set of these bits.
namespace output_target {
constexpr uint8_t SCREEN = 0x01;
constexpr uint8_t STDOUT = 0x02;
constexpr uint8_t PRINTER = 0x04;
}  // namespace output_target

enum class ClearResult : uint8_t { Cleared, Refused };

// The keyboard's soft-key string of function key 1 to 12, read where it keeps its descriptor.
std::vector<uint8_t> function_key_string(core::Runtime& runtime, uint8_t key);

class TextScreen {
public:
    TextScreen(core::Runtime& runtime, graphics::Modes& modes, graphics::Graphics& graphics)
        : m_runtime(runtime), m_modes(modes), m_graphics(graphics) {}
    // Places the glyph tables of the graphics cursor in the module's constants segment.
    void bind_routines();
    // Where the printer echo (Ctrl-PrtSc) sends each character: the pair (0 or FFh, code).
    using PrinterEcho = std::function<void(uint8_t prefix, uint8_t code)>;
    void set_printer_echo(PrinterEcho echo) { m_printer_echo = std::move(echo); }

    // --- output (text_screen_output.cpp) ---
    // One character with every rule: target, line-editor escape, control codes, wrap.
    void console_put_char(uint8_t character);
    // A run of characters at DS:offset: in one write_cells when it is plain text that fits the
    // line and nothing but the screen wants it, in one DOS write when nothing but standard output
    // wants it, otherwise through console_put_char one by one.
    void put_run(uint16_t offset, uint16_t length);
    // Characters the run-time has in hand (padding blanks): in one DOS write when nothing but
    // standard output wants them, otherwise through console_put_char one by one.
    void put_characters(std::span<const uint8_t> characters);
    // The output_target bits for a character written now.
    uint8_t output_target() const;
    // The column after which a printable character wraps.
    uint8_t line_limit() const;

    // --- cells, scrolling, clearing (text_screen_cells.cpp) ---
    void write_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters);
    void screen_newline();
    void scroll_window();
    // n = 0 the screen above the key line, 2 the text window, 1 nothing; above 2 refused.
    ClearResult clear_text(uint8_t n);
    // Every row of the active page, key line and all, to colour 0: a graphics screen cleared.
    void clear_graphics_screen();

    // --- cursor (text_screen_cursor.cpp) ---
    void set_cursor(uint8_t row, uint8_t column, uint16_t shape);
    // The hardware cursor to the stored position (the last column while the line is full), in
    // the shape the rules give: normal_cursor when visible in a text mode, else hidden.
    void update_cursor();

    // --- key line (key_line.cpp) ---
    void key_line_show();

    // --- WIDTH (text_screen_width.cpp) ---
    // The records' width rules asked, switching records as they say; on acceptance the mode is
    // set with the new dimensions, otherwise the mode as it was stays and false comes back.
    bool width_negotiate(uint8_t columns, uint8_t rows);
    // WIDTH "SCRN:", n and WIDTH # on an open SCRN: file: n must be 1 to 255.
    void set_device_width(uint16_t width);

    // --- lifecycle (text_screen.cpp) ---
    void screen_ensure_ready();
    void set_text_dimensions(uint8_t columns, uint8_t rows);
    void home_cursor();
    // The start-up: the display as it is found, recorded but not touched.
    void adopt_display();
    // The termination: the screen found at start-up put back, when the program used the screen.
    void restore_startup_screen();
    // page_offsets[i] = i x the current record's page size.
    void compute_page_offsets();
    // The cursor shapes of the current record's mode (the taller ones on a 25-row monochrome
    // display), keeping `insert_start` as the insert shape's start line; the next update
    // reprograms the hardware.
    void reset_cursor_shapes(uint8_t insert_start);

    // --- the text records' mode routines (text_mode_routines.cpp) ---
    // 40 or 80 columns switch between the records; 25 rows everywhere, 43 on an EGA or VGA
    // (not on a CGA-type colour monitor), 50 on a VGA. An accepted height is made the record's.
    graphics::WidthVerdict text_width_rule(uint8_t columns, uint8_t rows);
    // COLOR: the attribute from foreground and background, the border on a CGA-type monitor.
    void text_colour(const graphics::ColourArguments& arguments);
    // The record's BIOS mode in 25 rows (on 400 scan lines where the adapter can choose), and
    // the cursor shapes that go with it.
    void text_set_mode();
    // The visual page shown; page_offsets for the record's page size.
    void text_set_pages();
    // The record's 16 default palette registers and the border, in one BIOS call, where the
    // adapter has palette registers; nothing elsewhere.
    void text_palette_init();

    // The current mode record.
    bool text_mode() const;
    uint8_t record_byte(uint16_t field) const;
    uint16_t record_word(uint16_t field) const;

private:
    using Action = void (TextScreen::*)();
    // Which output reaches a code below 32 as a control code; elsewhere it shows its glyph.
    enum class Reach : uint8_t { Never, Always, EscapeOnly };
    struct ControlCode {
        Reach reach;
        Action action;
    };
    static const std::array<ControlCode, 32> CONTROL_CODES;
    // How a byte came: as output, or behind the line editor's escape.
    enum class Arrival : uint8_t { Output, Command };

    core::RuntimeState& state() const;
    platform::VideoBios& bios() const;

    // text_screen_output.cpp
    void show(uint8_t character, Arrival arrival);
    void put_printable(uint8_t character);
    // Redirected standard output is the only target, and no line-editor escape is watched for.
    bool stdout_only() const;
    void write_stdout(std::span<const uint8_t> characters);
    void charge_characters(size_t count);
    void bell();
    void tab();
    void form_feed();
    void backspace();
    void toggle_key_line();
    void cursor_to_window_top();
    void cursor_right();
    void cursor_left();
    void cursor_up();
    void cursor_down();
    bool row_inside_window() const;

    // text_screen_cells.cpp
    void write_text_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters);
    void write_graphics_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters);
    // Runs a BIOS scroll or clear on the active page: the BIOS data area names it as current
    // around the call and names the visual page again afterwards.
    template <typename Call>
    void on_active_page(Call call);
    void clear_rows(uint8_t top, uint8_t bottom);
    bool wait_for_display_inactive();

    // text_screen_width.cpp
    void set_mode_and_dimensions(uint8_t columns, uint8_t rows);

    // text_screen_cursor.cpp
    void set_graphics_cursor(uint8_t row, uint8_t column, uint16_t shape);
    void toggle_graphics_cursor(uint8_t row, uint8_t column, uint16_t shape);
    void remove_graphics_cursor();

    core::Runtime& m_runtime;
    graphics::Modes& m_modes;
    graphics::Graphics& m_graphics;
    // The two-character table that INT 1Fh names while the CGA graphics cursor is drawn, and
    // the character-table descriptor of the 640 x 400 mode.
    platform::FarAddress m_cga_cursor_glyphs;
    platform::FarAddress m_alt400_cursor_descriptor;
    PrinterEcho m_printer_echo;
};

}  // namespace basrun::console
