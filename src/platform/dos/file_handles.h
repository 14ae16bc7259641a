#pragma once
// Files open through DOS: the part of the system file table after the standard devices and the
// host's redirections (handle_io.cpp has the entries before it).
//
//   file table entry   stands for
//   0-5                AUX, CON, PRN, the redirections (handle_io.cpp)
//   6                  NUL, once a program opens it
//   7-39               a file on a drive opened with 3Ch/3Dh, shared by the handles dup'ed
//                      from it
//
// An entry keeps the file's position; DOS positions are 32 bits and wrap.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/dos/device_information.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"
#include "platform/dos/psp.h"
#include "platform/dos/standard_handles.h"

namespace basrun::platform {

// Function 3Dh's AL: the access (FileAccess) in bits 0-2, the sharing mode (ShareMode) in
// bits 4-6; bit 7, a child inheriting the handle, changes nothing here.
constexpr uint8_t FILE_ACCESS_MASK = 0x07;
constexpr uint8_t FILE_SHARE_SHIFT = 4;
constexpr uint8_t FILE_SHARE_MASK = 0x07;

// Function 42h's AL.
enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };

// The largest file a FAT16 disk holds (its largest volume is 2 GB): no write makes a file
// longer.
constexpr uint32_t FILE_SIZE_LIMIT = 0x7FFFFFFF;

class DiskFile {
public:
    DiskFile(std::unique_ptr<DriveFile> file, FileAccess access, uint8_t drive)
        : m_file(std::move(file)), m_access(access), m_drive(drive) {}

    bool readable() const { return m_access != FileAccess::Write; }
    bool writable() const { return m_access != FileAccess::Read; }
    uint8_t drive() const { return m_drive; }
    WriteState write_state() const { return m_write_state; }
    uint32_t position() const { return m_position; }
    uint32_t size() { return m_file->size(); }

    // The bytes read from the position on; fewer than asked at the end of the file.
    uint16_t read(std::span<uint8_t> into);
    // The bytes written at the position; fewer when the drive takes no more or the file
    // would pass FILE_SIZE_LIMIT. Writing nothing cuts or extends the file to the position, as
    // DOS does.
    uint16_t write(std::span<const uint8_t> bytes);
    uint32_t seek(int32_t offset, SeekOrigin origin);
    // Whether another open has locked one of the `count` bytes from the position on.
    bool locked_elsewhere(size_t count) { return m_file->locked_elsewhere(m_position, uint32_t(count)); }
    Result<void> lock(uint32_t offset, uint32_t length) { return m_file->lock(offset, length); }
    Result<void> unlock(uint32_t offset, uint32_t length) { return m_file->unlock(offset, length); }
    void flush() { m_file->flush(); }

private:
    std::unique_ptr<DriveFile> m_file;
    FileAccess m_access;
    uint8_t m_drive;
    WriteState m_write_state = WriteState::NotWritten;
    uint32_t m_position = 0;
};

constexpr uint8_t SFT_NUL = SFT_FIRST_REDIRECTION + STANDARD_STREAM_COUNT;

class FileTable {
public:
    static constexpr uint8_t FIRST_ENTRY = SFT_NUL + 1;
    static constexpr uint8_t ENTRY_END = 40;

    // The new entry, referenced once. Error 4 when the table is full.
    Result<uint8_t> add(DiskFile file);
    // The file behind an entry; null for entries that are not host files.
    DiskFile* file(uint8_t entry);
    void add_reference(uint8_t entry);
    // Closes the file when its last handle goes.
    void release(uint8_t entry);
    size_t open_count() const;
    // Every open file, as a disk reset walks them.
    template <typename Visit>
    void for_each_file(Visit visit) {
        for (Slot& slot : m_slots) {
            if (slot.file) visit(*slot.file);
        }
    }

private:
    struct Slot {
        std::optional<DiskFile> file;
        int references = 0;
    };
    Slot* slot(uint8_t entry);

    std::array<Slot, ENTRY_END - FIRST_ENTRY> m_slots;
};

}  // namespace basrun::platform
