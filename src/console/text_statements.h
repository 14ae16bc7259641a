#pragma once
// The text-screen statements and functions: CLS, LOCATE, CSRLIN, POS, SCREEN(row, column),
// COLOR, WIDTH, VIEW PRINT and KEY ON, OFF and LIST. They work on the TextScreen record through
// the driver's services; COLOR goes to the current mode record's routine, WIDTH to the width
// negotiation.

#include <cstdint>
#include <optional>

namespace basrun::core {
class Runtime;
}

namespace basrun::graphics {
class Modes;
class Graphics;
}  // namespace basrun::graphics

namespace basrun::console {

class Keyboard;
class TextScreen;

// An argument compiled code passes with its present flag.
using Given = std::optional<uint16_t>;

class TextStatements {
public:
    TextStatements(core::Runtime& runtime, TextScreen& screen, graphics::Modes& modes, graphics::Graphics& graphics,
                   Keyboard& keyboard)
        : m_runtime(runtime), m_screen(screen), m_modes(modes), m_graphics(graphics), m_keyboard(keyboard) {}
    void bind_routines();

    // n: 0 to 2, or FFFFh when omitted.
    void cls(uint16_t n);
    void locate(Given row, Given column, Given cursor, Given start, Given stop);
    uint16_t csrlin() const;
    uint16_t pos() const;
    uint16_t screen_function(uint16_t row, uint16_t column, uint16_t z);
    void width(uint16_t columns, uint16_t rows);
    void view_print(uint16_t top, uint16_t bottom);
    // 1 KEY ON, 0 KEY OFF, 2 KEY LIST.
    void key_line(uint16_t code);

private:
    [[noreturn]] void illegal_function_call() const;
    void key_list();
    // The cursor to (window_top, 1).
    void home();
    // CLS's GRAPHICS action: the viewport cleared, or the whole screen without one.
    void clear_graphics();

    core::Runtime& m_runtime;
    TextScreen& m_screen;
    graphics::Modes& m_modes;
    graphics::Graphics& m_graphics;
    Keyboard& m_keyboard;
};

}  // namespace basrun::console
