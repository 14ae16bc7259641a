#pragma once
// A program on a real machine whose statements are test steps: the program
// reaches an INT 60h with AX = i for step i, so each step drives the text
// screen driver through its C++ API in the middle of a run, with the run-time's
// state live, and the program then ends as any does. The machine is kept for
// looking at afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/routines.h"
#include "console/console_channel.h"
#include "console/text_screen.h"
#include "core/runtime.h"
#include "host/headless_display.h"
#include "host/program_runner.h"
#include "platform/bios/bios.h"
#include "platform/bios/video_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/module_image.h"

namespace basrun::testing {

constexpr uint8_t TEST_STEP_VECTOR = 0x60;
constexpr uint16_t TEXT_SEGMENT = 0xB800;

struct ConsoleMachine;
using Step = std::function<void(ConsoleMachine&)>;

struct MachineSetup {
    platform::DisplayConfig display{};  // VGA with an analog colour monitor
    // false: CON writes on the emulated screen as basrun's own runs have it.
    bool capture_console = true;
    bool redirect_stdout = false;
    // Standard input redirected from these bytes, delivered as they are (no host line ends).
    std::optional<std::string> standard_input;
    // The machine as the program finds it, before the run-time starts.
    std::function<void(platform::Machine&)> before_start;
    // What the program does after the steps; empty: END.
    std::function<void(ModuleCode&)> ending;
};

struct ConsoleMachine {
    std::unique_ptr<host::Session> session;
    BuiltImage image;
    host::RunReport report;
    std::string console;          // what DOS wrote to CON
    std::string standard_output;  // what reached a redirected standard output
    size_t standard_output_writes = 0;
    std::vector<Step> steps;
    size_t input_read = 0;  // how much of the standard input was delivered

    platform::Machine& machine() { return session->machine(); }
    runtime::RuntimeModule& module() { return *session->module(); }
    core::Runtime& runtime() { return module().runtime(); }
    core::RuntimeState& state() { return runtime().state(); }
    console::TextScreen& screen() { return module().text_screen; }
    console::PrintChannel& channel() { return module().console_channel; }
    platform::Memory& memory() { return machine().memory(); }

    // A cell of page 0 of colour text memory.
    uint8_t character_at(uint8_t row, uint8_t column) {
        return memory().read8(TEXT_SEGMENT, uint16_t(((row - 1) * state().screen_width() + column - 1) * 2));
    }
    uint8_t attribute_at(uint8_t row, uint8_t column) {
        return memory().read8(TEXT_SEGMENT, uint16_t(((row - 1) * state().screen_width() + column - 1) * 2 + 1));
    }
    // A row of the displayed page as the headless front-end shows it, trailing
    // blanks trimmed.
    std::string row_text(uint8_t row) {
        const std::string text = host::screen_text(machine().video());
        size_t begin = 0;
        for (uint8_t at = 1; at < row; ++at) begin = text.find('\n', begin) + 1;
        return text.substr(begin, text.find('\n', begin) - begin);
    }
    void put(std::string_view text) {
        for (const char c : text) screen().console_put_char(uint8_t(c));
    }
    // PRINT's way with a string: through the console channel, from a descriptor
    // in the data segment.
    void print_string(std::string_view text) {
        const uint16_t descriptor = image.layout.variables.front();
        const uint16_t ds = state().segment();
        memory().write16(ds, descriptor, uint16_t(text.size()));
        memory().write16(ds, uint16_t(descriptor + 2), uint16_t(descriptor + 4));
        for (size_t i = 0; i < text.size(); ++i) memory().write8(ds, uint16_t(descriptor + 4 + i), uint8_t(text[i]));
        channel().channel_put_string(descriptor);
    }
    void set_flags(uint8_t bits) { state().set_console_flags(uint8_t(state().console_flags() | bits)); }
    void clear_flags(uint8_t bits) { state().set_console_flags(uint8_t(state().console_flags() & ~bits)); }
};

inline std::unique_ptr<ConsoleMachine> run_steps(std::vector<Step> steps, MachineSetup setup = {}) {
    auto run = std::make_unique<ConsoleMachine>();
    run->steps = std::move(steps);
    ConsoleMachine* const machine = run.get();

    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 5'000'000;
    options.display_hardware = setup.display;
    if (setup.capture_console) {
        options.console_output = [machine](std::span<const uint8_t> bytes) {
            machine->console.append(bytes.begin(), bytes.end());
        };
    }
    options.configure_machine = [machine, redirect_stdout = setup.redirect_stdout,
                                 input = setup.standard_input](platform::MachineConfig& config) {
        if (redirect_stdout) {
            auto& output = config.standard_handles[platform::StandardStream::Output];
            output.kind = platform::HandleKind::Redirected;
            output.write = [machine](std::span<const uint8_t> bytes) {
                machine->standard_output.append(bytes.begin(), bytes.end());
                ++machine->standard_output_writes;
                return bytes.size();
            };
        }
        if (input) {
            auto& in = config.standard_handles[platform::StandardStream::Input];
            in.kind = platform::HandleKind::Redirected;
            in.read = [machine, text = *input](std::span<uint8_t> into) {
                const size_t count = std::min(into.size(), text.size() - machine->input_read);
                std::copy_n(text.begin() + long(machine->input_read), count, into.begin());
                machine->input_read += count;
                return count;
            };
        }
    };
    run->session = std::make_unique<host::Session>(options);
    auto& pc = run->session->machine();
    const platform::FarAddress hook = pc.bios().code_area().bind_interrupt(
        "console test step", [machine](platform::Cpu& cpu) { machine->steps.at(cpu.regs().ax())(*machine); });
    pc.memory().write_far(0, TEST_STEP_VECTOR * 4, hook);
    if (setup.before_start) setup.before_start(pc);

    ModuleSource main;
    const size_t count = run->steps.size();
    main.code = [count, ending = setup.ending](ModuleCode& m) {
        for (size_t step = 0; step < count; ++step)
            m.a().movi(platform::Reg::AX, uint16_t(step)).int_(TEST_STEP_VECTOR);
        if (ending)
            ending(m);
        else
            m.call(basrun::abi::routine::END);
    };
    ImageOptions image_options;
    image_options.variable_bytes = 0x200;
    run->image = build_module_image({main}, image_options);
    if (auto error = run->session->load(run->image.file, "C:\\TEST.EXE")) {
        run->report = {host::EXIT_BASRUN_FAILURE, *error};
        return run;
    }
    run->report = run->session->run();
    EXPECT_EQ(run->report.error, "");
    return run;
}

}  // namespace basrun::testing
