// Cells, scrolling and clearing. Text modes are written straight into video memory, the way a
// plain PRINT stays one copy loop; the BIOS scrolls, clears and draws text in graphics modes.
//
//   CGA status port 3DAh (read): bit 0 display inactive (memory may be touched without snow),
//                                bit 3 vertical retrace

#include <algorithm>

#include "console/text_screen.h"
#include "core/runtime.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/video/retrace_clock.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;

constexpr uint16_t CGA_STATUS_PORT = 0x3DA;
constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
// One pass of the status loop (IN, TEST, jump) in timer clocks.
constexpr platform::Clocks STATUS_POLL_CLOCKS = 1;
// A status port that never changes (no adapter behind it) stops being waited for after a frame.
constexpr uint32_t STATUS_POLL_LIMIT = uint32_t(platform::CGA_TIMING.frame_clocks() / STATUS_POLL_CLOCKS);

}  // namespace

void TextScreen::write_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters) {
    if (text_mode())
        write_text_cells(row, column, characters);
    else
        write_graphics_cells(row, column, characters);
}

// Waits for the next horizontal blank (the status bit low, then high) as the CGA needs to
// avoid snow; true once the vertical retrace was seen, after which nothing needs waiting for.
// Native code cannot be interrupted, so the machine's interrupts stay off around each test and
// store as they would be; each pass of the loop costs its time on the machine's clock.
bool TextScreen::wait_for_display_inactive() {
    auto& machine = m_runtime.machine();
    uint32_t polls = 0;
    const auto status = [&] {
        machine.scheduler().advance_by(STATUS_POLL_CLOCKS);
        ++polls;
        return machine.ports().in8(CGA_STATUS_PORT);
    };
    uint8_t value = status();
    while ((value & STATUS_DISPLAY_INACTIVE) && !(value & STATUS_VERTICAL_RETRACE) && polls < STATUS_POLL_LIMIT)
        value = status();
    while (!(value & STATUS_DISPLAY_INACTIVE) && polls < STATUS_POLL_LIMIT) value = status();
    return (value & STATUS_VERTICAL_RETRACE) != 0;
}

void TextScreen::write_text_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters) {
    auto& s = state();
    auto& memory = m_runtime.memory();
    const uint16_t segment = record_word(field::PAGE0_SEGMENT);
    const uint8_t page = s.active_page();
    const uint16_t page_offset = s.word_at(uint16_t(core::state::page_offsets + page * 2));
    const uint8_t attribute = s.write_attribute();
    bool wait = (s.adapter_kind() & graphics::adapter_kind::CGA) != 0;
    uint16_t at = uint16_t(page_offset + ((row - 1) * s.screen_width() + (column - 1)) * 2);
    for (const uint8_t character : characters) {
        if (wait && wait_for_display_inactive()) wait = false;
        memory.write16(segment, at, uint16_t(attribute << 8 | character));
        at = uint16_t(at + 2);
    }
    // The BIOS's idea of the cursor follows the text, so that DOS output lands after it. A page
    // the BIOS keeps no cursor for is left alone, as its own cursor service does.
    if (page < platform::BiosDataArea::VIDEO_PAGE_SLOTS)
        m_runtime.machine().bios().data_area().set_cursor_position(
            page, uint16_t((row - 1) << 8 | uint8_t(column - 1 + characters.size())));
}

void TextScreen::write_graphics_cells(uint8_t row, uint8_t column, std::span<const uint8_t> characters) {
    auto& s = state();
    remove_graphics_cursor();
    const uint8_t page = s.active_page();
    const uint8_t colour = record_byte(field::GRAPHICS_TEXT_COLOUR);
    auto& video = bios();
    video.set_cursor_position(page, uint8_t(row - 1), uint8_t(column - 1));
    for (const uint8_t character : characters) {
        video.write_character(page, character, colour, 1, platform::WithAttribute::Yes);
        video.set_cursor_position(page, uint8_t(row - 1), column);
        ++column;
    }
}

template <typename Call>
void TextScreen::on_active_page(Call call) {
    auto& s = state();
    auto& data_area = m_runtime.machine().bios().data_area();
    const auto name_page = [&](uint8_t page) {
        data_area.set_active_page(page);
        data_area.set_video_page_offset(s.word_at(uint16_t(core::state::page_offsets + page * 2)));
    };
    name_page(s.active_page());
    call();
    name_page(s.visual_page());
}

void TextScreen::clear_rows(uint8_t top, uint8_t bottom) {
    const auto& s = state();
    const platform::TextWindow window{uint8_t(top - 1), 0, uint8_t(bottom - 1), uint8_t(s.screen_width() - 1)};
    on_active_page([&] { bios().scroll(platform::ScrollDirection::Up, 0, s.text_attribute(), window); });
}

void TextScreen::clear_graphics_screen() {
    const auto& s = state();
    const platform::TextWindow window{0, 0, uint8_t(s.screen_rows() - 1), uint8_t(s.screen_width() - 1)};
    on_active_page([&] { bios().scroll(platform::ScrollDirection::Up, 0, 0, window); });
}

void TextScreen::scroll_window() {
    const auto& s = state();
    if (s.window_top() == s.window_bottom()) {
        clear_rows(s.window_top(), s.window_bottom());
        return;
    }
    const platform::TextWindow window{uint8_t(s.window_top() - 1), 0, uint8_t(s.window_bottom() - 1),
                                      uint8_t(s.screen_width() - 1)};
    on_active_page([&] { bios().scroll(platform::ScrollDirection::Up, 1, s.text_attribute(), window); });
}

void TextScreen::screen_newline() {
    auto& s = state();
    s.set_cursor_col(1);
    if (s.cursor_row() == s.screen_rows()) s.set_cursor_row(s.window_bottom());
    if (s.cursor_row() == s.window_bottom())
        scroll_window();
    else
        s.set_cursor_row(uint8_t(s.cursor_row() + 1));
}

ClearResult TextScreen::clear_text(uint8_t n) {
    auto& s = state();
    switch (n) {
        case 0:
            clear_rows(1, uint8_t(s.screen_rows() - 1));
            s.set_cursor_row(1);
            break;
        case 1: return ClearResult::Cleared;  // the graphics viewport is the drawing statements'
        case 2:
            clear_rows(s.window_top(), s.window_bottom());
            s.set_cursor_row(s.window_top());
            break;
        default: return ClearResult::Refused;
    }
    s.set_cursor_col(1);
    update_cursor();
    return ClearResult::Cleared;
}

}  // namespace basrun::console
