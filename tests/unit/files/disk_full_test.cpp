// A disk that fills up under PRINT #: the flush that DOS writes short of raises 61 "Disk full"
// and leaves the file number free; what did fit stays in the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "compiler/codegen.h"
#include "host/headless_display.h"
#include "host/program_runner.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "support/capped_drive.h"

namespace basrun {
namespace {

struct DriveRun {
    std::string screen;  // what PRINT wrote
    std::string output;  // what DOS's console took: the error report
    int exit_code = -1;
};

// Runs `source` with `drive` as C:, in the condition given.
DriveRun run_on(const std::string& source, std::unique_ptr<platform::Drive> drive,
                platform::DriveCondition condition = platform::DriveCondition::Ready) {
    auto compiled = compiler::compile_program(source, "FILES.BAS", {});
    EXPECT_TRUE(compiled.compiled);
    if (!compiled.compiled) return {};
    DriveRun run;
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 5'000'000;
    options.console_output = [&run](std::span<const uint8_t> bytes) { run.output.append(bytes.begin(), bytes.end()); };
    host::Session session(options);
    session.machine().dos().drives().attach('C', std::move(drive));
    session.machine().dos().drives().set_condition('C', condition);
    EXPECT_FALSE(session.load(compiled.compiled->image.file, "C:\\FILES.EXE").has_value());
    run.exit_code = session.run().exit_code;
    run.screen = host::screen_text(session.machine().video());
    return run;
}

struct Folder {
    std::filesystem::path path;
    explicit Folder(const char* name)
        : path(std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string read(const char* name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST(DiskFull, AShortFlushIsDiskFullAndClosesTheFile) {
    const Folder folder("basrun-disk-full");
    const auto run = run_on(
        "ON ERROR GOTO full\n"
        "OPEN \"big.txt\" FOR OUTPUT AS #1\n"
        "FOR i% = 1 TO 100: PRINT #1, STRING$(48, \"x\"): NEXT\n"
        "PRINT \"not full\"\n"
        "END\n"
        "full: PRINT ERR; i%; FREEFILE\n"
        "PRINT #1, \"y\"\n"
        "END\n",
        std::make_unique<testing::CappedDrive>(folder.path, testing::CapKind::FileSize, 1000));
    // 50 bytes a line: the second 512-byte flush comes with line 21 and fits only 488 bytes.
    // The handler's PRINT # finds the number free: error 52, untrapped inside the handler.
    EXPECT_EQ(run.screen.substr(0, run.screen.find('\n')), " 61  21  1") << run.screen;
    EXPECT_NE(run.output.find("Bad file name or number"), std::string::npos) << run.output;
    EXPECT_EQ(run.exit_code, 0);
    const std::string written = folder.read("BIG.TXT");
    EXPECT_EQ(written.size(), 1000u);
    EXPECT_EQ(written.substr(0, 50), std::string(48, 'x') + "\r\n");
}

// The critical error of a drive that is not ready reaches OPEN through INT 24h as error 71,
// and leaves no file open.
TEST(CriticalError, ADriveNotReadyIsDiskNotReadyAndOpensNothing) {
    const Folder folder("basrun-not-ready");
    const auto run = run_on(
        "ON ERROR GOTO trouble\n"
        "OPEN \"x.txt\" FOR OUTPUT AS #1\n"
        "PRINT \"opened\"\n"
        "END\n"
        "trouble: PRINT ERR; FREEFILE\n"
        "END\n",
        std::make_unique<platform::HostFolderDrive>(folder.path), platform::DriveCondition::NotReady);
    EXPECT_EQ(run.screen.substr(0, run.screen.find('\n')), " 71  1") << run.screen;
}

}  // namespace
}  // namespace basrun
