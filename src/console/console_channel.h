#pragma once
// The console's print channel: the text screen driver behind the eight PRINT operations.

#include "console/print_channel.h"

namespace basrun::console {

const PrintChannel& console_print_channel();

}  // namespace basrun::console
