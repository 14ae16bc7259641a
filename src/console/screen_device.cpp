#include "console/screen_device.h"

#include "console/text_screen.h"
#include "core/basic_error.h"
#include "runtime/runtime_module.h"
#include "core/runtime.h"

namespace basrun::console {

namespace {

constexpr uint16_t ERROR_ILLEGAL_FUNCTION_CALL = 5;

}  // namespace

void screen_device_write(core::Runtime& runtime, uint8_t character) {
    runtime.components().text_screen.console_put_char(character);
}

uint8_t screen_device_position(core::Runtime& runtime) { return uint8_t(runtime.state().cursor_col() - 1); }

uint8_t screen_device_width(core::Runtime& runtime) { return runtime.state().device_width(); }

void screen_device_set_width(core::Runtime& runtime, uint8_t) {
    // The width negotiation between the text records comes with WIDTH.
    runtime.not_implemented("the device width of SCRN:");
}

void screen_device_refuse(core::Runtime& runtime) { core::raise_error(runtime, ERROR_ILLEGAL_FUNCTION_CALL); }

}  // namespace basrun::console
