#pragma once
// The SCREEN statement: a mode, its colour burst, the active and the visual page, over every
// mode record the adapter offers. A refused mode or page raises error 5 and leaves the screen
// as it was.

#include <cstdint>
#include <optional>

namespace basrun::core {
class Runtime;
}

namespace basrun::graphics {
class Modes;
}

namespace basrun::console {

class TextScreen;

class ScreenStatement {
public:
    ScreenStatement(core::Runtime& runtime, TextScreen& screen, graphics::Modes& modes)
        : m_runtime(runtime), m_screen(screen), m_modes(modes) {}
    void bind_routines();

    using Given = std::optional<uint16_t>;
    void screen_statement(Given mode, Given colour_switch, Given active_page, Given visual_page);

private:
    [[noreturn]] void refuse();
    // The record's width rule on its own columns and the rows asked; its own rows when it
    // refuses those.
    void fit_rows(uint8_t rows);

    core::Runtime& m_runtime;
    TextScreen& m_screen;
    graphics::Modes& m_modes;
};

}  // namespace basrun::console
