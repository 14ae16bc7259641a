/*
 * Stands in for a disk while keeping no file data: it answers lookups from fixed rules and refuses
 * what would change a directory. Each file it opens reports size 0 and passes its calls on to
 * counters that the test owns. The reference to those counters goes from the test through the
 * drive into every file, so the counters must outlive both.
 */
#pragma once
// A drive for the kernel's tests: one file, THERE.DAT, whose flushes and writes it counts; no
// room for a new entry; the free space a test gives it.

#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/drive.h"

namespace basrun::platform::file_testing {

class RecordingDrive final : public Drive {
public:
    struct Counts {
        int flushes = 0;
        int writes = 0;
    };
    explicit RecordingDrive(Counts& counts) : m_counts(counts) {}

    // A name that is not there is a successful result holding no entry, not a Failure.
    Result<std::optional<DriveEntry>> find(DrivePath path) override {
        if (path.empty()) return std::optional(DriveEntry{"", true});
        if (path.size() == 1 && path[0] == "THERE.DAT") return std::optional(DriveEntry{"THERE.DAT"});
        return std::optional<DriveEntry>();
    }
    Result<std::vector<DriveEntry>> list(DrivePath) override { return std::vector<DriveEntry>{}; }
    // The path is not looked at: whatever the name, only OpenMode::Truncate fails. A test of a
    // missing file must therefore go through find.
    Result<std::unique_ptr<DriveFile>> open(DrivePath, FileAccess, OpenMode mode, ShareMode) override {
        if (mode == OpenMode::Truncate) return Failure{DosError::CannotMakeEntry};
        return std::unique_ptr<DriveFile>(std::make_unique<File>(m_counts));
    }
    Result<void> remove(DrivePath) override { return Failure{DosError::AccessDenied}; }
    Result<void> rename(DrivePath, DrivePath) override { return Failure{DosError::AccessDenied}; }
    Result<void> set_read_only(DrivePath, bool) override { return Failure{DosError::AccessDenied}; }
    Result<void> make_directory(DrivePath) override { return Failure{DosError::CannotMakeEntry}; }
    Result<void> remove_directory(DrivePath) override { return Failure{DosError::AccessDenied}; }
    DriveSpace space() override { return m_space; }
    void set_space(DriveSpace space) { m_space = space; }

private:
    class File final : public DriveFile {
    public:
        explicit File(Counts& counts) : m_counts(counts) {}
        uint32_t size() override { return 0; }
        size_t read(uint32_t, std::span<uint8_t>) override { return 0; }
        // Counts calls, not bytes: one write of 512 bytes adds 1. Returning the full length tells
        // the caller that nothing was cut short, although size() stays 0.
        size_t write(uint32_t, std::span<const uint8_t> bytes) override {
            ++m_counts.writes;
            return bytes.size();
        }
        void resize(uint32_t) override {}
        Result<void> lock(uint32_t, uint32_t) override { return {}; }
        Result<void> unlock(uint32_t, uint32_t) override { return {}; }
        bool locked_elsewhere(uint32_t, uint32_t) override { return false; }
        void flush() override { ++m_counts.flushes; }

    private:
        Counts& m_counts;
    };
    Counts& m_counts;
    DriveSpace m_space;
};

}  // namespace basrun::platform::file_testing
