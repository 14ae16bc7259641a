// MKDIR and RMDIR (39h, 3Ah), and the IOCTL subfunctions past the device information word:
// 4401h raw mode, 4402h/4403h control data, 440Ah remote handle; each through INT 21h's
// dispatcher with its registers, and the extended error each failure leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos_file_test_fixture.h"
#include "platform/dos/device_information.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

// Both offsets lie in the TEST_DATA segment. They are 100h bytes apart, so a name of up to 255
// characters and its ending 0 stay clear of the buffer.
constexpr uint16_t NAME_OFFSET = 0x0100;
constexpr uint16_t BUFFER_OFFSET = 0x0200;

// Drives INT 21h as a program would: registers are loaded, dispatch runs on them, and the changed
// copy is returned. error_of then turns such a copy into a DosError, so it must be called before
// another DOS call can replace the extended error it compares with.
class DosDirectoryIoctlTest : public DosFileFixture {
protected:
    // Runs function AH (AL) of INT 21h on `name`; the registers it answers.
    Registers call_with_name(uint16_t ax, const std::string& name) {
        put_name(NAME_OFFSET, name);
        Registers regs;
        regs.ax() = ax;
        regs.ds() = TEST_DATA;
        regs.dx() = NAME_OFFSET;
        dos.dispatch(regs);
        return regs;
    }
    Registers ioctl(uint8_t subfunction, uint16_t handle, uint16_t dx = 0, uint16_t cx = 0) {
        Registers regs;
        // The subfunction goes into AL under AH = 44h: 0Ah gives 440Ah.
        regs.ax() = uint16_t(0x4400 | subfunction);
        regs.bx() = handle;
        regs.cx() = cx;
        regs.dx() = dx;
        regs.ds() = TEST_DATA;
        // Subfunctions 02h and 03h take a buffer address in DS:DX, so the dx argument is ignored
        // for them and the tests pass 0 in its place.
        if (subfunction == 0x02 || subfunction == 0x03) regs.dx() = BUFFER_OFFSET;
        dos.dispatch(regs);
        return regs;
    }
    // The DOS error of an answer, None when carry is clear; the extended error must agree.
    DosError error_of(Registers regs) {
        // AX holds an error code only when carry is set. With carry clear it may hold an ordinary
        // result, so it is not looked at.
        if (!regs.test(flag::CF)) return DosError::None;
        EXPECT_EQ(DosError(regs.ax()), dos.last_error().code) << "59h reports what AX said";
        return DosError(regs.ax());
    }
};

TEST_F(DosDirectoryIoctlTest, MakeAndRemoveDirectories) {
    write_host(c("FILE.TXT"), "x");
    std::filesystem::create_directories(c("Full/Inner"));
    std::filesystem::create_directory(c("Hidden"));
    // DOS cannot show this name, so \HIDDEN looks empty to a program while the host folder is not.
    // Removing it must fail, and the file must still be there at the end.
    write_host(c("Hidden/a long host name.txt"), "not a DOS name, still there");
    std::filesystem::create_directories(c("WORK/HERE"));
    // The current directory is set before the cases run, because "." and the relative names SIDE
    // and side start from it, and because removing it or its parent must be refused.
    ASSERT_TRUE(dos.change_directory("\\WORK\\HERE"));

    struct Case {
        const char* what;
        uint16_t ax;
        const char* name;
        DosError expected;
    };
    // The rows run in order and depend on each other. \NEW is made, then \NEW\DEEPER inside it, so
    // the first removal of \NEW is refused; once the inner one is gone the same call succeeds.
    // Moving a row changes what the later ones should expect.
    const Case cases[] = {
        {"make", 0x3900, "\\new", DosError::None},
        {"make inside it", 0x3900, "\\NEW\\deeper", DosError::None},
        {"make again", 0x3900, "\\NEW", DosError::AccessDenied},
        {"make over a file", 0x3900, "\\FILE.TXT", DosError::AccessDenied},
        {"make in a missing directory", 0x3900, "\\NODIR\\X", DosError::PathNotFound},
        {"make with a wildcard", 0x3900, "\\A*", DosError::PathNotFound},
        {"make above the root", 0x3900, "\\..\\X", DosError::PathNotFound},
        {"remove a non-empty", 0x3A00, "\\NEW", DosError::AccessDenied},
        {"remove one with host names DOS cannot show", 0x3A00, "\\HIDDEN", DosError::AccessDenied},
        {"remove the current directory, empty", 0x3A00, ".", DosError::AccessDenied},
        {"remove it by its full name", 0x3A00, "\\work\\here", DosError::AccessDenied},
        {"make relative to the current", 0x3900, "SIDE", DosError::None},
        {"remove one that holds the current", 0x3A00, "\\WORK", DosError::AccessDenied},
        {"remove the root", 0x3A00, "\\", DosError::AccessDenied},
        {"remove a missing", 0x3A00, "\\NONE", DosError::PathNotFound},
        {"remove a file", 0x3A00, "\\FILE.TXT", DosError::PathNotFound},
        {"remove in a missing directory", 0x3A00, "\\NODIR\\X", DosError::PathNotFound},
        {"remove the inner", 0x3A00, "\\new\\DEEPER", DosError::None},
        {"remove, now empty", 0x3A00, "\\NEW", DosError::None},
        {"remove, relative", 0x3A00, "side", DosError::None},
        {"remove on another drive", 0x3A00, "D:\\NONE", DosError::PathNotFound},
    };
    // error_of also checks the extended error, so each failing row is tested twice: once in AX and
    // once in what 59h would report.
    for (const Case& c : cases) EXPECT_EQ(error_of(call_with_name(c.ax, c.name)), c.expected) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c("NEW")));
    EXPECT_FALSE(std::filesystem::exists(c("WORK/HERE/SIDE")));
    EXPECT_TRUE(std::filesystem::is_directory(c("WORK/HERE")));
    EXPECT_TRUE(std::filesystem::exists(c("Hidden/a long host name.txt")));
    EXPECT_TRUE(std::filesystem::exists(c("FILE.TXT")));
}

