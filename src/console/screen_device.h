#pragma once
// The SCRN: device's own routines, for the device table of OPEN: writing goes through the text
// screen driver, POS is the cursor's column and the width is the device width. Opening and
// closing are the generic character device's; every other slot refuses.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

void screen_device_write(core::Runtime& runtime, uint8_t character);
// 0-based.
uint8_t screen_device_position(core::Runtime& runtime);
uint8_t screen_device_width(core::Runtime& runtime);
// WIDTH "SCRN:", n and WIDTH # on an open SCRN: file.
void screen_device_set_width(core::Runtime& runtime, uint8_t width);
// Every slot the device does not offer: error 5.
[[noreturn]] void screen_device_refuse(core::Runtime& runtime);

}  // namespace basrun::console
