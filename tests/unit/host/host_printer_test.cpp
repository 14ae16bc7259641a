// Printers on the host: the bytes a program prints reach the host file or standard error,
// whichever way the run ends.

#include "host/host_printer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "host/program_runner.h"
#include "host/source_compilation.h"
#include "platform/clock.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/parallel_port.h"
#include "platform/machine.h"
#include "support/dos_program.h"

using namespace basrun;
using basrun::testing::Program;
using platform::Reg;

namespace {

constexpr std::string_view PRINTED = "to the printer\r\n";
constexpr uint16_t PRN = 4;

struct PrinterFolder {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("basrun-printer-" + std::to_string(std::random_device{}()));
    PrinterFolder() { std::filesystem::create_directories(folder); }
    ~PrinterFolder() { std::filesystem::remove_all(folder); }
    std::filesystem::path printer() const { return folder / "LPT1.PRN"; }
    std::string printed() const {
        std::ifstream in(printer(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

host::RunOptions printer_options(const PrinterFolder& folder) {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 1'000'000;
    options.console_output = [](std::span<const uint8_t>) {};
    options.printers[0] = folder.printer().string();
    // Held bytes would leave after 50 ms of host time; with the host's clock stopped only the
    // end of the run lets them out.
    options.configure_machine = [](platform::MachineConfig& config) {
        config.host_clock = [] { return uint64_t(0); };
        config.host_sleep = [](uint64_t) {};
    };
    return options;
}

}  // namespace

TEST(HostPrinter, WhatAProgramPrintsIsInTheFileWhicheverWayItEnds) {
    struct Ending {
        const char* name;
        void (*emit)(Program&);
    };
    const Ending endings[] =
        {
            {"exit", [](Program& p) { p.a.movi(Reg::AX, 0x4C00).int_(0x21); }},
            {"invalid instruction", [](Program& p) { p.a.byte(0xFF).byte(0xFF); }},
            {"halt with interrupts off", [](Program& p) { p.a.cli().hlt(); }},
            {"instruction limit",
             [](Program& p) {
        auto loop = p.a.new_label();
        p.a.bind(loop).jmp(loop);
             }},
            {"waiting for a key nothing types", [](Program& p) { p.a.movi(Reg::AX, 0x0800).int_(0x21); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        PrinterFolder folder;
        Program program;
        program.write(PRN, PRINTED);
        ending.emit(program);
        host::run_image(program.executable(), "C:\\TEST.EXE", printer_options(folder));
        EXPECT_EQ(folder.printed(), PRINTED);
    }
}

// A BASIC program's own ways to end. The printer is fed at the port while the program runs, as
// the run-time's printer driver will feed it.
TEST(HostPrinter, ABasicProgramsEndsWriteThePrinterOut) {
    struct Ending {
        const char* name;
        const char* source;
        const char* keys;
        const char* error;  // basrun's message: only the limit has one
    };
    const Ending endings[] = {
        {"END", "FOR i = 1 TO 1000: NEXT\nEND\n", "", ""},
        {"an untrapped error", "FOR i = 1 TO 1000: NEXT\nERROR 5\n", "", ""},
        {"Ctrl-Break", "LINE INPUT a$\n", "ab{Ctrl+Break}", ""},
        {"the instruction limit", "DO: LOOP\n", "", "instruction limit reached"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        PrinterFolder folder;
        const auto source = folder.folder / "PROGRAM.BAS";
        std::ofstream(source) << ending.source;
        const auto compiled = host::compile_source_file(source);
        ASSERT_TRUE(compiled.messages.empty()) << compiled.messages.front();
        auto options = printer_options(folder);
        if (*ending.keys) {
            std::string error;
            options.key_script = host::parse_key_script(ending.keys, error);
        }
        host::Session session(options);
        ASSERT_EQ(session.load(compiled.image, "C:\\PROGRAM.EXE"), std::nullopt);
        platform::Machine& machine = session.machine();
        // A byte each time the printer is ready for the next.
        constexpr platform::Clocks BYTE_TIME = platform::PRINTER_BUSY_TIME + platform::PRINTER_ACK_TIME + 1;
        for (size_t i = 0; i < PRINTED.size(); ++i) {
            machine.scheduler().schedule_in(1 + i * BYTE_TIME, [&machine, c = PRINTED[i]] {
                machine.ports().out8(platform::PARALLEL_PORT_378, uint8_t(c));
                machine.ports().out8(platform::PARALLEL_PORT_378 + 2, 0x0D);
                machine.ports().out8(platform::PARALLEL_PORT_378 + 2, 0x0C);
            });
        }
        const host::RunReport report = session.run();
        EXPECT_EQ(report.error, ending.error);
        EXPECT_EQ(report.exit_code, *ending.error ? host::EXIT_BASRUN_FAILURE : 0);
        EXPECT_EQ(folder.printed(), PRINTED);
    }
}

// SIGINT and SIGTERM end the process at once: the signal handler writes the held bytes out. The
// program prints, then computes until a signal comes (raised by the machine in virtual time, so
// the bytes are held when it lands).
TEST(HostPrinter, ASignalWritesThePrinterOutBeforeTheProcessEnds) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        PrinterFolder folder;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Program program;
            program.write(PRN, PRINTED);
            auto loop = program.a.new_label();
            program.a.bind(loop).jmp(loop);
            auto options = printer_options(folder);
            options.instruction_limit = 0;
            host::Session session(options);
            if (session.load(program.executable(), "C:\\TEST.EXE")) _exit(10);
            session.machine().scheduler().schedule_in(platform::clocks_from_ms(100),
                                                      [signal_number] { raise(signal_number); });
            session.run();
            _exit(11);  // not reached when the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(folder.printed(), PRINTED);
    }
}

TEST(HostPrinter, TheFileIsMadeAtTheFirstByteAndAppendedTo) {
    PrinterFolder folder;
    Program silent;
    silent.a.movi(Reg::AX, 0x4C00).int_(0x21);
    host::run_image(silent.executable(), "C:\\TEST.EXE", printer_options(folder));
    EXPECT_FALSE(std::filesystem::exists(folder.printer())) << "nothing printed, no file";

    for (int run = 0; run < 2; ++run) {
        Program printing;
        printing.write(PRN, PRINTED).a.movi(Reg::AX, 0x4C00).int_(0x21);
        host::run_image(printing.executable(), "C:\\TEST.EXE", printer_options(folder));
    }
    EXPECT_EQ(folder.printed(), std::string(PRINTED) + std::string(PRINTED));
}

// A file that cannot be written is a printer in trouble: the write fails through INT 24h (DOS
// answers fail while no program handles it), and the port reports the error.
TEST(HostPrinter, AFileThatCannotBeMadeIsAPrinterError) {
    PrinterFolder folder;
    auto options = printer_options(folder);
    options.printers[0] = (folder.folder / "no such folder" / "LPT1.PRN").string();
    Program program;
    program.write(PRN, "x");
    program.a.pushr(Reg::AX).popr(Reg::BX).movi(Reg::AX, 0x4C00).int_(0x21);
    host::Session session(options);
    ASSERT_EQ(session.load(program.executable(), "C:\\TEST.EXE"), std::nullopt);
    session.run();
    EXPECT_EQ(session.machine().cpu().regs().bx(), 83) << "fail on INT 24h";
    session.machine().scheduler().advance_by(platform::PRINTER_BUSY_TIME + platform::PRINTER_ACK_TIME);
    EXPECT_EQ(session.machine().ports().in8(platform::PARALLEL_PORT_378 + 1), 0xC7) << "not busy, error, off line";
}
