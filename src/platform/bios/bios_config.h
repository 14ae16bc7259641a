#pragma once
// The settings of a machine's BIOS: what POST would have found and when the machine was
// switched on.

#include <array>
#include <cstdint>

namespace basrun::platform {

struct CalendarTime {
    uint16_t year;
    uint8_t month;  // 1-12
    uint8_t day;    // 1-31
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    friend constexpr bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// Equipment word bits 5-4: the video mode POST selected.
enum class InitialVideoMode : uint8_t {
    AdapterBios = 0,  // EGA, VGA: the adapter's own BIOS took over
    Colour40x25 = 1,
    Colour80x25 = 2,
    Monochrome80x25 = 3,
};

struct BiosConfig {
    // Port base addresses in table order, 0 for absent; list present ports without gaps.
    std::array<uint16_t, 4> serial_ports = {0x3F8, 0x2F8, 0, 0};
    std::array<uint16_t, 3> parallel_ports = {0x378, 0, 0};
    uint8_t floppy_drives = 0;
    bool math_coprocessor = true;
    bool game_port = true;
    InitialVideoMode initial_video_mode = InitialVideoMode::AdapterBios;
    uint16_t memory_kb = 640;
    // A fixed default keeps deterministic runs identical; a front-end passes the host's time.
    CalendarTime power_on = {2026, 1, 1, 0, 0, 0};
};

}  // namespace basrun::platform
