#include "console/console_channel.h"

#include "console/channel_fit.h"
#include "core/runtime.h"

namespace basrun::console {

// Placeholder until the text screen driver provides the console's operations.
namespace {

[[noreturn]] void missing(core::Runtime& runtime) { runtime.not_implemented("the console print channel"); }

constexpr PrintChannel CONSOLE_CHANNEL{
    [](core::Runtime& rt) -> uint8_t { missing(rt); },
    [](core::Runtime& rt) -> uint8_t { missing(rt); },
    [](core::Runtime& rt) { missing(rt); },
    [](core::Runtime& rt, uint8_t) { missing(rt); },
    [](core::Runtime& rt, uint16_t) { missing(rt); },
    [](core::Runtime& rt, uint16_t, uint16_t) { missing(rt); },
    [](core::Runtime& rt, std::span<const uint8_t>) { missing(rt); },
    console_channel_fit,
};

}  // namespace

const PrintChannel& console_print_channel() { return CONSOLE_CHANNEL; }

}  // namespace basrun::console