TEST_F(DosDirectoryIoctlTest, MakeDirectoryIsUpperCaseAndFoundAgain) {
    // The name is given in lower case and the host folder must be GAMES. CHDIR (3Bh) then finds it
    // under a third spelling, and the current directory reports the host's spelling, not the one
    // typed.
    EXPECT_EQ(error_of(call_with_name(0x3900, "games")), DosError::None);
    EXPECT_TRUE(std::filesystem::is_directory(c("GAMES")));
    EXPECT_EQ(error_of(call_with_name(0x3B00, "Games")), DosError::None);
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_C).value(), "GAMES");
}

TEST_F(DosDirectoryIoctlTest, RawModeIsTheBinaryBitOfADevice) {
    // Handle 1 is standard output, which leads to CON until something redirects it.
    const uint16_t con = 1;
    Registers before = ioctl(0x00, con);
    ASSERT_EQ(error_of(before), DosError::None);
    EXPECT_EQ(before.dx(), device_information::CONSOLE) << "cooked at start";

    // The word that 4400h gave is sent back with one bit added, the usual way for a program to
    // switch to raw mode. The cast is needed because | gives an int.
    EXPECT_EQ(error_of(ioctl(0x01, con, uint16_t(before.dx() | device_information::BINARY))), DosError::None);
    EXPECT_EQ(ioctl(0x00, con).dx(), device_information::CONSOLE | device_information::BINARY);
    EXPECT_EQ(ioctl(0x00, 0).dx(), device_information::CONSOLE | device_information::BINARY)
        << "handles 0-2 share CON's entry";
    EXPECT_EQ(ioctl(0x00, 4).dx(), device_information::PRINTER) << "PRN keeps its own mode";

    // DX is the console's word plus 0100h, so its high byte is 1. The call is refused as a whole:
    // BINARY was set before and would be cleared by the low byte, yet the next check finds it
    // still set.
    EXPECT_EQ(error_of(ioctl(0x01, con, 0x0100 | device_information::CONSOLE)), DosError::InvalidData)
        << "the high byte must be 0";
    EXPECT_EQ(ioctl(0x00, con).dx() & device_information::BINARY, device_information::BINARY) << "unchanged";
    EXPECT_EQ(error_of(ioctl(0x01, con, device_information::CONSOLE)), DosError::None);
    EXPECT_EQ(ioctl(0x00, con).dx(), device_information::CONSOLE) << "cooked again";

    write_host(c("F.TXT"), "x");
    const uint16_t file = dos.open("F.TXT", 0).value();
    EXPECT_EQ(error_of(ioctl(0x01, file, device_information::BINARY)), DosError::InvalidFunction)
        << "a file has no raw mode";
    EXPECT_EQ(ioctl(0x00, file).dx(), device_information::file(TEST_DRIVE_C, WriteState::NotWritten));
    // Handle 12 was not opened, so this fails on the handle before the question of device or file
    // comes up.
    EXPECT_EQ(error_of(ioctl(0x01, 12, 0)), DosError::InvalidHandle);
}

TEST_F(DosDirectoryIoctlTest, ControlDataAndRemoteHandles) {
    write_host(c("F.TXT"), "x");
    const uint16_t file = dos.open("F.TXT", 2).value();
    // The four bytes are filled with a pattern first, so a receive that stored anything but EEh
    // would change the double word read back below.
    memory.fill(TEST_DATA, BUFFER_OFFSET, 4, 0xEE);
    for (uint8_t subfunction : {uint8_t(0x02), uint8_t(0x03)}) {
        EXPECT_EQ(error_of(ioctl(subfunction, 1, 0, 4)), DosError::InvalidFunction) << "CON has no control channel";
        EXPECT_EQ(error_of(ioctl(subfunction, 4, 0, 4)), DosError::InvalidFunction) << "nor PRN";
        EXPECT_EQ(error_of(ioctl(subfunction, file, 0, 4)), DosError::InvalidFunction) << "nor a file";
        // With a handle that is not open the answer is InvalidHandle instead of InvalidFunction,
        // so the handle is looked up before the missing control channel is reported.
        EXPECT_EQ(error_of(ioctl(subfunction, 15, 0, 4)), DosError::InvalidHandle);
    }
    EXPECT_EQ(memory.read32(TEST_DATA, BUFFER_OFFSET), 0xEEEEEEEEu) << "nothing was received";
    EXPECT_TRUE(dos.unimplemented_calls().empty()) << "these are DOS's own answers, not missing functions";

    // DX answers with a word like that of 4400h, with bit 15 marking a remote handle. For a file
    // the drive is read through DRIVE_MASK; for CON the word is the plain device word.
    Registers remote = ioctl(0x0A, file);
    ASSERT_EQ(error_of(remote), DosError::None);
    EXPECT_EQ(remote.dx() & 0x8000, 0) << "a file on a host folder is local";
    EXPECT_EQ(remote.dx() & device_information::DRIVE_MASK, TEST_DRIVE_C);
    remote = ioctl(0x0A, 1);
    ASSERT_EQ(error_of(remote), DosError::None);
    EXPECT_EQ(remote.dx(), device_information::CONSOLE);
    EXPECT_EQ(error_of(ioctl(0x0A, 15)), DosError::InvalidHandle);
}

}  // namespace
