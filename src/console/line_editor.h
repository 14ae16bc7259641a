#pragma once
// line_editor: one line typed at the keyboard for console INPUT, LINE INPUT and RANDOMIZE's
// prompt, edited in place on the screen, into the line buffer of the RuntimeState.
//
// Typed characters wait in a small pending buffer while more keys are already waiting, so fast
// typing is shown in groups; any command places them first. Each change records where it
// starts, where the cursor was and how long the line was, and editor_redraw rewrites the screen
// from that point. The editor draws in the console's line-editor modes: its echo reaches only
// the screen (so redirected output gets the finished line once, at Enter), and FFh is the escape
// for command codes.

#include <array>
#include <cstdint>

#include "console/console_line.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class Keyboard;
class TextScreen;
struct KeyCode;

constexpr uint16_t PENDING_MAX = 16;

class LineEditor {
public:
    LineEditor(core::Runtime& runtime, Keyboard& keyboard, TextScreen& screen)
        : m_runtime(runtime), m_keyboard(keyboard), m_screen(screen) {}

    // Returns the line's length once Enter was pressed; the line is in the line buffer,
    // zero-terminated.
    uint16_t line_editor();

private:
    using Command = void (LineEditor::*)();
    enum class Insert : uint8_t { Off, Kept };
    struct CommandEntry {
        uint8_t code;
        Command run;
        Insert insert;
    };
    static const CommandEntry COMMANDS[];

    void dispatch(const KeyCode& key);
    void run_command(uint8_t code);
    void type_character(uint8_t character);
    void place_pending();
    void beep();

    void begin_change(uint16_t first);
    void editor_redraw();
    void put_line_character(uint8_t character);
    void move_screen_left(uint16_t places);
    void move_to(uint16_t position);
    void fix_right_edge();
    void show_cursor();
    void hide_cursor();

    // The commands.
    void enter();
    void backspace();
    void delete_character();
    void left();
    void right();
    void home();
    void end();
    void word_left();
    void word_right();
    void erase_to_end();
    void erase_line();
    void tab();
    void toggle_insert();
    void toggle_key_line();
    void nothing();
    void break_key();
    void type_fe();
    void type_ff();

    core::Runtime& m_runtime;
    Keyboard& m_keyboard;
    TextScreen& m_screen;
    std::array<uint8_t, LINE_CHARACTERS_MAX + 1> m_line{};
    uint16_t m_length = 0;
    uint16_t m_position = 0;
    bool m_insert = false;
    bool m_done = false;
    std::array<uint8_t, PENDING_MAX> m_pending{};
    uint16_t m_pending_count = 0;
    // The change record.
    uint16_t m_first_changed = 0;
    uint16_t m_old_position = 0;
    uint16_t m_old_length = 0;
};

}  // namespace basrun::console
