#pragma once
// Compiles BASIC source, runs it on a fresh machine and reads its variables from the data
// segment after the run, for the code generator's end-to-end tests.

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "compiler/codegen.h"
#include "core/runtime.h"
#include "core/runtime_state.h"
#include "host/program_runner.h"
#include "platform/machine.h"

namespace basrun::testing {

struct CompiledRun {
    compiler::CompileResult compile;
    std::unique_ptr<host::Session> session;
    host::RunReport report;
    std::string output;

    // The data-segment offset of the module-level scalar `name` with suffix `suffix`.
    uint16_t offset_of(const std::string& name, char suffix) const {
        const auto& program = compile.compiled->program;
        for (const auto& [index, offset] : compile.compiled->variable_offsets) {
            const auto& symbol = program.symbols[size_t(index)];
            if (symbol.name == name && compiler::suffix_of_type(symbol.type.kind) == suffix) return offset;
        }
        throw std::logic_error("no variable " + name + suffix);
    }
    uint16_t data_segment() { return session->runtime()->state().segment(); }
    int16_t integer(const std::string& name) {
        return int16_t(session->machine().memory().read16(data_segment(), offset_of(name, '%')));
    }
    int32_t long_value(const std::string& name) {
        return int32_t(session->machine().memory().read32(data_segment(), offset_of(name, '&')));
    }
    float single(const std::string& name) {
        const uint32_t bits = session->machine().memory().read32(data_segment(), offset_of(name, '!'));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string string_value(const std::string& name) {
        auto& memory = session->machine().memory();
        const uint16_t descriptor = offset_of(name, '$');
        const uint16_t length = memory.read16(data_segment(), descriptor);
        const uint16_t address = memory.read16(data_segment(), uint16_t(descriptor + 2));
        std::string text;
        for (uint16_t i = 0; i < length; ++i) text += char(memory.read8(data_segment(), uint16_t(address + i)));
        return text;
    }
    double double_value(const std::string& name) {
        const uint16_t offset = offset_of(name, '#');
        auto& memory = session->machine().memory();
        const uint64_t bits = uint64_t(memory.read32(data_segment(), offset)) |
                              uint64_t(memory.read32(data_segment(), uint16_t(offset + 4))) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

inline std::unique_ptr<CompiledRun> compile_and_run(const std::string& source, uint64_t instruction_limit = 2'000'000) {
    auto run = std::make_unique<CompiledRun>();
    run->compile = compiler::compile_program(source, "TEST.BAS", {});
    if (!run->compile.compiled) return run;
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = instruction_limit;
    options.console_output = [out = &run->output](std::span<const uint8_t> bytes) {
        out->append(bytes.begin(), bytes.end());
    };
    run->session = std::make_unique<host::Session>(options);
    if (auto error = run->session->load(run->compile.compiled->image.file, "C:\\TEST.EXE")) {
        run->report = {host::EXIT_BASRUN_FAILURE, *error};
        return run;
    }
    run->report = run->session->run();
    return run;
}

}  // namespace basrun::testing
