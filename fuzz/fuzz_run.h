#pragma once
// What the fuzz targets share: one run of an image on a fresh machine, bounded and silent.

#include <cstdint>
#include <span>

#include "host/program_runner.h"

namespace basrun::fuzz {

// A few times what the longest test program runs. One instruction can be a native call that
// handles up to 64 KB (a DOS string, a run-time string routine), so this is what bounds the
// time one input takes.
constexpr uint64_t INSTRUCTION_LIMIT = 20'000;

// No drive: nothing a program names reaches the host's files.
inline void run_bounded(std::span<const uint8_t> image) {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = INSTRUCTION_LIMIT;
    options.console_output = [](std::span<const uint8_t>) {};
    host::run_image(image, "C:\\FUZZ.EXE", options);
}

}  // namespace basrun::fuzz
