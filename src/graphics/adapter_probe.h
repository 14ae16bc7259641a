#pragma once
// The adapter probe: which display adapter and monitor the machine has, how much video memory,
// and which VGA modes the BIOS offers, found by asking the video BIOS through INT 10h and by
// reading the BIOS data area and ROM signatures, as a program on a real PC would.

#include <cstdint>

#include "platform/memory.h"

namespace basrun::platform {
class Machine;
}

namespace basrun::graphics {

using platform::FarAddress;

// AdapterKind bits.
namespace adapter_kind {
constexpr uint8_t MDA = 0x01;
constexpr uint8_t CGA = 0x02;
constexpr uint8_t EGA = 0x04;
constexpr uint8_t VGA = 0x08;
constexpr uint8_t MCGA = 0x10;
constexpr uint8_t HERCULES = 0x20;
constexpr uint8_t ALT400 = 0x40;
}  // namespace adapter_kind

// MonitorKind bits.
namespace monitor_kind {
constexpr uint8_t MONO = 0x01;
constexpr uint8_t COLOUR = 0x02;
constexpr uint8_t ENHANCED = 0x04;
constexpr uint8_t ANALOG_MONO = 0x08;
constexpr uint8_t ANALOG_COLOUR = 0x10;
}  // namespace monitor_kind

// The VGA mode bits as the BIOS functionality table keeps them (byte 2: bit n = mode 10h + n).
namespace vga_mode {
constexpr uint8_t MODE_11H = 0x02;
constexpr uint8_t MODE_12H = 0x04;
constexpr uint8_t MODE_13H = 0x08;
constexpr uint8_t ALL = MODE_11H | MODE_12H | MODE_13H;
}  // namespace vga_mode

enum class PaletteHardware : uint8_t { No, Yes };

struct ProbeResult {
    uint8_t adapter = adapter_kind::CGA;
    uint8_t monitor = monitor_kind::COLOUR;
    uint16_t video_kb = 16;
    PaletteHardware palette_hardware = PaletteHardware::No;
    uint8_t vga_modes = 0;
    uint8_t equipment = 0;  // the low byte of the BIOS equipment word seen at the probe
    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// The equipment byte's video bits say monochrome (80 x 25 on the monochrome adapter).
constexpr bool equipment_says_monochrome(uint8_t equipment) { return (equipment & 0x30) == 0x30; }

// Runs the probe. `scratch` is 64 bytes of emulated memory the functionality-state call may
// fill (the caller's free stack space).
ProbeResult adapter_probe(platform::Machine& machine, FarAddress scratch);

}  // namespace basrun::graphics
