// The text records' mode routines: the width rule, setting the mode, showing the pages, loading
// the default palette, COLOR. The mode records name them in their routine table.

#include <array>

#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "graphics/palette_init.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;

using graphics::WidthAnswer;
using graphics::WidthVerdict;
namespace adapter = graphics::adapter_kind;
namespace monitor = graphics::monitor_kind;

constexpr uint16_t SELECT_350_SCAN_LINES = 0x1201;
constexpr uint16_t SELECT_400_SCAN_LINES = 0x1202;
constexpr uint8_t ALTERNATE_SELECT_SCAN_LINES = 0x30;
constexpr uint8_t SMALL_FONT_HEIGHT = 8;
constexpr uint16_t SMALL_VIDEO_KB = 64;

// The taller text screens: what each needs of the adapter and monitor, and its page size.
struct TallText {
    uint8_t rows;
    uint8_t adapters;
    bool colour_monitor_refused;  // a CGA-type colour monitor cannot show it
    uint16_t paragraphs_40, paragraphs_80;
    uint8_t max_page;  // 0: the record's own
};
constexpr TallText TALL_TEXT[] = {
    {43, adapter::EGA | adapter::VGA, true, 231, 446, 0},
    {50, adapter::VGA, false, 266, 516, 3},
};
constexpr uint8_t STANDARD_ROWS = 25;

// COLOR's arguments: the largest value of each, and the one every given value is checked against
// first.
constexpr uint16_t COLOUR_ARGUMENT_LIMITS[] = {31, 15, 15};
constexpr uint16_t ANY_COLOUR_ARGUMENT_LIMIT = 255;
constexpr uint8_t BLINK_FOREGROUND = 16;
constexpr uint8_t BLINK_ATTRIBUTE = 0x80;
constexpr uint8_t REVERSE_VIDEO_BACKGROUND = 7;

}  // namespace

WidthVerdict TextScreen::text_width_rule(uint8_t columns, uint8_t rows) {
    auto& s = state();
    const bool monochrome = record_byte(field::HARDWARE_MODE) == MONO_BIOS_MODE;
    if (columns != record_byte(field::COLUMNS)) {
        // The SCREEN 0 selector picks the record by its columns.
        if (!monochrome && (columns == 40 || columns == 80)) return {WidthAnswer::Switch, 0};
        return {WidthAnswer::Refuse};
    }
    const TallText* tall = nullptr;
    for (const TallText& candidate : TALL_TEXT)
        if (candidate.rows == rows) tall = &candidate;
    if (rows != STANDARD_ROWS && tall == nullptr) return {WidthAnswer::Refuse};
    if (tall != nullptr && ((s.adapter_kind() & tall->adapters) == 0 ||
                            (tall->colour_monitor_refused && (s.monitor_kind() & monitor::COLOUR) != 0)))
        return {WidthAnswer::Refuse};

    // The record afresh in its 25 rows, then made taller.
    if (!m_modes.mode_select(0, record_byte(field::BURST), columns, STANDARD_ROWS)) return {WidthAnswer::Refuse};
    if (tall != nullptr) {
        m_modes.set_record_byte(field::ROWS, rows);
        m_modes.set_record_word(field::PAGE_PARAGRAPHS, columns == 40 ? tall->paragraphs_40 : tall->paragraphs_80);
        uint8_t max_page = tall->max_page != 0 ? tall->max_page : record_byte(field::MAX_PAGE);
        if (s.video_kb() <= SMALL_VIDEO_KB) max_page = uint8_t(max_page / 2);
        m_modes.set_record_byte(field::MAX_PAGE, max_page);
    }
    compute_page_offsets();
    return {WidthAnswer::Accept};
}

void TextScreen::text_colour(const graphics::ColourArguments& arguments) {
    auto& s = state();
    const auto& values = arguments.values;
    if (!values[0] && !values[1] && !values[2]) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] && (*values[i] > ANY_COLOUR_ARGUMENT_LIMIT || *values[i] > COLOUR_ARGUMENT_LIMITS[i]))
            core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);

    const uint8_t foreground = values[0] ? uint8_t(*values[0]) : s.foreground();
    uint8_t background = values[1] ? uint8_t(*values[1]) : s.background();
    // The EGA's monochrome mode shows a background only as reverse video.
    if ((s.adapter_kind() & adapter::EGA) && record_byte(field::HARDWARE_MODE) == MONO_BIOS_MODE &&
        !((foreground & 7) == 0 && (background & 7) == REVERSE_VIDEO_BACKGROUND))
        background = 0;
    s.set_foreground(foreground);
    s.set_background(background);
    const uint8_t attribute =
        uint8_t((background & 7) << 4 | (foreground & 15) | (foreground >= BLINK_FOREGROUND ? BLINK_ATTRIBUTE : 0));
    s.set_text_attribute(attribute);
    s.set_write_attribute(attribute);

    // Only a CGA-type or monochrome monitor has a border the palette service sets.
    if (values[2] && (s.monitor_kind() & (monitor::ENHANCED | monitor::ANALOG_MONO | monitor::ANALOG_COLOUR)) == 0) {
        const uint8_t border = uint8_t(*values[2]);
        s.set_border(border);
        bios().set_cga_background(uint8_t(border | (background & 8) << 1));
    }
}

void TextScreen::text_set_mode() {
    auto& s = state();
    auto& video = bios();
    const uint8_t bios_mode = record_byte(field::HARDWARE_MODE);
    const uint8_t rows = record_byte(field::ROWS);
    if (s.adapter_kind() & (graphics::adapter_kind::VGA | graphics::adapter_kind::MCGA)) {
        // 43 rows of 8 lines fill 350 scan lines, every other height 400: the alternate-select
        // service chooses them for the next mode set.
        platform::Registers scan_lines;
        scan_lines.ax() = rows == 43 ? SELECT_350_SCAN_LINES : SELECT_400_SCAN_LINES;
        scan_lines.set_bl(ALTERNATE_SELECT_SCAN_LINES);
        video.interrupt_10h(scan_lines);
    }
    video.set_mode(bios_mode);
    if (rows != STANDARD_ROWS) video.load_text_font(SMALL_FONT_HEIGHT);
    reset_cursor_shapes(uint8_t(s.insert_cursor() >> 8));
    s.set_graphics_cursor_drawn(0);
}

void TextScreen::text_set_pages() {
    compute_page_offsets();
    bios().set_active_page(state().visual_page());
}

void TextScreen::text_palette_init() { graphics::load_default_palette(m_runtime, m_modes); }

}  // namespace basrun::console
