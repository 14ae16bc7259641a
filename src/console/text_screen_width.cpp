// The WIDTH negotiation: a request for columns and rows goes to the current mode record's width
// rule, which accepts it, refuses it, or names the SCREEN mode whose record should be asked next.

#include <algorithm>

#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;
using graphics::ModeRoutine;
using graphics::WidthAnswer;

constexpr uint8_t TEXT_SCREEN_MODE = 0;
constexpr uint8_t UNLIMITED_WIDTH = 255;
// No record sends a request further than through every other record once.
constexpr int MAX_SWITCHES = graphics::SCREEN_SETTER_COUNT + 1;

}  // namespace

bool TextScreen::width_negotiate(uint8_t columns, uint8_t rows) {
    auto& s = state();
    screen_ensure_ready();
    const uint8_t kept_mode = record_byte(field::SCREEN_MODE);
    const uint8_t kept_burst = record_byte(field::BURST);
    const uint8_t kept_columns = s.screen_width();
    const uint8_t kept_rows = s.screen_rows();

    for (int switches = 0; switches <= MAX_SWITCHES; ++switches) {
        const graphics::WidthVerdict verdict = m_modes.ask_width_rule(columns, rows);
        if (verdict.answer == WidthAnswer::Refuse) break;
        if (verdict.answer == WidthAnswer::Switch) {
            const uint8_t current = record_byte(field::SCREEN_MODE);
            const uint8_t burst = verdict.screen_mode == current            ? record_byte(field::BURST)
                                  : verdict.screen_mode == TEXT_SCREEN_MODE ? uint8_t(1)
                                                                            : uint8_t(0);
            if (!m_modes.mode_select(verdict.screen_mode, burst, columns, rows)) break;
            if (record_byte(field::COLUMNS) != columns || record_byte(field::ROWS) != rows) continue;
        }
        set_mode_and_dimensions(verdict.columns != 0 ? verdict.columns : columns, rows);
        return true;
    }
    m_modes.mode_select(kept_mode, kept_burst, kept_columns, kept_rows);
    m_modes.ask_width_rule(kept_columns, kept_rows);
    return false;
}

void TextScreen::set_mode_and_dimensions(uint8_t columns, uint8_t rows) {
    auto& s = state();
    s.set_active_page(0);
    s.set_visual_page(0);
    m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::SetMode));
    m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::SetPages));
    m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::PaletteInit));
    set_text_dimensions(columns, rows);
    home_cursor();
}

void TextScreen::set_device_width(uint16_t width) {
    auto& s = state();
    if (width < 1 || width > UNLIMITED_WIDTH) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    const uint8_t n = uint8_t(width);
    if (n != UNLIMITED_WIDTH && n != s.screen_width()) {
        // A width no record offers still narrows the device.
        width_negotiate(n, s.screen_rows());
        s.set_device_width(std::min(n, s.screen_width()));
        return;
    }
    s.set_device_width(n);
}

}  // namespace basrun::console
