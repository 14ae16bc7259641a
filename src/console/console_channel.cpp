#include "console/console_channel.h"

#include <algorithm>

#include "console/channel_fit.h"
#include "console/text_screen.h"
#include "runtime/runtime_module.h"
#include "core/runtime.h"
#include "strings/string_descriptor.h"

namespace basrun::console {

namespace {

TextScreen& screen(core::Runtime& runtime) { return runtime.components().text_screen; }

strings::StringDescriptor descriptor_at(core::Runtime& runtime, uint16_t descriptor) {
    return {runtime.memory(), runtime.state().segment(), descriptor};
}

uint8_t column(core::Runtime& runtime) {
    const auto& s = runtime.state();
    if (s.console_flags() & core::console_flag::STDOUT_REDIRECTED) return uint8_t(s.stdout_column() - 1);
    return uint8_t(s.cursor_col() - 1);
}

uint8_t width(core::Runtime& runtime) { return runtime.state().screen_width(); }

void newline(core::Runtime& runtime) { screen(runtime).console_put_char(CARRIAGE_RETURN); }

void put_char(core::Runtime& runtime, uint8_t character) { screen(runtime).console_put_char(character); }

void put_string(core::Runtime& runtime, uint16_t descriptor) {
    const auto string = descriptor_at(runtime, descriptor);
    screen(runtime).put_run(string.address(), string.length());
}

void put_chars(core::Runtime& runtime, uint16_t descriptor, uint16_t count) {
    const auto string = descriptor_at(runtime, descriptor);
    screen(runtime).put_run(string.address(), std::min(count, string.length()));
}

void put_raw(core::Runtime& runtime, std::span<const uint8_t> characters) {
    for (const uint8_t character : characters) screen(runtime).console_put_char(character);
}

constexpr PrintChannel CONSOLE_CHANNEL = {
    column, width, newline, put_char, put_string, put_chars, put_raw, console_channel_fit,
};

}  // namespace

const PrintChannel& console_print_channel() { return CONSOLE_CHANNEL; }

}  // namespace basrun::console
