// The text records' mode routines: setting the mode, showing the pages, loading the default
// palette. The mode records name them in their routine table.

#include <array>

#include "console/text_screen.h"
#include "core/runtime.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"

namespace basrun::console {

namespace {

namespace field = graphics::mode_field;

constexpr uint16_t SET_ALL_PALETTE_REGISTERS = 0x1002;
constexpr uint16_t SELECT_400_SCAN_LINES = 0x1202;
constexpr uint8_t ALTERNATE_SELECT_SCAN_LINES = 0x30;
constexpr uint16_t PALETTE_REGISTERS = 16;

}  // namespace

void TextScreen::text_set_mode() {
    auto& s = state();
    auto& video = bios();
    const uint8_t bios_mode = record_byte(field::HARDWARE_MODE);
    if (s.adapter_kind() & (graphics::adapter_kind::VGA | graphics::adapter_kind::MCGA)) {
        // 25 rows are drawn on 400 scan lines: the alternate-select service chooses them for
        // the next mode set.
        platform::Registers scan_lines;
        scan_lines.ax() = SELECT_400_SCAN_LINES;
        scan_lines.set_bl(ALTERNATE_SELECT_SCAN_LINES);
        video.interrupt_10h(scan_lines);
    }
    video.set_mode(bios_mode);
    reset_cursor_shapes(uint8_t(s.insert_cursor() >> 8));
    s.set_graphics_cursor_drawn(0);
}

void TextScreen::text_set_pages() {
    compute_page_offsets();
    bios().set_active_page(state().visual_page());
}

void TextScreen::text_palette_init() {
    auto& s = state();
    if (s.palette_hardware() == 0) return;
    auto& memory = m_runtime.memory();
    const platform::FarAddress record = m_modes.record_address();
    const platform::FarAddress defaults =
        memory.read_far(record.segment, uint16_t(record.offset + field::DEFAULT_PALETTE));
    std::array<uint8_t, PALETTE_REGISTERS> registers{};
    memory.read_bytes(defaults.segment, defaults.offset, registers);
    memory.write_bytes(s.segment(), core::state::palette_registers, registers);
    s.set_byte_at(uint16_t(core::state::palette_registers + PALETTE_REGISTERS), s.border());
    // The one BIOS call that loads all 16 registers and the border together.
    platform::Registers call;
    call.ax() = SET_ALL_PALETTE_REGISTERS;
    call.es() = s.segment();
    call.dx() = core::state::palette_registers;
    bios().interrupt_10h(call);
}

}  // namespace basrun::console
