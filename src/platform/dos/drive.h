#pragma once
// What stands behind a drive letter, and the table of drives A: to Z:.
//
// A drive answers DOS's file, directory and search functions in DOS's own terms: a place on it
// is the list of names from its root, each a DOS name as parse_dos_path() gives it (upper case,
// 8.3, no wildcard). A drive refuses any other name (path not found), and nothing it answers
// about lies outside it. What DOS makes of the answers (file not found, access denied for a
// read-only file, the critical errors of a drive's condition) is the kernel's business.
//
// The host decides what the drives are (host_folder_drive.h: a host folder); a letter with no
// drive behind it is an invalid drive.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos_error.h"

namespace basrun::platform {

// How a file is opened: function 3Dh's AL, bits 0-2.
enum class FileAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// Existing: the file must be there. Truncate: created, or emptied. New: created, and error
// 80 when something of that name is there already.
enum class OpenMode : uint8_t { Existing, Truncate, New };

// What an open lets the other opens of the file do: function 3Dh's AL, bits 4-6. The opens of
// a file in compatibility mode share it among themselves, and conflict with those in a
// sharing mode.
enum class ShareMode : uint8_t { Compatibility = 0, DenyAll = 1, DenyWrite = 2, DenyRead = 3, DenyNone = 4 };

using DrivePath = std::span<const std::string>;

// DOS's attribute bits that a drive's entries carry: each is a directory or an archive file,
// either read-only.
constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;

struct DriveEntry {
    std::string name;  // the DOS name; empty for the root
    bool directory = false;
    bool read_only = false;
    uint16_t time = 0;  // hours << 11 | minutes << 5 | seconds / 2
    uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
    uint32_t size = 0;  // bytes; 0 for a directory

    // A directory is exactly 10h, whatever the host allows in it: DOS keeps no read-only or
    // archive bit on one, and a listing tells directories by that byte.
    uint16_t attributes() const {
        if (directory) return ATTRIBUTE_DIRECTORY;
        return uint16_t(ATTRIBUTE_ARCHIVE | (read_only ? ATTRIBUTE_READ_ONLY : 0));
    }
};

struct DriveSpace {
    uint64_t available = 0;  // bytes; 0 when the drive cannot tell
    uint64_t capacity = 0;
};

// The bytes of a file a drive opened; where a program is in the file is the caller's to keep.
class DriveFile {
public:
    virtual ~DriveFile() = default;
    virtual uint32_t size() = 0;
    // The number of bytes read at `position`; fewer than asked at the end of the file.
    virtual size_t read(uint32_t position, std::span<uint8_t> into) = 0;
    // The number of bytes written at `position`; fewer when the drive takes no more.
    virtual size_t write(uint32_t position, std::span<const uint8_t> bytes) = 0;
    // Cuts or extends the file to `size` bytes.
    virtual void resize(uint32_t size) = 0;
    // Locks `length` bytes from `offset` against every other open of the file, wherever it
    // was opened; error 33 when another open, or this one, has locked one of them already.
    virtual Result<void> lock(uint32_t offset, uint32_t length) = 0;
    // Error 33 unless this open locked exactly that region.
    virtual Result<void> unlock(uint32_t offset, uint32_t length) = 0;
    // Whether another open has locked one of these bytes, so that this one may not touch it.
    virtual bool locked_elsewhere(uint32_t offset, uint32_t length) = 0;
    // Puts what was written on the disk itself (a disk reset).
    virtual void flush() = 0;
};

class Drive {
public:
    virtual ~Drive() = default;
    // What `path` names; nothing when its last name is not there. Errors: 3 path not found when
    // a directory on the way is missing or is a file, 5 access denied for an entry that really
    // lies outside the drive.
    virtual Result<std::optional<DriveEntry>> find(DrivePath path) = 0;
    // The entries of the directory at `path`, in no particular order. Error 3 when `path` is
    // not a directory, as find() for the rest.
    virtual Result<std::vector<DriveEntry>> list(DrivePath directory) = 0;
    // The file at `path`, as `mode` says. Error 5 when the drive refuses it (a directory, a
    // file the drive may not open that way), 32 when the sharing mode of another open refuses
    // `share` or `access`, 82 when no entry can be made for a new file.
    virtual Result<std::unique_ptr<DriveFile>> open(DrivePath path, FileAccess access, OpenMode mode,
                                                    ShareMode share) = 0;
    // These three: error 2 for a missing file, 5 when the drive refuses; the first two 32 for
    // a file that is open.
    virtual Result<void> remove(DrivePath path) = 0;
    virtual Result<void> rename(DrivePath from, DrivePath to) = 0;
    virtual Result<void> set_read_only(DrivePath path, bool read_only) = 0;
    // Error 3 when the directory above is missing, 5 when the name is taken or the drive
    // refuses.
    virtual Result<void> make_directory(DrivePath path) = 0;
    // Error 3 when `path` is no directory, 5 when it is not empty or the drive refuses.
    virtual Result<void> remove_directory(DrivePath path) = 0;
    virtual DriveSpace space() = 0;
};

enum class DriveCondition : uint8_t { Ready, NotReady, WriteProtected, UnknownMedia };

class DiskDrives {
public:
    static constexpr int COUNT = 26;
    // Puts `drive` behind `letter`; null leaves the letter without a drive.
    void attach(char letter, std::unique_ptr<Drive> drive);
    void set_condition(char letter, DriveCondition condition);
    // By 0-based drive number; null for a letter without a drive.
    Drive* drive(uint8_t number) const;
    DriveCondition condition(uint8_t number) const;

private:
    struct Slot {
        std::unique_ptr<Drive> drive;
        DriveCondition condition = DriveCondition::Ready;
    };
    std::array<Slot, COUNT> m_slots;
};

}  // namespace basrun::platform
