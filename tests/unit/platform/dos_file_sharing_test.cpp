// Sharing modes (3Dh's bits 4-6) and region locks (5Ch) between the handles of one machine,
// between two machines of one process on one folder, and between two processes: each is a host
// lock on the file, so all three meet the same conflicts.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dos_file_test_fixture.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

// An open mode is one access value ORed with at most one sharing value: DENY_NONE | READ_WRITE is
// 42h. With no sharing value the mode is compatibility mode. READ is zero and is written out only
// for clarity.
constexpr uint8_t READ = 0x00;
constexpr uint8_t WRITE = 0x01;
constexpr uint8_t READ_WRITE = 0x02;
constexpr uint8_t DENY_ALL = 0x10;
constexpr uint8_t DENY_WRITE = 0x20;
constexpr uint8_t DENY_READ = 0x30;
constexpr uint8_t DENY_NONE = 0x40;

// Another PC on the same network folder: its own memory and kernel, drive C: on the fixture's
// folder.
struct OtherMachine {
    // The PSP is created before it is made current, because file handles belong to the current
    // program's PSP.
    explicit OtherMachine(const std::filesystem::path& folder) : dos(memory, natives, DosConfig{}) {
        dos.drives().attach('C', std::make_unique<HostFolderDrive>(folder));
        dos.install();
        dos.create_psp(TEST_PSP, 0x9000, 0, {});
        dos.set_current_psp(TEST_PSP);
    }
    // memory and natives must stay declared before dos: members are built in declaration order,
    // and the kernel's constructor is given both.
    Memory memory;
    NativeTable natives;
    DosKernel dos;
};

// Two kernels, dos and other.dos, work on one host folder. Each byte of the 16-byte SHARED.DAT is
// the hexadecimal digit of its own offset, so a read shows where it took place.
class DosFileSharingTest : public DosFileFixture {
protected:
    DosFileSharingTest() : other(c()) { write_host(c("SHARED.DAT"), "0123456789ABCDEF"); }

    // The error of a call, None for success; a violation is access denied for the caller, the
    // extended error telling which.
    template <typename T>
    static DosError outcome(DosKernel& kernel, const Result<T>& result, DosError* extended) {
        // extended is written only on failure, so callers reset it to None before reusing it. The
        // kernel passed must be the one that made the call, with no other call on it in between,
        // or its last error may belong to something else.
        if (result) return DosError::None;
        if (extended != nullptr) *extended = kernel.last_error().code;
        return result.error();
    }

    OtherMachine other;
};

// Order matters: first is already open when second is tried.
struct ShareCase {
    uint8_t first;
    uint8_t second;
    bool second_opens;
};

// Outside compatibility mode, the second open succeeds only if neither side denies an access the
// other uses. DENY_READ | WRITE followed by DENY_NONE | WRITE passes, since the first denies only
// reading and the second only writes; with READ as the second access it fails.
constexpr ShareCase SHARE_CASES[] = {
    {READ, READ_WRITE, true},                          // compatibility mode among itself
    {READ, DENY_NONE | READ, false},                   // compatibility against a sharing mode
    {DENY_NONE | READ_WRITE, READ, false},             // and the other way round
    {DENY_NONE | READ_WRITE, DENY_NONE | READ, true},  //
    {DENY_ALL | READ, DENY_NONE | READ, false},        //
    {DENY_ALL | READ_WRITE, DENY_ALL | READ_WRITE, false},
    {DENY_WRITE | READ, DENY_WRITE | READ, true},        // both read, neither writes
    {DENY_WRITE | READ, DENY_NONE | READ_WRITE, false},  // the second would write
    {DENY_WRITE | READ, DENY_NONE | READ, true},         //
    {DENY_NONE | READ_WRITE, DENY_WRITE | READ, false},  // the first writes already
    {DENY_READ | WRITE, DENY_NONE | WRITE, true},        //
    {DENY_READ | WRITE, DENY_NONE | READ, false},        // the second would read
    {DENY_NONE | READ, DENY_READ | WRITE, false},        // the first reads already
    {DENY_NONE | WRITE, DENY_READ | WRITE, true},        //
};

