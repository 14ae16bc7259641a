/*
 * Runs small DOS programs through the host's program runner and checks the exit code, console
 * output and error message that come back. Programs are assembled in memory, wrapped as an MZ file
 * by one helper and executed by another on a deterministic clock with an instruction limit, so a
 * run gives the same result each time and cannot hang the test. Later tests leave the runner
 * aside: one opens files through a session's DOS kernel to see which drives exist, and one maps
 * host paths to DOS paths.
 */
#include "host/program_runner.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "examples/example_programs.h"
#include "platform/cpu/assembler.h"
#include "platform/dos/dos_kernel.h"
#include "platform/loader/mz_image.h"
#include "platform/machine.h"

using namespace basrun;
using platform::Assembler;
using platform::Reg;

namespace {

struct Captured {
    std::string output;
    host::RunReport report;
};

// Runs the file with CON's output collected in the result. The limit ends a program that would
// otherwise loop for good, and empty `keys` leave the key script unset.
Captured run(std::span<const uint8_t> file, uint64_t limit = 10'000'000, std::string_view keys = {}) {
    Captured c;
    host::RunOptions options;
    if (!keys.empty()) {
        std::string error;
        options.key_script = host::parse_key_script(keys, error);
        // A bad key script is recorded as a test failure with the parser's message, but the run
        // still goes ahead.
        EXPECT_TRUE(options.key_script) << error;
    }
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = limit;
    // The lambda holds a reference to `c`, which outlives the run_image call below.
    options.console_output = [&](std::span<const uint8_t> bytes) { c.output.append(bytes.begin(), bytes.end()); };
    c.report = host::run_image(file, "C:\\TEST.EXE", options);
    return c;
}

// Wraps assembled code as a minimal MZ file with a stack of its own.
std::vector<uint8_t> executable(const Assembler& code) {
    platform::MzImage image;
    image.load_image = code.finish();
    // The stack segment starts right behind the code and SP starts at 200h, its top. The 20h extra
    // paragraphs requested below are 20h * 16 = 200h bytes, just enough to hold it, so the two
    // numbers must change together.
    image.stack = {uint16_t(image.load_paragraphs()), 0x200};
    image.min_extra_paragraphs = 0x20;
    return platform::write_mz_image(image).value();
}

TEST(Examples, CommittedFilesAreCurrentAndRunAsDocumented) {
    for (const auto& example : examples::example_programs()) {
        SCOPED_TRACE(example.file_name);
        std::ifstream in(std::filesystem::path(BASRUN_SOURCE_DIR) / "examples" / example.file_name, std::ios::binary);
        ASSERT_TRUE(in) << "run make_examples examples/ to write it";
        // Reads raw bytes through stream buffer iterators, which skip no white space, so the
        // comparison is exact.
        const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(committed, example.image) << "regenerate with make_examples examples/";

        // The freshly built image is run, not the committed file, so a stale file on disk does not
        // hide whether the example still behaves.
        const auto result = run(example.image, 10'000'000, example.keys);
        EXPECT_EQ(result.report.error, "");
        EXPECT_EQ(result.report.exit_code, example.expected_exit_code);
        EXPECT_EQ(result.output, example.expected_output);
    }
}

TEST(ProgramRunner, ExitCodeComesFromDosTerminate) {
    for (uint8_t code : {0, 1, 7, 255}) {
        Assembler a;
        // DOS function 4Ch takes the exit code in AL: code 7 gives AX = 4C07h.
        a.movi(Reg::AX, uint16_t(0x4C00 | code)).int_(0x21);
        EXPECT_EQ(run(executable(a)).report.exit_code, code);
    }
}

TEST(ProgramRunner, BadFilesGetAMessageAndExitCodeTwo) {
    // In order: nothing at all, half a signature, a signature whose header is cut off, and a file
    // long enough for a header but without the signature.
    const std::vector<std::vector<uint8_t>> files = {
        {},
        {'M'},
        {'M', 'Z', 0, 0},
        std::vector<uint8_t>(100, 0x41),
    };
    for (const auto& file : files) {
        const auto result = run(file);
        EXPECT_EQ(result.report.exit_code, host::EXIT_BASRUN_FAILURE);
        EXPECT_FALSE(result.report.error.empty());
    }
}

TEST(ProgramRunner, GarbageCodeFaultsInsteadOfCrashing) {
    Assembler a;
    // FFh is an opcode group selected by the middle three bits of the next byte. In a second FFh
    // those bits are 7, which the group leaves undefined.
    a.byte(0xFF).byte(0xFF).byte(0xFF);  // no such instruction
    const auto result = run(executable(a));
    EXPECT_EQ(result.report.exit_code, host::EXIT_BASRUN_FAILURE);
    EXPECT_NE(result.report.error.find("invalid instruction"), std::string::npos) << result.report.error;
}

TEST(ProgramRunner, RunawayProgramStopsAtTheInstructionLimit) {
    Assembler a;
    auto loop = a.new_label();
    a.bind(loop).jmp(loop);
    const auto result = run(executable(a), 5000);
    EXPECT_EQ(result.report.exit_code, host::EXIT_BASRUN_FAILURE);
    EXPECT_EQ(result.report.error, "instruction limit reached");
}

TEST(ProgramRunner, HaltWithInterruptsOffIsAFault) {
    Assembler a;
    // With interrupts disabled, no timer tick can wake the CPU again, so waiting would last for
    // good.
    a.cli().hlt();
    const auto result = run(executable(a));
    EXPECT_EQ(result.report.exit_code, host::EXIT_BASRUN_FAILURE);
    EXPECT_NE(result.report.error.find("halted"), std::string::npos);
}

// A host exception that escapes the emulation (here out of CON's output when the program
// writes a character) ends the run as a fault does: exit code 2 and one message.
TEST(ProgramRunner, AnEscapedHostExceptionIsAnInternalError) {
    Assembler a;
    // Function 02h writes the character in DL, which sets off the throw. The 4C00h exit behind it
    // would give code 0, so a swallowed exception would show up as a wrong exit code.
    a.movi(Reg::AX, 0x0200).movi(Reg::DX, 'x').int_(0x21).movi(Reg::AX, 0x4C00).int_(0x21);
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.console_output = [](std::span<const uint8_t>) { throw std::logic_error("broken invariant"); };
    const auto report = host::run_image(executable(a), "C:\\TEST.EXE", options);
    EXPECT_EQ(report.exit_code, host::EXIT_BASRUN_FAILURE);
    EXPECT_EQ(report.error, "internal error: broken invariant");
}

// The timer keeps running while the CPU waits: a halted program wakes at every tick.
TEST(ProgramRunner, HaltWaitsForTheTimerTick) {
    Assembler a;
    auto loop = a.new_label();
    // HLT needs interrupts enabled to wake up. CX counts the wakes.
    a.sti().movi(Reg::CX, 0);
    // The sum is duplicated because one copy goes back into CX and the other is used up by the
    // compare with 18. The first wake makes CX 1 and the loop ends when it reaches 18, about one
    // second of ticks at the PC's 18.2 per second.
    a.bind(loop).hlt().pushr(Reg::CX).push(1).add().dup().popr(Reg::CX).push(18).cmp().jl(loop);
    // The low byte 2Ah is 42, an exit code that a fault would not give.
    a.movi(Reg::AX, 0x4C2A).int_(0x21);
    EXPECT_EQ(run(executable(a)).report.exit_code, 42);
}

// Random bytes as whole files and as code behind a valid header: the host never crashes or
// hangs; every run ends with an exit, a fault or the instruction limit.
TEST(ProgramRunner, RandomBytesNeverCrashTheHost) {
    // A fixed seed repeats the same 300 rounds on every run, so a failing round can be reproduced.
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 1 to 600 bytes, never empty.
        std::vector<uint8_t> bytes(1 + size_t(random() % 600));
        for (auto& b : bytes) b = uint8_t(random());
        // Every other round gets the MZ signature, so that random header fields are reached rather
        // than the file being refused at its first two bytes.
        if (round % 2 == 0 && bytes.size() > 2) {
            bytes[0] = 'M';
            bytes[1] = 'Z';
        }
        // The result is ignored: returning at all is what counts here.
        run(bytes, 20000);

        Assembler a;
        a.bytes(bytes);
        const auto result = run(executable(a), 20000);
        if (result.report.exit_code == host::EXIT_BASRUN_FAILURE) {
            EXPECT_FALSE(result.report.error.empty());
        }
    }
}

