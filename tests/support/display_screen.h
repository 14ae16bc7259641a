#pragma once
// Machines with a chosen display, and text put on their screen through the video BIOS, for the
// front-ends' tests.

#include <cstdint>
#include <string_view>

#include "platform/bios/video_bios.h"
#include "platform/machine.h"

namespace basrun::testing {

inline platform::MachineConfig display_config(platform::DisplayAdapter adapter, platform::Monitor monitor) {
    platform::MachineConfig config;
    config.display = {adapter, monitor, 256};
    return config;
}

// Writes at a place through the BIOS, the way a program's PRINT lands in video memory.
inline void print_at(platform::Machine& machine, uint8_t row, uint8_t column, std::string_view text,
                     uint8_t attribute) {
    auto& bios = machine.video_bios();
    for (size_t index = 0; index < text.size(); ++index) {
        bios.set_cursor_position(0, row, uint8_t(column + index));
        bios.write_character(0, uint8_t(text[index]), attribute, 1, platform::WithAttribute::Yes);
    }
}

}  // namespace basrun::testing
