#pragma once
// What the fuzz targets share: one run of an image on a fresh machine, bounded and silent.

#include <cstdint>
#include <optional>
#include <span>

#include "host/program_runner.h"
#include "platform/machine.h"

namespace basrun::fuzz {

// The instruction limit is what bounds the time one input takes. A compiled program reaches
// only run-time routines, and they charge their bulk work to the budget (bytes of strings and
// far blocks, screen cells, characters written one at a time, DOS strings and handle I/O): a
// million instructions run every test program but the 100,000-pass RESUME loop, and the
// slowest loops found take under a second under the sanitizers.
constexpr uint64_t PROGRAM_INSTRUCTION_LIMIT = 1'000'000;
// Image bytes also reach the BIOS video services directly, and a mode set (up to 256 KB of
// video memory cleared) or a character written CX times is not charged: a few times what the
// longest test program ran when the limit was set.
constexpr uint64_t IMAGE_INSTRUCTION_LIMIT = 20'000;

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