// The options' drives are all the machine has: no C: from the folder the test runs in.
TEST(Session, TheDrivesAreTheOptionsDrives) {
    std::random_device seed;
    // The random suffix keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("basrun-session-" + std::to_string(seed()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the two bytes are on disk
    // before the session opens the file. The mixed-case name is found below as HELLO.TXT.
    std::ofstream(folder / "Hello.txt") << "hi";
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.drives = {{'D', folder}};
    {
        // The inner block destroys the session before the folder is removed.
        host::Session session(options);
        platform::DosKernel& dos = session.machine().dos();
        // Drives are numbered from A as 0, so 2 is C.
        EXPECT_EQ(dos.drives().drive(2), nullptr) << "no C: unless the host gives one";
        EXPECT_EQ(dos.open("C:\\HELLO.TXT", 0).error(), platform::DosError::PathNotFound);
        auto handle = dos.open("D:\\HELLO.TXT", 0);
        ASSERT_TRUE(handle);
        std::array<uint8_t, 8> bytes{};
        EXPECT_EQ(dos.read(handle.value(), bytes).value(), 2);
    }
    std::filesystem::remove_all(folder);
}

// A path under a mapped folder keeps its subfolders in upper case. A file outside the mapped
// folders, like the last one, is reduced to its name in the root of C:.
TEST(DosPath, FilesInsideADriveFolderKeepTheirPath) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "basrun-drive";
    std::filesystem::create_directories(root / "games");
    const std::vector<host::DriveMapping> drives = {{'C', root}};
    EXPECT_EQ(host::dos_path_for(root / "games" / "space.exe", drives), "C:\\GAMES\\SPACE.EXE");
    EXPECT_EQ(host::dos_path_for(root / "prog.exe", drives), "C:\\PROG.EXE");
    EXPECT_EQ(host::dos_path_for("/elsewhere/prog.exe", drives), "C:\\PROG.EXE");
}

}  // namespace
