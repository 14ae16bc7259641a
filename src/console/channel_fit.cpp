#include "console/channel_fit.h"

#include "console/console_channel.h"

namespace basrun::console {

namespace {

constexpr uint16_t LONGEST_FITTING_ITEM = 255;

}  // namespace

bool fit_on_line(core::Runtime& runtime, const PrintChannel& channel, uint8_t width, uint16_t length) {
    const uint8_t column = channel.channel_column(runtime);
    if (length <= LONGEST_FITTING_ITEM && width >= column && width - column >= length) return false;
    if (column != 0) channel.channel_newline(runtime);
    return true;
}

bool console_channel_fit(core::Runtime& runtime, uint16_t length) {
    const PrintChannel& channel = console_print_channel();
    return fit_on_line(runtime, channel, channel.channel_width(runtime), length);
}

}  // namespace basrun::console
