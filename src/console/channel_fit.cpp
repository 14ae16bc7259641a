/*
 * Ends the channel's current line when the next item would not fit on it, and reports whether the
 * item did not fit.
 */
#include "console/channel_fit.h"

namespace basrun::console {

namespace {

constexpr uint16_t LONGEST_FITTING_ITEM = 255;

}  // namespace

bool fit_on_line(PrintChannel& channel, uint8_t width, uint16_t length) {
    const uint8_t column = channel.channel_column();
    // With width 80 and column 70, length 10 fits and 11 does not. The result is true even at
    // column 0, where no newline is sent.
    if (length <= LONGEST_FITTING_ITEM && width >= column && width - column >= length) return false;
    if (column != 0) channel.channel_newline();
    return true;
}

}  // namespace basrun::console
