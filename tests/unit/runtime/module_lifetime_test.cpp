// A run-time module's life on a machine that goes on after it, as CHAIN and
// SHELL will have it: one instance ends and another starts on the same machine.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "abi/errors.h"
#include "abi/routines.h"
#include "core/runtime.h"
#include "host/program_runner.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/module_image.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

struct Machine {
    Machine() {
        host::RunOptions options;
        options.clock_mode = platform::ClockMode::Deterministic;
        options.instruction_limit = 1'000'000;
        options.console_output = [this](std::span<const uint8_t> bytes) { output.append(bytes.begin(), bytes.end()); };
        session = std::make_unique<host::Session>(options);
    }
    // A program whose untrapped error goes through the whole error path: the
    // dispatcher, the report and the program's end.
    host::RunReport run_failing_program() {
        ModuleSource main;
        main.code = [](ModuleCode& m) {
            m.a().push(basrun::abi::error::ILLEGAL_FUNCTION_CALL);
            m.call(basrun::abi::routine::ERROR);
            m.call(basrun::abi::routine::END);
        };
        const BuiltImage image = build_module_image({main});
        if (auto error = session->load(image.file, "C:\\TEST.EXE")) return {host::EXIT_BASRUN_FAILURE, *error};
        return session->run();
    }
    // Runs the code at `at` as a far call from nowhere would reach it.
    platform::RunOutcome enter(platform::FarAddress at) {
        auto& cpu = session->machine().cpu();
        cpu.clear_halt();
        cpu.regs().cs() = at.segment;
        cpu.regs().ip = at.offset;
        return session->machine().run(100);
    }

    std::string output;
    std::unique_ptr<host::Session> session;
};

TEST(RuntimeModuleLifetime, ASecondModuleRunsAProgramWhereAFirstOneEnded) {
    Machine machine;
    platform::FarAddress peek_of_the_first;
    {
        runtime::RuntimeModule first(machine.session->machine());
        peek_of_the_first = first.runtime().routine_address(basrun::abi::routine::PEEK);
    }
    const host::RunReport report = machine.run_failing_program();
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_NE(machine.output.find("Illegal function call"), std::string::npos) << machine.output;
    ASSERT_NE(machine.session->runtime(), nullptr);
    EXPECT_NE(machine.session->runtime()->main_code_segment(), peek_of_the_first.segment)
        << "the second module has a block of its own";

    const platform::RunOutcome late_call = machine.enter(peek_of_the_first);
    EXPECT_EQ(late_call.reason, platform::StopReason::Fault);
    EXPECT_NE(late_call.message.find("retired native routine \"PEEK\""), std::string::npos) << late_call.message;
}

// The loader brings a fresh module in for each program and the one before goes:
// its handlers are retired even where the next module takes over its memory, as
// here, where its stubs now hold the new module's handler numbers.
TEST(RuntimeModuleLifetime, TheModuleOfAProgramBeforeIsRetiredWhenTheNextComesIn) {
    Machine machine;
    ASSERT_EQ(machine.run_failing_program().exit_code, 0);
    const platform::FarAddress error_stub = machine.session->runtime()->routine_address(basrun::abi::routine::ERROR);
    auto& memory = machine.session->machine().memory();
    const uint16_t first_handler = memory.read16(error_stub.segment, uint16_t(error_stub.offset + 1));
    machine.output.clear();
    ASSERT_EQ(machine.run_failing_program().exit_code, 0);
    EXPECT_NE(machine.output.find("Illegal function call"), std::string::npos) << machine.output;

    auto& machine_itself = machine.session->machine();
    try {
        machine_itself.natives().handler(first_handler)(machine_itself.cpu());
        ADD_FAILURE() << "the first module's ERROR ran";
    } catch (const platform::CpuFault& fault) {
        EXPECT_NE(std::string(fault.what()).find("retired native routine \"ERROR\""), std::string::npos)
            << fault.what();
    }
}

}  // namespace
