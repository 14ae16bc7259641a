#pragma once
// What the fuzz targets share: one run of an image on a fresh machine, bounded and silent.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/codegen.h"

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

// What is wrong with how a run of a compiled program ended, if anything: a CPU fault, a host
// exception, an image the loader refused. Ending, running out of instructions and waiting for a
// key nothing can type are all fine.
inline std::optional<std::string> outcome_fault(const std::optional<platform::RunOutcome>& outcome) {
    if (!outcome) return "the loader refuses the compiled program";
    switch (outcome->reason) {
        case platform::StopReason::Exited:
        case platform::StopReason::InstructionLimit:
        case platform::StopReason::NoMoreKeys: return std::nullopt;
        case platform::StopReason::Fault: return "CPU fault: " + outcome->message;
        case platform::StopReason::InternalError: return outcome->message;
        case platform::StopReason::StopRequested: return "the run stopped without a request";
    }
    return "an unknown stop reason";
}

// A program of a harness's table: what it does, and its BASIC source.
struct HarnessProgram {
    const char* name;
    const char* source;
};

// The image of a program of a harness's table; one that does not compile is the harness's bug.
inline std::vector<uint8_t> compile_harness_program(const char* name, const char* source, const char* file_name) {
    auto result = compiler::compile_program(source, file_name, {});
    if (!result.compiled) {
        std::string messages;
        for (const auto& message : result.messages) messages += "\n" + message;
        throw std::logic_error(fmt::format("the program '{}' does not compile:{}", name, messages));
    }
    return std::move(result.compiled->image.file);
}

}  // namespace basrun::fuzz
