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
#include "unit/compiler/codegen_program_run.h"

namespace basrun::files {
namespace {

using platform::DriveFile;
using platform::DrivePath;
using platform::Result;

// A file whose writes stop once the drive has taken `room` bytes in all.
class CappedFile final : public DriveFile {
public:
    CappedFile(std::unique_ptr<DriveFile> file, size_t& room) : m_file(std::move(file)), m_room(room) {}
    uint32_t size() override { return m_file->size(); }
    size_t read(uint32_t position, std::span<uint8_t> into) override { return m_file->read(position, into); }
    size_t write(uint32_t position, std::span<const uint8_t> bytes) override {
        const size_t taken = m_file->write(position, bytes.first(std::min(bytes.size(), m_room)));
        m_room -= taken;
        return taken;
    }
    void resize(uint32_t size) override { m_file->resize(size); }

private:
    std::unique_ptr<DriveFile> m_file;
    size_t& m_room;
};

class NearlyFullDrive final : public platform::Drive {
public:
    NearlyFullDrive(const std::filesystem::path& folder, size_t room) : m_drive(folder), m_room(room) {}
    Result<std::optional<platform::DriveEntry>> find(DrivePath path) override { return m_drive.find(path); }
    Result<std::vector<platform::DriveEntry>> list(DrivePath directory) override { return m_drive.list(directory); }
    Result<std::unique_ptr<DriveFile>> open(DrivePath path, platform::FileAccess access,
                                            platform::OpenMode mode) override {
        auto opened = m_drive.open(path, access, mode);
        if (!opened) return platform::Failure{opened.error()};
        return std::unique_ptr<DriveFile>(std::make_unique<CappedFile>(std::move(opened).value(), m_room));
    }
    Result<void> remove(DrivePath path) override { return m_drive.remove(path); }
    Result<void> rename(DrivePath from, DrivePath to) override { return m_drive.rename(from, to); }
    Result<void> set_read_only(DrivePath path, bool read_only) override {
        return m_drive.set_read_only(path, read_only);
    }
    platform::DriveSpace space() override { return {m_room, m_room}; }

private:
    platform::HostFolderDrive m_drive;
    size_t m_room;
};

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
    run->session->machine().dos().drives().attach('E', std::make_unique<NearlyFullDrive>(folder, room));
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
