// A DOS name whose last base is a device name (CON, AUX, COM1, PRN, LPT1-LPT3, NUL), with any
// extension and in any directory, is the device: open and create give a handle to it, the
// calls that would change the disk refuse it, and no host file of that name is made.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dos_file_test_fixture.h"
#include "platform/dos/device_information.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

using DosDeviceNamesTest = DosFileFixture;

// Each name is opened or created, and the handle's information word must be exactly that of the
// expected device. The cases vary case, extension, directory, drive, and a trailing dot or colon,
// so the match has to rest on the last base alone.
TEST_F(DosDeviceNamesTest, OpenAndCreateGiveTheDevice) {
    std::filesystem::create_directory(c("SUB"));
    // This host file has the name that the second case opens. Its bytes are compared after the
    // loop, which shows that the call went to the console and not to the disk.
    write_host(c("con.txt"), "a host file DOS cannot reach");
    struct Case {
        const char* name;
        bool create;
        uint16_t information;
    };
    const Case cases[] = {
        {"CON", false, device_information::CONSOLE},
        {"con.txt", false, device_information::CONSOLE},
        {"C:\\SUB\\CON.BAS", true, device_information::CONSOLE},
        {"NUL", false, device_information::NUL},
        {"D:\\NUL.DAT", true, device_information::NUL},
        {"nul.", false, device_information::NUL},
        {"nul:", true, device_information::NUL},
        {"PRN", true, device_information::PRINTER},
        {"LPT1.TXT", false, device_information::PRINTER},
        {"LPT2", false, device_information::PRINTER},
        {"lpt3.prn", true, device_information::PRINTER},
        {"AUX", false, device_information::AUXILIARY},
        {"COM1", true, device_information::AUXILIARY},
    };
    for (const Case& device : cases) {
        // Access code 2 asks for reading and writing, so one code serves input and output devices
        // alike.
        auto handle = device.create ? dos.create_file(device.name, 0) : dos.open(device.name, 2);
        ASSERT_TRUE(handle) << device.name;
        EXPECT_EQ(dos.handle_information(handle.value()).value(), device.information) << device.name;
        ASSERT_TRUE(dos.close_handle(handle.value())) << device.name;
    }
    EXPECT_EQ(dos.open_host_files(), 0u);
    EXPECT_EQ(read_host(c("con.txt")), "a host file DOS cannot reach");
    // The walk covers the folders of both drives, so a NUL.DAT made on D: would be found too. The
    // host's own con.txt passes because only the first three letters are compared, and only with
    // NUL.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "NUL") << entry.path();
    EXPECT_TRUE(dos.unimplemented_calls().empty());
}

// NUL reports every byte as written, yet a read gives 0 bytes, which is how DOS signals end of
// file. The successful count of 0 must not turn into an error.
TEST_F(DosDeviceNamesTest, NulTakesEverythingAndGivesNothing) {
    const uint16_t nul = dos.open("NUL", 2).value();
    const std::array<uint8_t, 3> bytes = {1, 2, 3};
    EXPECT_EQ(dos.write(nul, bytes).value(), 3);
    std::array<uint8_t, 8> into{};
    EXPECT_EQ(dos.read(nul, into).value(), 0) << "at the end at once";
    EXPECT_FALSE(dos.input_ready(nul).value());
    EXPECT_TRUE(dos.output_ready(nul).value());
    // The word is set whole, the device's own bits plus BINARY, and must read back the same.
    EXPECT_TRUE(dos.set_device_information(nul, device_information::NUL | device_information::BINARY));
    EXPECT_EQ(dos.device_information(nul).value(), device_information::NUL | device_information::BINARY);
    const uint16_t again = dos.duplicate_handle(nul).value();
    ASSERT_TRUE(dos.close_handle(nul));
    EXPECT_EQ(dos.write(again, bytes).value(), 3) << "a duplicate outlives the first handle";
}

TEST_F(DosDeviceNamesTest, CallsThatChangeTheDiskRefuseDevices) {
    write_host(c("FILE.TXT"), "x");
    // A call that wrongly succeeds becomes None here, so it shows up as a mismatch and error() is
    // not asked of a success.
    const auto error_of = [](const auto& result) { return result ? DosError::None : result.error(); };
    EXPECT_EQ(error_of(dos.delete_file("NUL")), DosError::AccessDenied);
    // FILE.TXT exists, so the refusal can come only from the new name. The next call puts the
    // device on the old side instead.
    EXPECT_EQ(error_of(dos.rename_file("FILE.TXT", "CON.TXT")), DosError::AccessDenied);
    EXPECT_EQ(error_of(dos.rename_file("PRN", "X.TXT")), DosError::AccessDenied);
    EXPECT_EQ(error_of(dos.make_directory("AUX")), DosError::AccessDenied);
    EXPECT_EQ(error_of(dos.set_file_attributes("CON", 1)), DosError::AccessDenied);
    EXPECT_EQ(read_host(c("FILE.TXT")), "x");
    EXPECT_FALSE(std::filesystem::exists(c("CON.TXT")));
    EXPECT_FALSE(std::filesystem::exists(c("AUX")));
}

TEST_F(DosDeviceNamesTest, DevicesNotBuiltFailLoudly) {
    for (const char* name : {"COM2", "COM4.DAT"}) {
        auto handle = dos.open(name, 1);
        ASSERT_FALSE(handle) << name;
        EXPECT_EQ(handle.error(), DosError::InvalidFunction) << name;
    }
    // Each refused open leaves one record, two names giving two entries. The function number in a
    // record tells open (3Dh) from create (3Ch), which the last entry shows further down.
    EXPECT_EQ(dos.unimplemented_calls().size(), 2u);
    EXPECT_EQ(dos.unimplemented_calls().front().function, 0x3D);
    EXPECT_EQ(dos.create_file("COM3", 0).error(), DosError::InvalidFunction);
    EXPECT_EQ(dos.unimplemented_calls().back().function, 0x3C);
    EXPECT_EQ(dos.open_host_files(), 0u);
    EXPECT_FALSE(std::filesystem::exists(c("COM3")));
}

}  // namespace
