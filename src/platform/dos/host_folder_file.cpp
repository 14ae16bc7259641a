/*
 * Keeps DOS sharing modes and region locks between opens of one host file, in this process or
 * another, with open file description locks, and moves the file's bytes. claim() turns access and
 * share mode into one-byte locks far beyond the data: it takes its own first, then looks for
 * conflicting ones. lock() follows the same take-then-look order on the data range and records
 * granted regions in m_locks, where unlock() must find them. Closing the descriptor drops the
 * locks.
 */
#include "platform/dos/host_folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace basrun::platform {

namespace {

// 2^40 lies above what lock() can reach, as a 32-bit offset plus a 32-bit length stays below 2^33,
// so share bytes and data locks never meet.
constexpr off_t SHARE_BYTES = off_t(1) << 40;

// The bit number is also the byte's offset from SHARE_BYTES: WRITING, bit 4, is the byte at 2^40 +
// 4.
enum ShareByte : uint8_t {
    OPEN = 1 << 0,
    COMPATIBILITY = 1 << 1,
    SHARING = 1 << 2,
    READING = 1 << 3,
    WRITING = 1 << 4,
    DENYING_READ = 1 << 5,
    DENYING_WRITE = 1 << 6,
};
constexpr int SHARE_BYTE_COUNT = 7;

// The bytes an open holds, and those it must not find held by another open.
struct ShareClaim {
    uint8_t holds;
    uint8_t refused;
};

ShareClaim share_claim(FileAccess access, ShareMode share) {
    if (share == ShareMode::Compatibility) return {OPEN | COMPATIBILITY, SHARING};
    const bool reads = access != FileAccess::Write;
    const bool writes = access != FileAccess::Read;
    const bool denies_read = share == ShareMode::DenyAll || share == ShareMode::DenyRead;
    const bool denies_write = share == ShareMode::DenyAll || share == ShareMode::DenyWrite;
    // Reading with DenyWrite, for example, holds OPEN, SHARING, READING and DENYING_WRITE (77) and
    // refuses COMPATIBILITY, DENYING_READ and WRITING (50).
    ShareClaim claim{OPEN | SHARING, COMPATIBILITY};
    const struct {
        bool applies;
        uint8_t holds;
        uint8_t refused;
    } RULES[] = {
        {reads, READING, DENYING_READ},
        {writes, WRITING, DENYING_WRITE},
        {denies_read, DENYING_READ, READING},
        {denies_write, DENYING_WRITE, WRITING},
    };
    for (const auto& rule : RULES) {
        if (!rule.applies) continue;
        claim.holds |= rule.holds;
        claim.refused |= rule.refused;
    }
    return claim;
}

// Takes (or with F_UNLCK releases) a lock of this open file description. A file system that
// keeps no locks at all is taken as one where nobody else holds any.
bool set_lock(int descriptor, off_t start, off_t length, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return true;
    return errno != EAGAIN && errno != EACCES;
}

// Whether another open file description, of this process or another, holds a lock on a byte
// of the range.
bool held_by_another(int descriptor, off_t start, off_t length) {
    struct flock lock {};
    // A write lock conflicts with read locks too, so asking about one finds both kinds; this
    // description's own locks are not reported.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(descriptor, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

off_t share_byte(int bit) { return SHARE_BYTES + bit; }

// Repeats a transfer of `count` bytes until all are moved, the end comes or the host fails;
// the bytes moved.
template <typename Transfer>
size_t whole(size_t count, Transfer transfer) {
    size_t done = 0;
    while (done < count) {
        const ssize_t moved = transfer(done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += size_t(moved);
    }
    return done;
}

}  // namespace

Result<std::unique_ptr<DriveFile>> HostFolderFile::claim(int descriptor, FileAccess access, ShareMode share,
                                                         OpenMode mode) {
    // Owns the descriptor from here, so each refusal below closes it and with it drops the share
    // bytes already taken.
    std::unique_ptr<HostFolderFile> file(new HostFolderFile(descriptor));
    const ShareClaim claim = share_claim(access, share);
    // These are read locks, so that many opens can hold the same byte. Taking comes before
    // looking: of two opens racing each other at least one sees the other's bytes, though both may
    // then be refused.
    for (int bit = 0; bit < SHARE_BYTE_COUNT; ++bit) {
        if ((claim.holds >> bit & 1) && !set_lock(descriptor, share_byte(bit), 1, F_RDLCK))
            return Failure{DosError::SharingViolation};
    }
    for (int bit = 0; bit < SHARE_BYTE_COUNT; ++bit) {
        if ((claim.refused >> bit & 1) && held_by_another(descriptor, share_byte(bit), 1))
            return Failure{DosError::SharingViolation};
    }
    // Only after the sharing checks, so a refused open leaves the contents alone.
    if (mode == OpenMode::Truncate) file->resize(0);
    return std::unique_ptr<DriveFile>(std::move(file));
}

HostFolderFile::~HostFolderFile() { ::close(m_descriptor); }

uint32_t HostFolderFile::size() {
    struct stat status {};
    if (fstat(m_descriptor, &status) != 0) return 0;
    return uint32_t(std::clamp<off_t>(status.st_size, 0, UINT32_MAX));
}

size_t HostFolderFile::read(uint32_t position, std::span<uint8_t> into) {
    return whole(into.size(), [&](size_t done) {
        return ::pread(m_descriptor, into.data() + done, into.size() - done, off_t(position) + off_t(done));
    });
}

size_t HostFolderFile::write(uint32_t position, std::span<const uint8_t> bytes) {
    return whole(bytes.size(), [&](size_t done) {
        return ::pwrite(m_descriptor, bytes.data() + done, bytes.size() - done, off_t(position) + off_t(done));
    });
}

void HostFolderFile::resize(uint32_t size) {
    while (::ftruncate(m_descriptor, off_t(size)) != 0 && errno == EINTR) {}
}

Result<void> HostFolderFile::lock(uint32_t offset, uint32_t length) {
    // Summed in 64 bits: offset 4294967295 with length 1 ends at 4294967296 instead of wrapping to
    // 0.
    const uint64_t end = uint64_t(offset) + length;
    const bool overlaps_own = std::any_of(m_locks.begin(), m_locks.end(), [&](const Region& region) {
        return offset < uint64_t(region.offset) + region.length && region.offset < end;
    });
    if (overlaps_own) return Failure{DosError::LockViolation};
    // To fcntl() a length of 0 means everything from the offset on, so an empty region is only
    // recorded.
    if (length != 0) {
        if (!set_lock(m_descriptor, off_t(offset), off_t(length), F_RDLCK)) return Failure{DosError::LockViolation};
        if (held_by_another(m_descriptor, off_t(offset), off_t(length))) {
            // None of this open's own locks overlaps the range, so this releases only what was
            // just taken.
            set_lock(m_descriptor, off_t(offset), off_t(length), F_UNLCK);
            return Failure{DosError::LockViolation};
        }
    }
    m_locks.push_back({offset, length});
    return {};
}

Result<void> HostFolderFile::unlock(uint32_t offset, uint32_t length) {
    // Only the exact pair given to lock() is released: after locking 100 bytes at 0, unlocking 50
    // bytes at 0 is a lock violation.
    const auto found = std::find(m_locks.begin(), m_locks.end(), Region{offset, length});
    if (found == m_locks.end()) return Failure{DosError::LockViolation};
    if (length != 0) set_lock(m_descriptor, off_t(offset), off_t(length), F_UNLCK);
    m_locks.erase(found);
    return {};
}

bool HostFolderFile::locked_elsewhere(uint32_t offset, uint32_t length) {
    return length != 0 && held_by_another(m_descriptor, off_t(offset), off_t(length));
}

void HostFolderFile::flush() { ::fdatasync(m_descriptor); }

// Byte 0 is OPEN, which share_claim() puts in every claim, whatever the access or share mode.
bool host_file_held_open(int descriptor) { return held_by_another(descriptor, share_byte(0), 1); }

}  // namespace basrun::platform
