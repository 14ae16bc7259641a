#pragma once
// The display hardware of a machine: which adapter is plugged in, how much memory an EGA has,
// which monitor hangs off it, and whether the machine adds the 640 x 400 two-colour mode. A
// test boots a CGA or a Hercules machine by changing this.

#include <cstdint>

namespace basrun::platform {

enum class DisplayAdapter : uint8_t { Mda, Cga, Hercules, Ega, Vga, Mcga };

enum class Monitor : uint8_t {
    Mono,      // TTL monochrome (MDA, Hercules, EGA in mono mode)
    Colour,    // 200-line TTL colour
    Enhanced,  // 350-line TTL colour
    AnalogMono,
    AnalogColour,
};

// The 640 x 400 two-colour graphics hardware (BIOS mode 40h) some colour machines carry on
// their CGA, EGA or VGA, identified by signature bytes in the machine ROM.
enum class Alt400 : uint8_t { Absent, Present };

struct DisplayConfig {
    DisplayAdapter adapter = DisplayAdapter::Vga;
    Monitor monitor = Monitor::AnalogColour;
    // EGA only: 64, 128 or 256. The VGA always has 256 KB, the MCGA 64 KB.
    uint16_t ega_memory_kb = 256;
    Alt400 alt400 = Alt400::Absent;
};

// The video memory an adapter carries, in KB.
constexpr uint16_t video_memory_kb(const DisplayConfig& config) {
    switch (config.adapter) {
        case DisplayAdapter::Mda: return 4;
        case DisplayAdapter::Cga: return 16;
        case DisplayAdapter::Hercules: return 64;
        // Only 64, 128 and 256 KB cards were made; any other setting counts as the next one up.
        case DisplayAdapter::Ega: return config.ega_memory_kb <= 64 ? 64 : config.ega_memory_kb <= 128 ? 128 : 256;
        case DisplayAdapter::Vga: return 256;
        case DisplayAdapter::Mcga: return 64;
    }
    return 0;
}

constexpr bool is_monochrome_display(const DisplayConfig& config) {
    return config.monitor == Monitor::Mono || config.monitor == Monitor::AnalogMono ||
           config.adapter == DisplayAdapter::Mda || config.adapter == DisplayAdapter::Hercules;
}

constexpr bool has_ega_registers(DisplayAdapter adapter) {
    return adapter == DisplayAdapter::Ega || adapter == DisplayAdapter::Vga || adapter == DisplayAdapter::Mcga;
}

// Whether the machine offers the 640 x 400 mode: the setting on a colour CGA, EGA or VGA.
// Its 32 KB page lies in one plane of an EGA or VGA, which a 64 KB EGA's 16 KB planes
// cannot hold.
constexpr bool alt400_available(const DisplayConfig& config) {
    if (config.alt400 != Alt400::Present || is_monochrome_display(config)) return false;
    switch (config.adapter) {
        case DisplayAdapter::Cga:
        case DisplayAdapter::Vga: return true;
        case DisplayAdapter::Ega: return video_memory_kb(config) >= 128;
        default: return false;
    }
}

}  // namespace basrun::platform
