#pragma once
// Runs module images on a fresh machine with the run-time module, output captured.

#include <memory>
#include <string>

#include "host/program_runner.h"
#include "platform/machine.h"
#include "support/module_image.h"

namespace basrun::testing {

struct ProgramRun {
    std::unique_ptr<host::Session> session;
    BuiltImage image;
    host::RunReport report;
    std::string output;
};

inline std::unique_ptr<ProgramRun> run_modules(std::vector<ModuleSource> modules, const ImageOptions& options = {},
                                               uint64_t instruction_limit = 1'000'000,
                                               std::function<void(platform::MachineConfig&)> configure = {}) {
    auto run = std::make_unique<ProgramRun>();
    host::RunOptions run_options;
    run_options.clock_mode = platform::ClockMode::Deterministic;
    run_options.instruction_limit = instruction_limit;
    run_options.configure_machine = std::move(configure);
    run_options.console_output = [out = &run->output](std::span<const uint8_t> bytes) {
        out->append(bytes.begin(), bytes.end());
    };
    run->session = std::make_unique<host::Session>(run_options);
    run->image = build_module_image(std::move(modules), options);
    if (auto error = run->session->load(run->image.file, "C:\\TEST.EXE")) {
        run->report = {host::EXIT_BASRUN_FAILURE, *error};
        return run;
    }
    run->report = run->session->run();
    return run;
}

inline std::unique_ptr<ProgramRun> run_main(std::function<void(ModuleCode&)> code, const ImageOptions& options = {}) {
    ModuleSource main;
    main.code = std::move(code);
    std::vector<ModuleSource> modules;
    modules.push_back(std::move(main));
    return run_modules(std::move(modules), options);
}

// A program that loops for ever, stopped after its start-up by the instruction limit: the
// run-time is then live for a benchmark or a test to drive through its C++ API.
inline std::unique_ptr<ProgramRun> idle_program(uint16_t variable_bytes = 0x200,
                                                std::function<void(platform::MachineConfig&)> configure = {}) {
    ImageOptions options;
    options.variable_bytes = variable_bytes;
    ModuleSource main;
    main.code = [](ModuleCode& m) {
        auto loop = m.a().new_label();
        m.a().bind(loop).jmp(loop);
    };
    std::vector<ModuleSource> modules;
    modules.push_back(std::move(main));
    return run_modules(std::move(modules), options, 200, std::move(configure));
}

}  // namespace basrun::testing