TEST_F(DosFileSharingTest, SharingModesBetweenHandlesAndBetweenMachines) {
    for (bool same_machine : {true, false}) {
        DosKernel& second = same_machine ? dos : other.dos;
        for (const ShareCase& share : SHARE_CASES) {
            // The modes appear in decimal in failure messages: "32 then 66" is DENY_WRITE | READ
            // followed by DENY_NONE | READ_WRITE.
            const std::string what = std::string(same_machine ? "one machine" : "two machines") + ", " +
                                     std::to_string(share.first) + " then " + std::to_string(share.second);
            auto first = dos.open("SHARED.DAT", share.first);
            ASSERT_TRUE(first) << what;
            DosError extended = DosError::None;
            // The lower-case name must reach the same host file, or no conflict would show.
            auto opened = second.open("shared.dat", share.second);
            if (share.second_opens) {
                EXPECT_TRUE(opened) << what;
            } else {
                EXPECT_EQ(outcome(second, opened, &extended), DosError::AccessDenied) << what;
                EXPECT_EQ(extended, DosError::SharingViolation) << what;
            }
            if (opened) {
                ASSERT_TRUE(second.close_handle(opened.value()));
            }
            ASSERT_TRUE(dos.close_handle(first.value()));
            // The same mode that may just have been refused must work once the first handle is
            // closed. Closing this one too leaves the file free for the next case.
            auto again = second.open("SHARED.DAT", share.second);
            ASSERT_TRUE(again) << what << ": closing ends the conflict";
            ASSERT_TRUE(second.close_handle(again.value()));
        }
    }
    // Bits 4-6 of 50h hold 5 and those of 70h hold 7, beyond the highest mode, 4. No handle is
    // open at this point, so the refusal comes from the mode itself and not from a conflict.
    EXPECT_EQ(dos.open("SHARED.DAT", 0x50).error(), DosError::InvalidAccess) << "sharing mode 5";
    EXPECT_EQ(dos.open("SHARED.DAT", 0x70 | READ).error(), DosError::InvalidAccess);
}

