// BSAVE on a drive that takes fewer bytes than it is given: error 61, and channel 0 closed
// again, so the next BSAVE or BLOAD finds it free.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "compiler/codegen.h"
#include "host/program_runner.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "support/capped_drive.h"
#include "unit/compiler/codegen_program_run.h"

namespace basrun::files {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bsave-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The program run with drive E: taking only `room` bytes; the machine kept for its variables.
std::unique_ptr<testing::CompiledRun> run_on_nearly_full_drive(const std::string& source, size_t room,
                                                               const std::filesystem::path& folder) {
    auto run = std::make_unique<testing::CompiledRun>();
    run->compile = compiler::compile_modules({compiler::SourceModule{source, "TEST.BAS", {}}});
    EXPECT_TRUE(run->compile.compiled) << testing::joined(run->compile.messages);
    if (!run->compile.compiled) return run;
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 2'000'000;
    options.console_output = [out = &run->output](std::span<const uint8_t> bytes) {
        out->append(bytes.begin(), bytes.end());
    };
    run->session = std::make_unique<host::Session>(options);
    run->session->machine().dos().drives().attach('E', std::make_unique<testing::CappedDrive>(folder, testing::CapKind::BytesWritten, room));
    EXPECT_EQ(run->session->load(run->compile.compiled->image.file, "C:\\TEST.EXE"), std::nullopt);
    run->report = run->session->run();
    EXPECT_EQ(run->report.error, "");
    return run;
}

// The errors in the order they came; 0 where none came.
const char* const BSAVE_TWICE = R"(ON ERROR GOTO trouble
BSAVE "E:\IMAGE", 0, 100
BSAVE "E:\IMAGE", 0, 100
BLOAD "E:\IMAGE"
done% = 1
END
trouble:
n% = n% + 1
IF n% = 1 THEN first% = ERR
IF n% = 2 THEN second% = ERR
IF n% = 3 THEN third% = ERR
RESUME NEXT
)";

struct ShortCase {
    const char* what;
    size_t room;
    int16_t errors[3];
    uintmax_t file_size;
};

TEST(Bsave, AShortWriteRaisesDiskFullAndClosesTheChannel) {
    // The second BSAVE meets the same full drive: 61 again, never 55 for a channel left open.
    // What the first one wrote stays for BLOAD, which finds it short of its header's length.
    const ShortCase cases[] = {
        {"the header", 3, {61, 61, 54}, 3},
        {"the bytes", 20, {61, 61, 54}, 20},
        {"nothing", 1000, {0, 0, 0}, 107},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        auto run = run_on_nearly_full_drive(BSAVE_TWICE, c.room, folder.path());
        if (!run->session) continue;
        EXPECT_EQ(run->integer("FIRST"), c.errors[0]) << c.what;
        EXPECT_EQ(run->integer("SECOND"), c.errors[1]) << c.what;
        EXPECT_EQ(run->integer("THIRD"), c.errors[2]) << c.what;
        EXPECT_EQ(run->integer("DONE"), 1) << c.what;
        EXPECT_EQ(std::filesystem::file_size(folder.path() / "IMAGE.BAS"), c.file_size) << c.what;
        EXPECT_EQ(run->session->machine().dos().open_host_files(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace basrun::files
