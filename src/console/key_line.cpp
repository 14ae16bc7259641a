// The function-key line on the last screen row: a key number and a label field per 8 columns,
// or a blank row while the line is off.

#include <algorithm>
#include <vector>

#include "console/text_screen.h"
#include "core/number_output.h"
#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "platform/bios/video_bios.h"

namespace basrun::console {

namespace {

namespace flag = core::console_flag;

constexpr uint8_t KEY_COLUMNS = 8;
constexpr uint8_t KEY_COUNT = 12;
constexpr uint8_t CARRIAGE_RETURN_LABEL = 0x1B;
constexpr uint8_t LINE_FEED_LABEL = 0x3C;
constexpr uint8_t ALT400_SCREEN_MODE = 4;

// Swaps carriage return and line feed for a label code, one for one, so positions in the label
// stay the same; other control characters pass unchanged.
uint8_t label_character(uint8_t character) {
    if (character == CARRIAGE_RETURN) return CARRIAGE_RETURN_LABEL;
    if (character == LINE_FEED) return LINE_FEED_LABEL;
    return character;
}

}  // namespace

// `key` counts from 1. Each descriptor is four bytes, the length word and then the address word,
// so key 3 lies 8 bytes into the table. The result is a copy.
std::vector<uint8_t> function_key_string(core::Runtime& runtime, uint8_t key) {
    const auto& s = runtime.state();
    const uint16_t descriptor = uint16_t(core::state::function_key_strings + 4 * (key - 1));
    std::vector<uint8_t> text(s.word_at(descriptor));
    runtime.memory().read_bytes(s.segment(), s.word_at(uint16_t(descriptor + 2)), text);
    return text;
}

// Draws through the shared cursor and write attribute, so the caller's cursor position is kept
// first and put back at the end.
void TextScreen::key_line_show() {
    auto& s = state();
    s.set_console_flags(uint8_t(s.console_flags() | flag::KEY_LINE_DRAWING));
    const uint8_t kept_row = s.cursor_row();
    const uint8_t kept_column = s.cursor_col();
    s.set_cursor_row(s.screen_rows());
    s.set_cursor_col(1);

    if (s.key_line_on() == 0) {
        // The BIOS writes at its own cursor, so that must be on the last row before the blanks go
        // out in one call.
        update_cursor();
        const bool alt400 = record_byte(graphics::mode_field::SCREEN_MODE) == ALT400_SCREEN_MODE;
        bios().write_character(s.active_page(), BLANK, alt400 ? s.foreground() : s.text_attribute(), s.screen_width(),
                               platform::WithAttribute::Yes);
    } else {
        set_cursor(s.screen_rows(), 1, CURSOR_HIDDEN);
        // 80 columns give 10 fields and 40 give 5. Past 96 columns the keys start again: at 132
        // the thirteenth field shows key 1.
        const uint8_t keys = uint8_t(s.screen_width() / KEY_COLUMNS);
        const uint8_t label_attribute =
            s.byte_at(uint16_t(core::state::label_attributes + (s.background() == 0 ? 0 : 1)));
        for (uint8_t index = 0; index < keys; ++index) {
            const uint8_t key = uint8_t(index % KEY_COUNT + 1);
            s.set_write_attribute(s.text_attribute());
            core::print_decimal(key, [this](uint8_t digit) { console_put_char(digit); });
            // Keys 10 to 12 need a second digit, so the label gives up one column and the field
            // keeps its width.
            const uint8_t width = key >= 10 ? uint8_t(KEY_LABEL_WIDTH - 1) : KEY_LABEL_WIDTH;
            std::vector<uint8_t> text = function_key_string(m_runtime, key);
            text.resize(std::min<size_t>(text.size(), KEY_LABEL_WIDTH));
            // An empty string keeps the text attribute, so its field is not shown in the label
            // colours.
            if (!text.empty()) s.set_write_attribute(label_attribute);
            for (uint8_t position = 0; position < width; ++position)
                console_put_char(position < text.size() ? label_character(text[position]) : BLANK);
            // Returns to the text attribute before the blank that separates this field from the
            // next.
            s.set_write_attribute(s.text_attribute());
            console_put_char(BLANK);
        }
    }

    s.set_cursor_row(kept_row);
    s.set_cursor_col(kept_column);
    update_cursor();
    // Cleared last, so the flag also covers the cursor's return.
    s.set_console_flags(uint8_t(s.console_flags() & ~flag::KEY_LINE_DRAWING));
}

}  // namespace basrun::console
