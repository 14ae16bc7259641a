#pragma once
// What the fuzz targets share: one run of an image on a fresh machine, bounded and silent.

#include <cstdint>
#include <optional>
#include <span>

#include "host/program_runner.h"
#include "platform/machine.h"

namespace basrun::fuzz {

// The instruction limit is what bounds the time one input takes. Native code charges its bulk
// work to the budget: the run-time routines (bytes of strings and far blocks, screen cells,
// characters written one at a time), DOS (strings, handle I/O, the memory blocks a call walks)
// and the video BIOS (cells, pixels, glyph lines, bytes of a clear or a scroll, palette and DAC
// registers). The dearest charged work costs some 50 ns an instruction, twenty plain
// instructions' worth; a million instructions run every test program but the 100,000-pass
// RESUME loop, and the slowest loops found take under a second under the sanitizers.
constexpr uint64_t PROGRAM_INSTRUCTION_LIMIT = 1'000'000;
// Image bytes reach the BIOS and DOS directly, whose work is charged as well: the same limit.
// One call still runs to its end however far past the limit it goes; the longest, a string of
// 65,535 characters in a graphics mode, scrolling the screen 800 times, takes under half a
// second.
constexpr uint64_t IMAGE_INSTRUCTION_LIMIT = PROGRAM_INSTRUCTION_LIMIT;

// No drive: nothing a program names reaches the host's files. `options` brings the program's
// input (keys, standard handles); the clock, the limit and the console are the fuzzer's.
// Nothing when the loader refuses the image.
inline std::optional<platform::RunOutcome> run_bounded(std::span<const uint8_t> image, uint64_t instruction_limit,
                                                       host::RunOptions options = {}) {
    options.clock_mode = platform::ClockMode::Deterministic;
    options.console_output = [](std::span<const uint8_t>) {};
    host::Session session(options);
    if (session.load(image, "C:\\FUZZ.EXE")) return std::nullopt;
    return session.machine().run(instruction_limit);
}

}  // namespace basrun::fuzz
