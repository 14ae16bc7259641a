/*
 * Carries out SCREEN by merging the arguments given with the current state, selecting a mode
 * record, and only then touching the hardware and the stored pages. The record is chosen first
 * because its page limit depends on mode and rows; a page beyond the limit puts the old record
 * back. After that the order is dimensions, pages, attributes, BIOS mode, page display and cursor,
 * each step reading what the earlier ones stored.
 */
#include "console/screen_statement.h"

#include <algorithm>

#include "abi/routines.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/native_call.h"
#include "platform/machine.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;
using graphics::ModeRoutine;

constexpr uint16_t BYTE_LIMIT = 255;
constexpr uint8_t BIOS_MODE_MASK = 0x7F;

// The separate flag tells an omitted argument from an explicit 0, which is a valid mode, switch
// and page.
ScreenStatement::Given given(uint16_t present, uint16_t value) {
    return present != 0 ? ScreenStatement::Given{value} : std::nullopt;
}

}  // namespace

void ScreenStatement::bind_routines() {
    m_runtime.bind(abi::routine::SCREEN_STATEMENT,
                   platform::far_routine([this](uint16_t p1, uint16_t mode, uint16_t p2, uint16_t colour_switch,
                                                uint16_t p3, uint16_t active, uint16_t p4, uint16_t visual) {
                       screen_statement(given(p1, mode), given(p2, colour_switch), given(p3, active),
                                        given(p4, visual));
                   }));
}

void ScreenStatement::refuse() { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

void ScreenStatement::fit_rows(uint8_t rows) {
    const uint8_t columns = m_modes.record_byte(field::COLUMNS);
    if (m_modes.ask_width_rule(columns, rows).answer != graphics::WidthAnswer::Accept)
        m_modes.ask_width_rule(columns, m_modes.record_byte(field::ROWS));
}

void ScreenStatement::screen_statement(Given mode, Given colour_switch, Given active_page, Given visual_page) {
    auto& s = m_runtime.state();
    auto& bios = m_runtime.machine().bios();
    m_screen.screen_ensure_ready();
    const uint8_t equipment = uint8_t(bios.data_area().equipment());
    if (equipment != s.probe_equipment()) m_modes.adapter_probe(graphics::ProbeMoment::EquipmentChanged);

    if (!mode && !colour_switch && !active_page && !visual_page) refuse();
    for (const Given& value : {mode, colour_switch, active_page, visual_page})
        if (value && *value > BYTE_LIMIT) refuse();
    // The old mode, burst and dimensions are saved here because mode_select replaces the record
    // they come from, and the page check below may have to go back to them.
    const uint8_t old_mode = m_modes.record_byte(field::SCREEN_MODE);
    const uint8_t old_burst = m_modes.record_byte(field::BURST);
    const uint8_t old_columns = s.screen_width();
    const uint8_t old_rows = s.screen_rows();
    uint8_t new_mode = old_mode, burst = old_burst, active = s.active_page(), visual = s.visual_page();
    if (mode) {
        new_mode = uint8_t(*mode);
        // A mode given alone implies its burst, 1 for text and 0 for graphics; an explicit colour
        // switch then overrides it.
        burst = new_mode == 0 ? 1 : 0;
    }
    if (colour_switch) burst = *colour_switch != 0 ? 1 : 0;
    // An active page given alone moves the visual page too: active 2 shows page 2, while active 2
    // with visual 0 draws on 2 and shows 0.
    if (active_page) active = visual = uint8_t(*active_page);
    if (visual_page) visual = uint8_t(*visual_page);
    const bool mode_changes = new_mode != old_mode || burst != old_burst;
    if (!mode_changes && active == s.active_page() && visual == s.visual_page()) return;
    // A mode change with no page given returns to page 0. If just the visual page is given, the
    // active page keeps its old number and must still pass the limit below.
    if (mode_changes && !active_page && !visual_page) active = visual = 0;

    m_screen.set_cursor(s.cursor_row(), std::min(s.cursor_col(), s.screen_width()), CURSOR_HIDDEN);
    if (!m_modes.mode_select(new_mode, burst, old_columns, old_rows)) {
        m_screen.update_cursor();
        refuse();
    }
    fit_rows(old_rows);
    // Read after fit_rows, since the width rule can change the limit: 50 text rows set it to 3,
    // halved to 1 with 64 KB of video memory or less.
    const uint8_t max_page = m_modes.record_byte(field::MAX_PAGE);
    if (active > max_page || visual > max_page) {
        m_modes.mode_select(old_mode, old_burst, old_columns, old_rows);
        m_modes.ask_width_rule(old_columns, old_rows);
        m_screen.update_cursor();
        refuse();
    }

    m_screen.set_text_dimensions(m_modes.record_byte(field::COLUMNS), m_modes.record_byte(field::ROWS));
    const uint8_t hardware_mode = m_modes.record_byte(field::HARDWARE_MODE);
    // Stored before SetPages runs, because the text routine takes the visual page from the state.
    s.set_active_page(active);
    s.set_visual_page(visual);
    // Between text and graphics the attributes mean different things: a graphics screen's text
    // blanks with colour 0, and a text screen starts from its record's colours again.
    if ((old_mode == 0) != (new_mode == 0)) {
        const uint8_t attribute = m_modes.record_byte(field::TEXT_ATTRIBUTE);
        s.set_text_attribute(attribute);
        s.set_write_attribute(attribute);
        s.set_foreground(m_modes.record_byte(field::FOREGROUND));
        s.set_background(m_modes.record_byte(field::BACKGROUND));
    }
    if ((mode || colour_switch) && hardware_mode != (bios.data_area().video_mode() & BIOS_MODE_MASK)) {
        m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::SetMode));
        m_screen.home_cursor();
        m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::PaletteInit));
    }
    m_runtime.call_routine(m_modes.mode_routine(ModeRoutine::SetPages));
    // The BIOS gives a 0-based cursor position for the page; the state is 1-based, so row 0
    // becomes 1, held within the new dimensions.
    const platform::CursorState cursor = m_runtime.machine().video_bios().cursor(active);
    s.set_cursor_row(std::min<uint8_t>(uint8_t(cursor.row + 1), s.screen_rows()));
    s.set_cursor_col(std::min<uint8_t>(uint8_t(cursor.column + 1), s.screen_width()));
    m_screen.update_cursor();
}

}  // namespace basrun::console
