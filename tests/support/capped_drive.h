/*
 * Forwards drive operations to a real host folder and shortens writes once a limit is reached, so
 * a program under test sees a full disk without one being filled. open() wraps the folder's file
 * in a CappedFile, which passes every call through except write(). That one works out its
 * allowance from the drive's shared kind and room, and reports the shorter count to its caller as
 * a short write rather than an error.
 */
#pragma once
// A host-folder drive whose files stop taking bytes: a disk that fills up. The limit is either
// the size no file may grow past, or the bytes the whole drive takes in all, whatever is
// rewritten.

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/dos/drive.h"
#include "platform/dos/host_folder_drive.h"

namespace basrun::testing {

enum class CapKind { FileSize, BytesWritten };

class CappedDrive final : public platform::Drive {
public:
    CappedDrive(const std::filesystem::path& folder, CapKind kind, size_t limit)
        : m_folder(folder), m_kind(kind), m_room(limit) {}

    platform::Result<std::optional<platform::DriveEntry>> find(platform::DrivePath path) override {
        return m_folder.find(path);
    }
    platform::Result<std::vector<platform::DriveEntry>> list(platform::DrivePath directory) override {
        return m_folder.list(directory);
    }
    platform::Result<std::unique_ptr<platform::DriveFile>> open(platform::DrivePath path, platform::FileAccess access,
                                                                platform::OpenMode mode,
                                                                platform::ShareMode share) override {
        // The folder applies access, mode and share checks first; a failed open is passed on as it
        // is, and no wrapper is made.
        auto file = m_folder.open(path, access, mode, share);
        if (!file) return platform::Failure{file.error()};
        return std::unique_ptr<platform::DriveFile>(std::make_unique<CappedFile>(std::move(file).value(), *this));
    }
    platform::Result<void> remove(platform::DrivePath path) override { return m_folder.remove(path); }
    platform::Result<void> rename(platform::DrivePath from, platform::DrivePath to) override {
        return m_folder.rename(from, to);
    }
    platform::Result<void> set_read_only(platform::DrivePath path, bool read_only) override {
        return m_folder.set_read_only(path, read_only);
    }
    platform::Result<void> make_directory(platform::DrivePath path) override { return m_folder.make_directory(path); }
    platform::Result<void> remove_directory(platform::DrivePath path) override {
        return m_folder.remove_directory(path);
    }
    // A drive that caps each file cannot tell what is free.
    platform::DriveSpace space() override { return {m_kind == CapKind::FileSize ? 0 : m_room, m_room}; }

private:
    // Holds a reference to the drive, so the drive must outlive every file it opened.
    class CappedFile final : public platform::DriveFile {
    public:
        CappedFile(std::unique_ptr<platform::DriveFile> file, CappedDrive& drive)
            : m_file(std::move(file)), m_drive(drive) {}
        uint32_t size() override { return m_file->size(); }
        size_t read(uint32_t position, std::span<uint8_t> into) override { return m_file->read(position, into); }
        size_t write(uint32_t position, std::span<const uint8_t> bytes) override {
            // For FileSize with a limit of 10, a write at position 8 has room for 2 bytes. The
            // test for a position at or past the limit keeps the unsigned subtraction from
            // wrapping to a huge room.
            const size_t room = m_drive.m_kind == CapKind::FileSize
                                    ? (position >= m_drive.m_room ? 0 : m_drive.m_room - position)
                                    : m_drive.m_room;
            const size_t taken = m_file->write(position, bytes.first(std::min(room, bytes.size())));
            // Charges what the inner file really took, not what was asked. With a limit of 10,
            // writing 6 bytes leaves 4 for all files together, even if the next write covers the
            // same 6 bytes.
            if (m_drive.m_kind == CapKind::BytesWritten) m_drive.m_room -= taken;
            return taken;
        }
        void resize(uint32_t size) override { m_file->resize(size); }
        platform::Result<void> lock(uint32_t offset, uint32_t length) override { return m_file->lock(offset, length); }
        platform::Result<void> unlock(uint32_t offset, uint32_t length) override {
            return m_file->unlock(offset, length);
        }
        bool locked_elsewhere(uint32_t offset, uint32_t length) override {
            return m_file->locked_elsewhere(offset, length);
        }
        void flush() override { m_file->flush(); }

    private:
        std::unique_ptr<platform::DriveFile> m_file;
        CappedDrive& m_drive;
    };

    platform::HostFolderDrive m_folder;
    CapKind m_kind;
    // Constant for FileSize; for BytesWritten it counts down to 0 and is never given back, not
    // even by remove().
    size_t m_room;
};

}  // namespace basrun::testing
