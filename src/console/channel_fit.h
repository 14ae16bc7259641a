#pragma once
// The line-fit rule of PRINT items, the eighth operation of both channel tables: an item that
// would run past the line width starts a new line first, unless it already stands at column 0.

#include <cstdint>

#include "console/print_channel.h"

namespace basrun::console {

// The console's: the width is the screen's.
bool console_channel_fit(core::Runtime& runtime, uint16_t length);
// The rule itself, for a channel whose width is known.
bool fit_on_line(core::Runtime& runtime, const PrintChannel& channel, uint8_t width, uint16_t length);

}  // namespace basrun::console
