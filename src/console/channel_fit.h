#pragma once
// The line-fit rule of PRINT items, the eighth operation of both channels: an item that would
// run past the line width starts a new line first, unless it already stands at column 0.

#include <cstdint>

#include "console/print_channel.h"

namespace basrun::console {

// The rule itself, for a channel whose width is known.
bool fit_on_line(PrintChannel& channel, uint8_t width, uint16_t length);

}  // namespace basrun::console
