/*
 * Backs SCRN: with the text screen: output and width changes go to the driver, while position and
 * width are read from the runtime state.
 */
#include "console/screen_device.h"

#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"

namespace basrun::console {

void ScreenDevice::write(uint8_t character) { m_screen.console_put_char(character); }

// The state counts columns from 1, so column 1 gives 0.
uint8_t ScreenDevice::position() const { return uint8_t(m_runtime.state().cursor_col() - 1); }

uint8_t ScreenDevice::width() const { return m_runtime.state().device_width(); }

void ScreenDevice::set_width(uint8_t width) { m_screen.set_device_width(width); }

void ScreenDevice::refuse() { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

}  // namespace basrun::console
