#pragma once
// A file of a host folder drive, open on a host file descriptor: every DOS write is a write of
// the host file at once (nothing is held back in this process that an abrupt end could lose),
// and the sharing modes and region locks of DOS are host locks on the file.
//
// Each open is its own open file description, and its locks are open-file-description locks
// (F_OFD_SETLK): they conflict between two opens of one process as between two processes, so
// two machines in one process and two basrun processes on one folder see each other alike. A
// lock goes with the descriptor: closing the file, or the process ending, releases it.
//
// Region locks (function 5Ch) lock the very bytes of the file, offsets below 2^33 (a 32-bit
// offset plus a 32-bit length). Sharing modes (function 3Dh's bits 4-6) are announced as locks
// on single bytes far beyond that, at SHARE_BYTES + n:
//
//   n  byte            held by an open that
//   0  OPEN            is open at all (delete and rename refuse a file someone holds)
//   1  COMPATIBILITY   uses compatibility mode
//   2  SHARING         uses a sharing mode
//   3  READING         reads (sharing mode)
//   4  WRITING         writes (sharing mode)
//   5  DENYING_READ    denies others reading
//   6  DENYING_WRITE   denies others writing
//
// Every lock taken is a read (shared) lock, which any number of opens may hold, so holding a
// byte never conflicts by itself; a conflict is a byte that another open holds and that this
// one must not meet: an open that reads meets DENYING_READ, one that denies reading meets
// READING, and so on, and compatibility mode and sharing modes meet each other. An open first
// takes all its bytes, then asks (F_OFD_GETLK) whether another open holds one of those it must
// not meet. Of two opens that race, the later to take its bytes sees the earlier's, so two
// opens that conflict never both succeed (at worst both are refused). A region lock is taken
// the same way: lock the bytes, then ask whether another open holds any of them.
//
// The descriptor is always open for reading (read/write when the host allows it), so that read
// locks can be taken whatever access DOS asked; the kernel enforces DOS's access.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"

namespace basrun::platform {

class HostFolderFile final : public DriveFile {
public:
    // Takes `descriptor` (a regular file, open for reading) and claims `share` on it for
    // `access`; error 32 when another open's sharing mode refuses it. Truncate empties the file
    // once the claim holds.
    static Result<std::unique_ptr<DriveFile>> claim(int descriptor, FileAccess access, ShareMode share, OpenMode mode);
    ~HostFolderFile() override;
    HostFolderFile(const HostFolderFile&) = delete;
    HostFolderFile& operator=(const HostFolderFile&) = delete;

    uint32_t size() override;
    size_t read(uint32_t position, std::span<uint8_t> into) override;
    size_t write(uint32_t position, std::span<const uint8_t> bytes) override;
    void resize(uint32_t size) override;
    Result<void> lock(uint32_t offset, uint32_t length) override;
    Result<void> unlock(uint32_t offset, uint32_t length) override;
    bool locked_elsewhere(uint32_t offset, uint32_t length) override;
    void flush() override;

private:
    explicit HostFolderFile(int descriptor) : m_descriptor(descriptor) {}

    struct Region {
        uint32_t offset;
        uint32_t length;
        friend bool operator==(const Region&, const Region&) = default;
    };
    int m_descriptor;
    std::vector<Region> m_locks;  // this open's region locks
};

// Whether an open of the host file at `descriptor` other than that descriptor's is there.
bool host_file_held_open(int descriptor);

}  // namespace basrun::platform