TEST_F(DosFileSharingTest, CreateDeleteAndRenameRefuseAFileThatIsOpen) {
    const uint16_t handle = other.dos.open("SHARED.DAT", DENY_ALL | READ).value();
    DosError extended = DosError::None;
    EXPECT_EQ(outcome(dos, dos.create_file("SHARED.DAT", 0), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::SharingViolation);
    EXPECT_EQ(read_host(c("SHARED.DAT")), "0123456789ABCDEF") << "a refused create truncates nothing";
    // Reset before each call, so that the violation left by the previous one cannot satisfy the
    // next check.
    extended = DosError::None;
    EXPECT_EQ(outcome(dos, dos.delete_file("SHARED.DAT"), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::SharingViolation);
    extended = DosError::None;
    EXPECT_EQ(outcome(dos, dos.rename_file("SHARED.DAT", "MOVED.DAT"), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::SharingViolation);
    EXPECT_TRUE(std::filesystem::exists(c("SHARED.DAT")));

    ASSERT_TRUE(other.dos.close_handle(handle));
    EXPECT_TRUE(dos.rename_file("SHARED.DAT", "MOVED.DAT"));
    EXPECT_TRUE(dos.delete_file("MOVED.DAT"));
}

// Works with three handles: mine and its duplicate mine_again share one open, while theirs is a
// separate open on the other machine. The lock covers bytes 4 to 7.
TEST_F(DosFileSharingTest, LockedRegionsRefuseOtherOpensOnly) {
    const uint16_t mine = dos.open("SHARED.DAT", DENY_NONE | READ_WRITE).value();
    const uint16_t mine_again = dos.duplicate_handle(mine).value();
    const uint16_t theirs = other.dos.open("SHARED.DAT", DENY_NONE | READ_WRITE).value();
    ASSERT_TRUE(dos.lock_region(mine, 4, 4));

    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t length;
        DosError lock;
    };
    // The boundaries are exact: offset 0 with length 5 reaches byte 4 and conflicts, length 4 ends
    // at byte 3 and does not, and offset 8 is the first free byte behind the region.
    const Case cases[] = {
        {"the same region", 4, 4, DosError::LockViolation},
        {"the first byte of it", 4, 1, DosError::LockViolation},
        {"the last byte of it", 7, 1, DosError::LockViolation},
        {"across its start", 0, 5, DosError::LockViolation},
        {"covering it", 0, 0xFFFFFFFF, DosError::LockViolation},
        {"just before it", 0, 4, DosError::None},
        {"just after it", 8, 4, DosError::None},
    };
    for (const Case& lock : cases) {
        auto locked = other.dos.lock_region(theirs, lock.offset, lock.length);
        // Lock calls return the lock violation itself, unlike open, read and write, which return
        // access denied and leave the violation to the extended error.
        EXPECT_EQ(outcome(other.dos, locked, nullptr), lock.lock) << lock.what;
        if (locked) {
            // A lock that succeeded is released at once; otherwise it would refuse the same region
            // to mine just below.
            ASSERT_TRUE(other.dos.unlock_region(theirs, lock.offset, lock.length)) << lock.what;
        }
        EXPECT_EQ(outcome(dos, dos.lock_region(mine, lock.offset, lock.length), nullptr),
                  lock.lock == DosError::None ? DosError::None : DosError::LockViolation)
            << lock.what << ": this open cannot lock it twice either";
        if (lock.lock == DosError::None) {
            ASSERT_TRUE(dos.unlock_region(mine, lock.offset, lock.length));
        }
    }
    // Offset plus length is 1FFFFFFEFh, which does not fit in 32 bits, so the end of the region
    // must be computed in a wider type.
    EXPECT_EQ(outcome(other.dos, other.dos.lock_region(theirs, 0xFFFFFFF0, 0xFFFFFFFF), nullptr), DosError::None)
        << "a region past 4 GB is a region like any other";

    // Reading and writing the locked bytes: only the open that locked them (and its duplicates).
    std::array<uint8_t, 4> bytes{};
    // Four bytes from offset 2 cover 2 to 5, and only 4 and 5 are locked. The whole read is
    // refused; it is not shortened to the two free bytes.
    ASSERT_TRUE(other.dos.seek(theirs, 2, SeekOrigin::Start));
    DosError extended = DosError::None;
    EXPECT_EQ(outcome(other.dos, other.dos.read(theirs, bytes), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::LockViolation);
    ASSERT_TRUE(other.dos.seek(theirs, 7, SeekOrigin::Start));
    extended = DosError::None;
    EXPECT_EQ(outcome(other.dos, other.dos.write(theirs, bytes), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::LockViolation);
    ASSERT_TRUE(other.dos.seek(theirs, 0, SeekOrigin::Start));
    EXPECT_EQ(other.dos.read(theirs, bytes).value(), 4) << "the bytes before the region";
    ASSERT_TRUE(dos.seek(mine_again, 4, SeekOrigin::Start));
    EXPECT_EQ(dos.read(mine_again, bytes).value(), 4) << "a duplicate handle is the same open";
    // Byte 7 still reads as "7", so the refused write above changed nothing.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "4567");

    // An unlock must name the region just as it was locked: length 3 does not release part of the
    // 4 bytes.
    EXPECT_EQ(dos.unlock_region(mine, 4, 3).error(), DosError::LockViolation) << "not exactly the region";
    EXPECT_EQ(dos.last_error().code, DosError::LockViolation);
    EXPECT_EQ(other.dos.unlock_region(theirs, 4, 4).error(), DosError::LockViolation) << "not theirs";
    // A second region, so that the close below has more than one lock to release.
    ASSERT_TRUE(dos.lock_region(mine, 12, 2));
    // Closing the duplicate must keep the locks, as mine still refers to the same open; only
    // closing the last handle releases them.
    ASSERT_TRUE(dos.close_handle(mine_again));
    EXPECT_EQ(other.dos.lock_region(theirs, 4, 1).error(), DosError::LockViolation) << "the open is still open";
    ASSERT_TRUE(dos.close_handle(mine));
    EXPECT_TRUE(other.dos.lock_region(theirs, 4, 1)) << "closing released the locks";
    EXPECT_TRUE(other.dos.lock_region(theirs, 12, 2));
}

TEST_F(DosFileSharingTest, LockFunctionThroughDispatch) {
    const uint16_t handle = dos.open("SHARED.DAT", DENY_NONE | READ_WRITE).value();
    const uint16_t theirs = other.dos.open("SHARED.DAT", DENY_NONE | READ_WRITE).value();
    // Makes a 5Ch call with AL 0 to lock or 1 to unlock, and splits each 32-bit value into high
    // and low words. AX counts as an error only when carry is set.
    const auto lock = [&](uint8_t al, uint16_t bx, uint32_t offset, uint32_t length) {
        Registers regs;
        regs.ax() = uint16_t(0x5C00 | al);
        regs.bx() = bx;
        regs.cx() = uint16_t(offset >> 16);
        regs.dx() = uint16_t(offset);
        regs.si() = uint16_t(length >> 16);
        regs.di() = uint16_t(length);
        dos.dispatch(regs);
        return regs.test(flag::CF) ? DosError(regs.ax()) : DosError::None;
    };
    // The four words differ, 1:2 for the offset and 3:4 for the length, so swapped registers would
    // move the region. It runs from 10002h to 40005h, far past the end of the file: the last byte
    // must be refused to the other machine and 40006h must be free.
    EXPECT_EQ(lock(0, handle, 0x00010002, 0x00030004), DosError::None);
    EXPECT_EQ(other.dos.lock_region(theirs, 0x00010002 + 0x00030003, 1).error(), DosError::LockViolation)
        << "offset in CX:DX, length in SI:DI";
    EXPECT_TRUE(other.dos.lock_region(theirs, 0x00010002 + 0x00030004, 1));
    EXPECT_EQ(lock(1, handle, 0x00010002, 0x00030004), DosError::None);
    EXPECT_EQ(lock(1, handle, 0x00010002, 0x00030004), DosError::LockViolation) << "unlocked already";
    EXPECT_EQ(lock(2, handle, 0, 1), DosError::InvalidFunction);
    // Handle 1 is open but is a device, so the error differs from that of handle 17, which is not
    // open at all.
    EXPECT_EQ(lock(0, 1, 0, 1), DosError::InvalidFunction) << "CON";
    EXPECT_EQ(lock(0, 17, 0, 1), DosError::InvalidHandle);
    EXPECT_EQ(dos.last_error().code, DosError::InvalidHandle);

    // Through the registers the violations are access denied in AX, and 59h tells which.
    const auto denied_because = [&](Registers regs) {
        dos.dispatch(regs);
        EXPECT_TRUE(regs.test(flag::CF));
        EXPECT_EQ(regs.ax(), uint16_t(DosError::AccessDenied));
        regs.ax() = 0x5900;
        dos.dispatch(regs);
        EXPECT_EQ(regs.bh(), uint8_t(ErrorClass::Locked));
        return DosError(regs.ax());
    };
    put_name(0x0100, "SHARED.DAT");
    Registers open;
    open.ax() = 0x3D00 | DENY_ALL | READ;
    open.ds() = TEST_DATA;
    open.dx() = 0x0100;
    EXPECT_EQ(denied_because(open), DosError::SharingViolation);
    ASSERT_TRUE(other.dos.lock_region(theirs, 0, 1));
    // Moves to the byte the other machine has just locked, so that the one-byte read meets the
    // lock.
    ASSERT_TRUE(dos.seek(handle, 0, SeekOrigin::Start));
    Registers read;
    read.ax() = 0x3F00;
    read.bx() = handle;
    read.cx() = 1;
    read.ds() = TEST_DATA;
    read.dx() = 0x0200;
    EXPECT_EQ(denied_because(read), DosError::LockViolation);
}

// Two processes: the locks are the host's, held on the file, so a lock and a sharing mode of a
// child process refuse the parent until the child ends.
TEST_F(DosFileSharingTest, LocksAndSharingModesHoldBetweenProcesses) {
    // Two pipes keep the processes in step: over ready the child reports that its lock is in
    // place, over finish the parent lets it end.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child builds a machine of its own, so its open and its lock belong to the new
        // process. It makes no test assertions and passes its outcome to the parent as a single
        // byte.
        OtherMachine machine(c());
        auto handle = machine.dos.open("SHARED.DAT", DENY_WRITE | READ);
        const char ok = handle && machine.dos.lock_region(handle.value(), 0, 8) ? 'y' : 'n';
        [[maybe_unused]] auto told = write(ready[1], &ok, 1);
        char go = 0;
        // Blocks until the parent has finished its checks, which keeps the file open and locked
        // meanwhile.
        [[maybe_unused]] auto heard = read(finish[0], &go, 1);
        // _exit skips destructors, so neither the machine nor the inherited fixture is torn down
        // here; the locks go because the process ends.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y') << "the child opened and locked the file";

    DosError extended = DosError::None;
    EXPECT_EQ(outcome(dos, dos.open("SHARED.DAT", DENY_NONE | READ_WRITE), &extended), DosError::AccessDenied)
        << "the child denies writing";
    EXPECT_EQ(extended, DosError::SharingViolation);
    // Allowed beside the child's open: this handle only reads, and it denies nothing the child
    // uses.
    const uint16_t reader = dos.open("SHARED.DAT", DENY_NONE | READ).value();
    // Bytes 7 and 8 overlap the child's region, bytes 0 to 7, in a single byte.
    EXPECT_EQ(dos.lock_region(reader, 7, 2).error(), DosError::LockViolation);
    std::array<uint8_t, 2> bytes{};
    extended = DosError::None;
    EXPECT_EQ(outcome(dos, dos.read(reader, bytes), &extended), DosError::AccessDenied);
    EXPECT_EQ(extended, DosError::LockViolation);

    const char go = 'g';
    ASSERT_EQ(write(finish[1], &go, 1), 1);
    int status = 0;
    // Waiting for the child's end comes before the last checks, since its locks are certain to be
    // gone only then.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int descriptor : {ready[0], ready[1], finish[0], finish[1]}) close(descriptor);
    EXPECT_TRUE(dos.lock_region(reader, 7, 2)) << "the child's end released its locks";
    EXPECT_EQ(dos.read(reader, bytes).value(), 2);
    EXPECT_TRUE(dos.open("SHARED.DAT", DENY_NONE | READ_WRITE));
}

}  // namespace
