/*
 * Loads the default colours of the mode whose record is in the RuntimeState, so a mode must have
 * been selected first. The record's screen mode picks the path: 3 and 4 load nothing, 13 fills all
 * 256 colour registers, 11 and 12 fill 16 of them, and the rest load the register palette the
 * record points at.
 */
#include "graphics/palette_init.h"

#include <array>

#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"
#include "platform/machine.h"

namespace basrun::graphics {

namespace {

namespace field = mode_field;

constexpr uint16_t SET_ALL_PALETTE_REGISTERS = 0x1002;
constexpr uint16_t PALETTE_REGISTERS = 16;
constexpr uint8_t BORDER_REGISTER = 16;
constexpr uint8_t NO_PALETTE_MODES[] = {3, 4};
constexpr uint8_t LINEAR_256_MODE = 13;
constexpr uint8_t VGA_REGISTER_MODES[] = {11, 12};

void load_register_palette(core::Runtime& runtime, const Modes& modes) {
    auto& s = runtime.state();
    if (s.palette_hardware() == 0) return;
    auto& memory = runtime.memory();
    const platform::FarAddress record = modes.record_address();
    const platform::FarAddress defaults =
        memory.read_far(record.segment, uint16_t(record.offset + field::DEFAULT_PALETTE));
    std::array<uint8_t, PALETTE_REGISTERS> registers{};
    memory.read_bytes(defaults.segment, defaults.offset, registers);
    memory.write_bytes(s.segment(), core::state::palette_registers, registers);
    // The border goes in as the seventeenth byte, straight after the 16 registers, because the
    // call reads 17 bytes at ES:DX.
    s.set_byte_at(uint16_t(core::state::palette_registers + PALETTE_REGISTERS), s.border());
    // The one BIOS call that loads all 16 registers and the border together.
    platform::Registers call;
    call.ax() = SET_ALL_PALETTE_REGISTERS;
    call.es() = s.segment();
    call.dx() = core::state::palette_registers;
    runtime.machine().video_bios().interrupt_10h(call);
}

void load_colour_registers(core::Runtime& runtime, uint16_t count) {
    auto& video = runtime.machine().video_bios();
    const auto table = vga_colour_table();
    // Entries are red, green, blue triples, so register 2 takes bytes 6 to 8; count must not
    // exceed the table's 256 entries.
    for (uint16_t i = 0; i < count; ++i)
        video.set_dac_register(uint8_t(i), table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
}

}  // namespace

void load_default_palette(core::Runtime& runtime, const Modes& modes) {
    const uint8_t screen_mode = modes.record_byte(field::SCREEN_MODE);
    for (const uint8_t none : NO_PALETTE_MODES)
        if (screen_mode == none) return;
    if (screen_mode == LINEAR_256_MODE) return load_colour_registers(runtime, 256);
    for (const uint8_t vga : VGA_REGISTER_MODES) {
        if (screen_mode != vga) continue;
        auto& video = runtime.machine().video_bios();
        if (runtime.state().palette_hardware() != 0) {
            // Register i gets value i so that attributes 0 to 15 select the 16 colour registers
            // loaded below, which are loaded even without palette hardware.
            for (uint8_t i = 0; i < PALETTE_REGISTERS; ++i) video.set_palette_register(i, i);
            video.set_palette_register(BORDER_REGISTER, 0);
        }
        return load_colour_registers(runtime, PALETTE_REGISTERS);
    }
    load_register_palette(runtime, modes);
}

}  // namespace basrun::graphics
