#pragma once
// One line for console INPUT, LINE INPUT and RANDOMIZE's prompt, into the line buffer.
//
// While standard input is redirected (console_flags bit 0) the characters come from DOS handle 0
// one at a time, so that nothing is read ahead of the program's other readers (INKEY$, INPUT$):
// a carriage return or a line feed ends the line, and a line feed right after a carriage return
// belongs to that line end, so CR LF, LF alone and CR alone all read as one line end, whether or
// not the host turned its line feeds into CR LF. The finished line is echoed through the console,
// where it lands on the screen or, with standard output redirected too, in that output. The end
// of the input raises error 62 "Input past end of file".
//
// From the keyboard the line comes from the line editor, which plugs in with set_line_editor.

#include <cstdint>
#include <functional>
#include <span>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class TextScreen;

// LINE_MAX of the line editor (the name the C library keeps for itself).
constexpr uint16_t LINE_CHARACTERS_MAX = 255;

class ConsoleLine {
public:
    // Fills the line buffer (zero-terminated) and returns the line's length.
    using LineEditor = std::function<uint16_t()>;

    ConsoleLine(core::Runtime& runtime, TextScreen& screen) : m_runtime(runtime), m_screen(screen) {}
    void set_line_editor(LineEditor editor) { m_line_editor = std::move(editor); }

    uint16_t read_line();
    // The line buffer's first `length` characters, as the last read_line left them.
    std::span<const uint8_t> line(uint16_t length);

private:
    uint16_t read_redirected_line();

    core::Runtime& m_runtime;
    TextScreen& m_screen;
    LineEditor m_line_editor;
    bool m_after_carriage_return = false;
    uint8_t m_line[LINE_CHARACTERS_MAX + 1] = {};
};

}  // namespace basrun::console
