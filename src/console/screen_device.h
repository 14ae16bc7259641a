#pragma once
// The SCRN: device's own routines, for the device table of OPEN: writing goes through the text
// screen driver, POS is the cursor's column and the width is the device width. Opening and
// closing are the generic character device's; every other slot refuses.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class TextScreen;

class ScreenDevice {
public:
    ScreenDevice(core::Runtime& runtime, TextScreen& screen) : m_runtime(runtime), m_screen(screen) {}

    void write(uint8_t character);
    // 0-based.
    uint8_t position() const;
    uint8_t width() const;
    // WIDTH "SCRN:", n and WIDTH # on an open SCRN: file.
    void set_width(uint8_t width);
    // Every slot the device does not offer: error 5.
    [[noreturn]] void refuse();

private:
    core::Runtime& m_runtime;
    TextScreen& m_screen;
};

}  // namespace basrun::console
