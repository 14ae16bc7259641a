#pragma once
// The folders of the run-time module are layers, lowest first. A folder includes its own
// headers, the platform's and abi/'s, and those of the folders before it; never one after it.
//
//   core      the RuntimeState, start-up and the ends of a program, frames, hook lists,
//             messages, interrupt and memory services, arrays
//   strings   string space, the block heap, the string functions
//   graphics  the mode records, the adapter probe, mode selection
//   console   the text screen, the print channels, PRINT and number text
//   files     the file table, OPEN and CLOSE, the device dispatch, sequential file I/O
//   numeric   conversions and the LONG helpers
//   errors    the dispatcher, the handler search, RESUME, the report, the line trace
//   runtime   the module assembled (runtime_module.h), which joins what a lower layer asks
//             of a higher one
//
// A folder new to the run-time takes its place in this list; the layering test fails until it
// has one.

#include <array>
#include <string_view>

namespace basrun::runtime {

constexpr std::array<std::string_view, 8> RUNTIME_LAYERS = {
    "core", "strings", "graphics", "console", "files", "numeric", "errors", "runtime",
};

// What every layer may include.
constexpr std::array<std::string_view, 2> FOUNDATIONS = {"platform", "abi"};

}  // namespace basrun::runtime
