// The graphics records' mode routines: the width rule that sends WIDTH between the graphics
// records and to the text records, the mode set with the EGA registers reset, the pages, the
// default palette.
//
//   Sequencer 3C4h (index) / 3C5h: 02h map mask
//   Graphics controller 3CEh (index) / 3CFh: 00h set/reset, 01h enable set/reset, 03h data
//   rotate, 05h mode, 07h colour don't care, 08h bit mask

#include <array>

#include "core/runtime.h"
#include "graphics/adapter_probe.h"
#include "graphics/graphics_state.h"
#include "graphics/mode_records.h"
#include "graphics/palette_init.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace basrun::graphics {

namespace {

namespace field = mode_field;

// What a record's width rule answers for 40 x 25, 80 x 25 and the taller screens it has.
struct WidthRow {
    uint8_t screen_mode;
    WidthVerdict at_40;
    WidthVerdict at_80;
    uint8_t taller_rows[2];  // at 80 columns, besides 25; 0: none
};
constexpr WidthVerdict ACCEPT{WidthAnswer::Accept};
constexpr WidthVerdict switch_to(uint8_t mode) { return {WidthAnswer::Switch, mode}; }
constexpr WidthVerdict TEXT = switch_to(0);
constexpr WidthRow WIDTH_RULES[] = {
    {1, ACCEPT, switch_to(2), {}},
    {2, switch_to(1), ACCEPT, {}},
    {3, TEXT, ACCEPT, {}},
    {4, TEXT, ACCEPT, {}},
    {7, ACCEPT, switch_to(8), {}},
    {8, switch_to(7), ACCEPT, {}},
    {9, switch_to(7), ACCEPT, {43}},
    // 40 columns are taken as 80.
    {10, {WidthAnswer::Accept, 0, 80}, ACCEPT, {43}},
    {11, TEXT, TEXT, {30, 60}},
    {12, TEXT, TEXT, {30, 60}},
    {13, ACCEPT, TEXT, {}},
};
constexpr uint8_t STANDARD_ROWS = 25;

constexpr uint16_t SEQUENCER_INDEX = 0x3C4, SEQUENCER_DATA = 0x3C5;
constexpr uint16_t GRAPHICS_INDEX = 0x3CE, GRAPHICS_DATA = 0x3CF;
constexpr uint8_t MAP_MASK = 0x02;
constexpr uint8_t ODD_EVEN_FLAG = 0x10;
struct RegisterValue {
    uint8_t index, value;
};
// Set/reset, enable set/reset, data rotate, bit mask and colour don't care as the drawing
// operations expect them; the mode register comes from the record.
constexpr RegisterValue GRAPHICS_RESET[] = {{0x00, 0x00}, {0x01, 0x00}, {0x03, 0x00}, {0x08, 0xFF}, {0x07, 0x0F}};
constexpr uint8_t GRAPHICS_MODE_REGISTER = 0x05;

constexpr uint16_t GRAPHICS_FONT_8X8 = 0x1123;
// The heights only the 8 x 8 characters give.
constexpr uint8_t SMALL_FONT_ROWS[] = {43, 60};
constexpr uint8_t ROWS_IN_DL = 0x00;
constexpr uint8_t FIRST_EGA_MODE = 7, LAST_EGA_MODE = 10;

bool ega_planar(uint8_t screen_mode) { return screen_mode >= FIRST_EGA_MODE && screen_mode <= LAST_EGA_MODE; }
// The modes whose pages the BIOS shows; elsewhere the page is only remembered.
bool shows_pages(uint8_t screen_mode) { return screen_mode == 3 || ega_planar(screen_mode); }

}  // namespace

WidthVerdict Graphics::width_rule(uint8_t columns, uint8_t rows) {
    const uint8_t screen_mode = m_modes.record_byte(field::SCREEN_MODE);
    const WidthRow* rule = nullptr;
    for (const WidthRow& row : WIDTH_RULES)
        if (row.screen_mode == screen_mode) rule = &row;
    if (rule == nullptr) return TEXT;
    WidthVerdict verdict = TEXT;
    if (rows == STANDARD_ROWS && columns == 40) verdict = rule->at_40;
    if (rows == STANDARD_ROWS && columns == 80) verdict = rule->at_80;
    for (const uint8_t taller : rule->taller_rows)
        if (taller != 0 && rows == taller && columns == 80) verdict = ACCEPT;
    if (verdict.answer == WidthAnswer::Accept) m_modes.set_record_byte(field::ROWS, rows);
    return verdict;
}

void Graphics::set_mode() {
    auto& s = m_runtime.state();
    auto& machine = m_runtime.machine();
    auto& video = machine.video_bios();
    const uint8_t screen_mode = m_modes.record_byte(field::SCREEN_MODE);
    const uint8_t rows = m_modes.record_byte(field::ROWS);
    video.set_mode(m_modes.record_byte(field::HARDWARE_MODE));
    if (screen_mode == 1 && (s.adapter_kind() & (adapter_kind::EGA | adapter_kind::VGA))) video.set_cga_background(0);
    if (rows == SMALL_FONT_ROWS[0] || rows == SMALL_FONT_ROWS[1]) {
        platform::Registers font;
        font.ax() = GRAPHICS_FONT_8X8;
        font.set_bl(ROWS_IN_DL);
        font.set_dl(rows);
        video.interrupt_10h(font);
    }
    if (ega_planar(screen_mode)) {
        auto& ports = machine.ports();
        ports.out8(SEQUENCER_INDEX, MAP_MASK);
        ports.out8(SEQUENCER_DATA, 0x0F);
        for (const RegisterValue& reg : GRAPHICS_RESET) {
            ports.out8(GRAPHICS_INDEX, reg.index);
            ports.out8(GRAPHICS_DATA, reg.value);
        }
        ports.out8(GRAPHICS_INDEX, GRAPHICS_MODE_REGISTER);
        ports.out8(GRAPHICS_DATA, uint8_t(m_modes.record_byte(field::FLAGS) & ODD_EVEN_FLAG));
    }
}

void Graphics::set_pages() {
    auto& s = m_runtime.state();
    const uint8_t screen_mode = m_modes.record_byte(field::SCREEN_MODE);
    const uint16_t segment = m_modes.record_word(field::PAGE0_SEGMENT);
    if (!shows_pages(screen_mode)) {
        m_state.draw_segment = segment;
        return;
    }
    m_runtime.machine().video_bios().set_active_page(s.visual_page());
    m_state.draw_segment = uint16_t(segment + s.active_page() * m_modes.record_word(field::PAGE_PARAGRAPHS));
}

void Graphics::palette_init() { load_default_palette(m_runtime, m_modes); }

}  // namespace basrun::graphics
