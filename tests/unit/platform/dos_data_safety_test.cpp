// No byte DOS took is held back: a write is in the host file before the call returns, so a
// process that dies at once leaves it there; disk reset puts every open file on the disk; a
// directory without room is access denied with extended error 82; no file grows past what a
// FAT disk holds.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dos_file_test_fixture.h"
#include "recording_drive.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

using DosFileDataSafetyTest = DosFileFixture;

// The span points into `text` and copies no bytes. A temporary string lives until the end of the
// full expression, long enough for the `write` call it is passed to, but the span must not be
// stored.
std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST_F(DosFileDataSafetyTest, AWriteIsInTheHostFileBeforeTheCallReturns) {
    const uint16_t handle = dos.create_file("LOG.TXT", 0).value();
    ASSERT_EQ(dos.write(handle, bytes_of("first line\r\n")).value(), 12);
    EXPECT_EQ(read_host(c("LOG.TXT")), "first line\r\n") << "the file is still open";
    ASSERT_EQ(dos.write(handle, bytes_of("second")).value(), 6);
    EXPECT_EQ(read_host(c("LOG.TXT")), "first line\r\nsecond");
}

TEST_F(DosFileDataSafetyTest, AProcessKilledAfterAWriteLeavesTheBytes) {
    // The child inherits the fixture and works in the same host directory; its memory is its own,
    // so the file is what the parent can check afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto handle = dos.create_file("KILLED.DAT", 0);
        if (handle) (void)dos.write(handle.value(), bytes_of("written before the end"));
        // No close, no exit handler, no flush: the end a signal gives.
        raise(SIGKILL);
        // Reached just if the signal did not end the process. It leaves without returning into the
        // test runner, and the parent's WIFSIGNALED check then fails.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_host(c("KILLED.DAT")), "written before the end");
}

TEST_F(DosFileDataSafetyTest, NoFileGrowsPastTheLargestAFatDiskHolds) {
    const uint16_t handle = dos.create_file("BIG.DAT", 0).value();
    ASSERT_EQ(dos.write(handle, bytes_of("data")).value(), 4);
    // -16 taken as an unsigned 32-bit position is FFFFFFF0h, far beyond the 4 bytes written. The
    // seek itself succeeds; the write after it is what gets refused.
    ASSERT_EQ(dos.seek(handle, -16, SeekOrigin::Start).value(), 0xFFFFFFF0u) << "DOS lets a seek go before the start";
    EXPECT_EQ(dos.write(handle, bytes_of("far away")).value(), 0) << "a full disk";
    // In DOS a write of no bytes sets the file's size to the current position. Here that would be
    // almost 4 GB, so the size must stay 4.
    EXPECT_EQ(dos.write(handle, {}).value(), 0) << "and nothing to cut or extend to";
    ASSERT_EQ(dos.seek(handle, int32_t(uint32_t(FILE_SIZE_LIMIT) + 1), SeekOrigin::Start).value(), FILE_SIZE_LIMIT + 1);
    EXPECT_EQ(dos.write(handle, bytes_of("x")).value(), 0);
    EXPECT_EQ(std::filesystem::file_size(c("BIG.DAT")), 4u);
    EXPECT_EQ(read_host(c("BIG.DAT")), "data");
}

TEST_F(DosFileDataSafetyTest, DiskResetPutsEveryOpenFileOnTheDisk) {
    RecordingDrive::Counts counts;
    dos.drives().attach('E', std::make_unique<RecordingDrive>(counts));
    const uint16_t first = dos.open("E:THERE.DAT", 2).value();
    ASSERT_TRUE(dos.open("E:THERE.DAT", 0));
    ASSERT_TRUE(dos.duplicate_handle(first)) << "a duplicate is the same file";
    Registers regs;
    regs.ax() = 0x0D00;
    dos.dispatch(regs);
    // Three handles stand for two opens, and the reset flushes each open once. After `first` is
    // closed its duplicate still holds that open, so a second reset adds two more.
    EXPECT_EQ(counts.flushes, 2);
    ASSERT_TRUE(dos.close_handle(first));
    dos.dispatch(regs);
    EXPECT_EQ(counts.flushes, 2 + 2) << "the duplicate keeps the first file open";
}

TEST_F(DosFileDataSafetyTest, NoRoomForAnEntryIsAccessDeniedWithExtendedError82) {
    RecordingDrive::Counts counts;
    dos.drives().attach('E', std::make_unique<RecordingDrive>(counts));
    const struct {
        uint16_t ax;
        const char* name;
    } calls[] = {{0x3C00, "E:\\NEW.DAT"}, {0x3900, "E:\\NEWDIR"}};
    for (const auto& call : calls) {
        put_name(0x0100, call.name);
        Registers regs;
        regs.ax() = call.ax;
        regs.ds() = TEST_DATA;
        regs.dx() = 0x0100;
        dos.dispatch(regs);
        EXPECT_TRUE(regs.test(flag::CF)) << call.name;
        EXPECT_EQ(regs.ax(), uint16_t(DosError::AccessDenied)) << call.name;
        // The failed call gives the general code 5 in AX; the exact reason, 82, comes from 59h,
        // which is asked with BX 0 and answers with the error class in BH.
        regs.ax() = 0x5900;
        regs.bx() = 0;
        dos.dispatch(regs);
        EXPECT_EQ(regs.ax(), uint16_t(DosError::CannotMakeEntry)) << call.name;
        EXPECT_EQ(regs.bh(), uint8_t(ErrorClass::OutOfResource)) << call.name;
    }
}

}  // namespace
