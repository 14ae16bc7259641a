/*
 * Finds out which display adapter is at work, its monitor and its memory, by asking the video BIOS
 * from the newest call to the oldest. The functionality call comes first, the EGA call only if
 * that one is not answered, and last the equipment byte, which can still give an MDA. One
 * ProbeResult is passed along and filled in, and what no step sets keeps its default. The 640 x
 * 400 and Hercules checks must come after this, since they refine an adapter already found.
 */
#include "graphics/adapter_probe.h"

#include <algorithm>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/registers.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace basrun::graphics {

namespace {

using platform::BIOS_DATA_SEGMENT;
using platform::BiosDataArea;
using platform::Registers;

constexpr uint8_t FUNCTIONALITY_STATE = 0x1B;
constexpr uint8_t ALTERNATE_SELECT = 0x12;
constexpr uint8_t EGA_INFORMATION = 0x10;
constexpr uint8_t HERCULES_DRIVER = 0xEF;
constexpr uint16_t FUNCTIONALITY_MEMORY_CODE = 0x31;  // in the state buffer
constexpr uint16_t STATIC_TABLE_VGA_MODES = 0x02;     // modes 10h-13h
constexpr uint8_t VGA_CONTROL_ACTIVE = 0x01;
constexpr uint8_t SWITCHES_ENHANCED = 0x09;
constexpr uint16_t HERCULES_CONFIG_PORT = 0x3BF;
constexpr uint8_t HERCULES_ALLOW_GRAPHICS = 0x01;

// The 640 x 400 check's signatures.
constexpr uint16_t MACHINE_ROM_SEGMENT = 0xFC00;
constexpr uint16_t MACHINE_ROM_SIGNATURE = 0x0050;
constexpr uint8_t MACHINE_SIGNATURE[] = {0x4F, 0x4C, 0x49, 0x56};
constexpr uint16_t MODEL_SEGMENT = 0xF000;
constexpr uint16_t MODEL_WORD = 0xFFFD;
constexpr uint16_t REFUSED_MODELS[] = {0xFF46, 0xFE00};
constexpr uint16_t OPTION_ROM_SEGMENT = 0xC000;
constexpr uint16_t OPTION_ROM_MARK = 0xAA55;
constexpr uint16_t DISPLAY_INFORMATION_BOTH = 0xA0;

// Code 0 is 64 KB and code 3 is 256 KB.
uint16_t memory_code_kb(uint8_t code) { return uint16_t((code + 1) * 64); }

// Takes the registers by value, so the caller's request stays as it was and the answer comes back
// as a copy.
Registers int_10h(platform::Machine& machine, Registers regs) {
    machine.video_bios().interrupt_10h(regs);
    return regs;
}

// The machine must show the whole signature and must not be a refused model; then the option ROM
// at C000h decides. With no ROM there the answer is yes.
bool alt400_present(platform::Memory& memory) {
    for (uint16_t i = 0; i < std::size(MACHINE_SIGNATURE); ++i)
        if (memory.read8(MACHINE_ROM_SEGMENT, uint16_t(MACHINE_ROM_SIGNATURE + i)) != MACHINE_SIGNATURE[i])
            return false;
    // The word is read low byte first, so the BIOS model byte at F000:FFFE is its high half:
    // 0xFE00 stands for model FEh after a 00h.
    const uint16_t model = memory.read16(MODEL_SEGMENT, MODEL_WORD);
    if (std::find(std::begin(REFUSED_MODELS), std::end(REFUSED_MODELS), model) != std::end(REFUSED_MODELS))
        return false;
    if (memory.read16(OPTION_ROM_SEGMENT, 0x0000) != OPTION_ROM_MARK) return true;
    if (memory.read16(OPTION_ROM_SEGMENT, 0x003C) == 0x4150) return true;
    if (memory.read16(OPTION_ROM_SEGMENT, 0x0010) != 0x4C4F) return false;
    const uint16_t kind = memory.read16(OPTION_ROM_SEGMENT, 0x0022);
    const uint8_t display = memory.read8(BIOS_DATA_SEGMENT, BiosDataArea::EGA_CONTROL);
    // The first kind is enough by itself. The second counts only while the two display bits are
    // not both set: 0x80 passes, 0xA0 does not.
    return kind == 0x4756 || (kind == 0x4745 && (display & DISPLAY_INFORMATION_BOTH) != DISPLAY_INFORMATION_BOTH);
}

// Only NotAnswered lets the EGA call follow. NoAnalogDisplay is a final answer that leaves the
// defaults in place.
enum class FunctionalityAnswer : uint8_t { Found, NotAnswered, NoAnalogDisplay };

// Step 1, the functionality-state call.
FunctionalityAnswer probe_functionality(platform::Machine& machine, FarAddress scratch, ProbeResult& result) {
    auto& memory = machine.memory();
    Registers regs;
    regs.set_ah(FUNCTIONALITY_STATE);
    regs.bx() = 0;
    regs.es() = scratch.segment;
    regs.di() = scratch.offset;
    // A BIOS that knows the call returns its number in AL; otherwise the scratch buffer holds
    // nothing to read.
    if (int_10h(machine, regs).al() != FUNCTIONALITY_STATE) return FunctionalityAnswer::NotAnswered;

    // The state buffer, 64 bytes at the caller's scratch address, begins with a far pointer to the
    // static table, whose mode bits are read below.
    const FarAddress table = memory.read_far(scratch.segment, scratch.offset);
    result.monitor = monitor_kind::ANALOG_MONO | monitor_kind::ANALOG_COLOUR;
    result.vga_modes =
        uint8_t(memory.read8(table.segment, uint16_t(table.offset + STATIC_TABLE_VGA_MODES)) & vga_mode::ALL);
    result.adapter = adapter_kind::MCGA;
    result.video_kb =
        memory_code_kb(memory.read8(scratch.segment, uint16_t(scratch.offset + FUNCTIONALITY_MEMORY_CODE)));
    // Mode 12h separates the two adapters: an MCGA lacks it, so the values set so far are final.
    if ((result.vga_modes & vga_mode::MODE_12H) == 0) return FunctionalityAnswer::Found;

    const uint8_t vga_control = memory.read8(BIOS_DATA_SEGMENT, BiosDataArea::VGA_CONTROL);
    const uint8_t switches = memory.read8(BIOS_DATA_SEGMENT, BiosDataArea::EGA_SWITCHES) & 0x0F;
    result.adapter = adapter_kind::VGA;
    result.palette_hardware = PaletteHardware::Yes;
    if ((vga_control & VGA_CONTROL_ACTIVE) != 0) return FunctionalityAnswer::Found;
    // The VGA is not the active display: the switches and the equipment byte say what is.
    if (equipment_says_monochrome(result.equipment)) {
        result.monitor = monitor_kind::ANALOG_MONO;
        result.vga_modes = 0;
    } else if (switches <= SWITCHES_ENHANCED) {
        result.monitor = monitor_kind::ANALOG_COLOUR;
    } else {
        // Drops the modes, memory and adapter already filled in and keeps only the equipment byte,
        // which the caller still reads.
        result = ProbeResult{.equipment = result.equipment};
        return FunctionalityAnswer::NoAnalogDisplay;
    }
    return FunctionalityAnswer::Found;
}

// Step 2, the EGA information call.
bool probe_ega(platform::Machine& machine, ProbeResult& result) {
    Registers regs;
    regs.set_ah(ALTERNATE_SELECT);
    regs.set_bl(EGA_INFORMATION);
    const Registers answer = int_10h(machine, regs);
    // A BIOS without this call leaves BL as it was, while an EGA puts its memory code there.
    if (answer.bl() == EGA_INFORMATION) return false;
    // BH tells whether the EGA is set up for monochrome. If the equipment byte disagrees, another
    // adapter is the active one and the EGA is not reported.
    if ((answer.bh() != 0) != equipment_says_monochrome(result.equipment)) return false;
    result.adapter = adapter_kind::EGA;
    result.palette_hardware = PaletteHardware::Yes;
    result.video_kb = memory_code_kb(answer.bl());
    const uint8_t switches = answer.cl() & 0x0F;
    // Setting 9 is the enhanced monitor, lower ones such as 8 are colour, and higher ones such as
    // 0Bh are monochrome.
    result.monitor = switches == SWITCHES_ENHANCED  ? monitor_kind::ENHANCED
                     : switches > SWITCHES_ENHANCED ? monitor_kind::MONO
                                                    : monitor_kind::COLOUR;
    return true;
}

}  // namespace

