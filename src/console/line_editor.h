#pragma once
// line_editor: one line for console INPUT, LINE INPUT and RANDOMIZE's prompt, typed at the
// keyboard or read from redirected standard input, edited in place on the screen, into the line
// buffer of the RuntimeState.
//
// While standard input is redirected (console_flags bit 0) each byte of DOS handle 0 is a key
// typed as it is, so its control characters are the commands they stand for: CR is Enter and a
// line feed does nothing. The end of that input raises error 62 "Input past end of file".
//
// Typed characters wait in a small pending buffer while more keys are already waiting, so fast
// typing is shown in groups; any command places them first. Redirected input never waits, so its
// characters always come in groups of PENDING_MAX, and a group that no longer fits the line is
// dropped whole. Each change records where it starts, where the cursor was and how long the line
// was, and editor_redraw rewrites the screen from that point. The editor draws in the console's
// line-editor modes: its echo reaches only the screen (so redirected output gets the finished
// line once, at Enter), and FFh is the escape for command codes.

#include <array>
#include <cstdint>
#include <span>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class Keyboard;
class TextScreen;
struct KeyCode;

// LINE_MAX (the name the C library keeps for itself).
constexpr uint16_t LINE_CHARACTERS_MAX = 255;
constexpr uint16_t PENDING_MAX = 16;

class LineEditor {
public:
    LineEditor(core::Runtime& runtime, Keyboard& keyboard, TextScreen& screen)
        : m_runtime(runtime), m_keyboard(keyboard), m_screen(screen) {}

    // Returns the line's length once Enter was pressed; the line is in the line buffer,
    // zero-terminated.
    uint16_t line_editor();
    // The line the last line_editor call returned.
    std::span<const uint8_t> line() const { return {m_line.data(), m_length}; }

private:
    using Command = void (LineEditor::*)();
    enum class Insert : uint8_t { Off, Kept };
    struct CommandEntry {
        uint8_t code;
        Command run;
        Insert insert;
    };
    static const CommandEntry COMMANDS[];

    bool stdin_redirected() const;
    // Both standard handles redirected: the screen is not the editor's, its cursor stays put.
    bool screen_untouched() const;
    KeyCode next_key();
    [[noreturn]] void input_ended();
    void leave_at_end();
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
