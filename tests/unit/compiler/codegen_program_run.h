/*
 * Takes BASIC source through the compiler, loads the resulting EXE image into a new session, runs
 * it and keeps everything for inspection. compile_and_run_modules does the work and the other run
 * functions wrap it; run_ok adds the checks for a quiet, successful run. The result holds the
 * compiler's tables and the machine's memory together, because a reader needs both: offset_of
 * finds a variable in the tables, then its bytes are read from the data segment. The readers
 * therefore need a program that compiled and a session that was created.
 */
#pragma once
// Compiles BASIC source, runs it on a fresh machine and reads its variables from the data
// segment after the run, for the code generator's end-to-end tests.

#include <gtest/gtest.h>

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

// A reader's type is part of its name because the BASIC suffix is part of the variable: A% and A$
// are separate variables with separate offsets.
struct CompiledRun {
    compiler::CompileResult compile;
    std::unique_ptr<host::Session> session;
    host::RunReport report;
    std::string output;
    size_t module = 0;  // whose variables the readers below read

    // The data-segment offset of the module-level scalar `name` with suffix `suffix`.
    uint16_t offset_of(const std::string& name, char suffix) const {
        // at() throws when module is not the index of a compiled module.
        const auto& compiled = compile.compiled->modules.at(module);
        const auto& program = compiled.program;
        for (const auto& [index, offset] : compiled.variable_offsets) {
            // Names are compared exactly, and the tests pass them in upper case whatever the
            // source uses. The suffix comes from the symbol's type, so a variable typed without a
            // written suffix is found as well.
            const auto& symbol = program.symbols[size_t(index)];
            if (symbol.name == name && compiler::suffix_of_type(symbol.type.kind) == suffix) return offset;
        }
        // A misspelt name ends the test with an exception instead of reading some other variable's
        // bytes.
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
        // The four bytes are copied into the float unchanged; converting the integer's value would
        // give a different number.
        const uint32_t bits = session->machine().memory().read32(data_segment(), offset_of(name, '!'));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string string_value(const std::string& name) {
        auto& memory = session->machine().memory();
        // The variable itself is a descriptor of two words, the length and then the offset of the
        // characters in the same data segment.
        const uint16_t descriptor = offset_of(name, '$');
        const uint16_t length = memory.read16(data_segment(), descriptor);
        const uint16_t address = memory.read16(data_segment(), uint16_t(descriptor + 2));
        std::string text;
        for (uint16_t i = 0; i < length; ++i) text += char(memory.read8(data_segment(), uint16_t(address + i)));
        return text;
    }
    // The bytes of a fixed-length string (or any variable) as they lie in memory.
    std::string bytes(const std::string& name, char suffix, uint16_t length) {
        // No descriptor is followed here: the caller gives the length, because a fixed-length
        // string has its characters in place.
        auto& memory = session->machine().memory();
        const uint16_t at = offset_of(name, suffix);
        std::string text;
        for (uint16_t i = 0; i < length; ++i) text += char(memory.read8(data_segment(), uint16_t(at + i)));
        return text;
    }
    double double_value(const std::string& name) {
        const uint16_t offset = offset_of(name, '#');
        auto& memory = session->machine().memory();
        // The low half comes first in memory, the high half 4 bytes later.
        const uint64_t bits = uint64_t(memory.read32(data_segment(), offset)) |
                              uint64_t(memory.read32(data_segment(), uint16_t(offset + 4))) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// Compiles the modules (the first is the main module), runs the image and keeps the machine.
inline std::unique_ptr<CompiledRun> compile_and_run_modules(const std::vector<compiler::SourceModule>& sources,
                                                            uint64_t instruction_limit = 2'000'000) {
    auto run = std::make_unique<CompiledRun>();
    run->compile = compiler::compile_modules(sources);
    // Without a program the session stays null; callers check compile.compiled before they use a
    // reader.
    if (!run->compile.compiled) return run;
    host::RunOptions options;
    // The clock mode keeps a run from depending on the speed of the host, and the instruction
    // limit bounds a program that would loop forever.
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = instruction_limit;
    // The callback keeps a pointer into the CompiledRun. That object is on the heap, so its
    // address stays the same when the unique_ptr is returned; returning the struct by value would
    // leave the pointer dangling.
    options.console_output = [out = &run->output](std::span<const uint8_t> bytes) {
        out->append(bytes.begin(), bytes.end());
    };
    run->session = std::make_unique<host::Session>(options);
    // load returns an error text on failure. It is put into the report, where run_ok finds it, and
    // the program is not started.
    if (auto error = run->session->load(run->compile.compiled->image.file, "C:\\TEST.EXE")) {
        run->report = {host::EXIT_BASRUN_FAILURE, *error};
        return run;
    }
    run->report = run->session->run();
    return run;
}

// The file name matters to tests that look at messages: error reports then speak of module TEST.
inline std::unique_ptr<CompiledRun> compile_and_run(const std::string& source, uint64_t instruction_limit = 2'000'000) {
    return compile_and_run_modules({compiler::SourceModule{source, "TEST.BAS", {}}}, instruction_limit);
}

// Each line gets a newline, the last one too, so an exact comparison must include it; an empty
// list gives an empty text.
inline std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// A run that must compile and end without output (no error report): the test then reads the
// variables.
inline std::unique_ptr<CompiledRun> run_ok(const std::vector<compiler::SourceModule>& sources) {
    // These checks are not fatal, so the caller gets the run back in any case and must test
    // compile.compiled before it reads variables.
    auto run = compile_and_run_modules(sources);
    EXPECT_TRUE(run->compile.compiled) << joined(run->compile.messages);
    if (run->compile.compiled) {
        EXPECT_EQ(run->report.error, "");
        EXPECT_EQ(run->output, "");
    }
    return run;
}

inline std::unique_ptr<CompiledRun> run_ok(const std::string& source) {
    return run_ok({compiler::SourceModule{source, "TEST.BAS", {}}});
}

}  // namespace basrun::testing