ProbeResult adapter_probe(platform::Machine& machine, FarAddress scratch) {
    auto& memory = machine.memory();
    ProbeResult result;
    result.equipment = memory.read8(BIOS_DATA_SEGMENT, BiosDataArea::EQUIPMENT);

    const FunctionalityAnswer answer = probe_functionality(machine, scratch, result);
    const bool found = answer == FunctionalityAnswer::Found ||
                       (answer == FunctionalityAnswer::NotAnswered && probe_ega(machine, result));
    // Not reached after NoAnalogDisplay with a monochrome equipment byte, as that case was settled
    // as a monochrome VGA.
    if (!found && equipment_says_monochrome(result.equipment)) {
        result.adapter = adapter_kind::MDA;
        result.monitor = monitor_kind::MONO;
        result.video_kb = 4;
    }
    constexpr uint8_t ALT400_CANDIDATES = adapter_kind::CGA | adapter_kind::EGA | adapter_kind::VGA;
    if ((result.adapter & ALT400_CANDIDATES) != 0 && alt400_present(memory)) {
        // Added to the adapter's own bit, not put in its place. A picture of 640 x 400 at one bit
        // a pixel takes 32000 bytes, so the memory is raised to at least 32 KB; an EGA with 256 KB
        // keeps its figure.
        result.adapter |= adapter_kind::ALT400;
        result.video_kb = std::max<uint16_t>(result.video_kb, 32);
    }

    Registers regs;
    regs.set_ah(HERCULES_DRIVER);
    regs.dx() = 0xFFFF;
    const Registers driver = int_10h(machine, regs);
    // DL still at FFh means that no driver answered. The adapter must be exactly MDA, so a driver
    // loaded beside another active adapter changes nothing.
    if (driver.dl() != 0xFF && result.adapter == adapter_kind::MDA) {
        result.adapter = adapter_kind::HERCULES;
        result.video_kb = driver.dh() == 0 ? 32 : 64;
        // The card ignores a switch to graphics until this bit is set, so it is allowed here, once
        // the card is known.
        machine.ports().out8(HERCULES_CONFIG_PORT, HERCULES_ALLOW_GRAPHICS);
    }
    return result;
}

}  // namespace basrun::graphics
