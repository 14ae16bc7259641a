/*
 * Lets file tests call a DosKernel that works on real host directories and compare both sides. A
 * test puts a name or buffer into emulated memory at TEST_DATA, issues its DOS call on dos, then
 * checks the registers, the DTA or the host's files. The constructor attaches both drives,
 * installs the kernel and makes TEST_PSP current, so a derived test can open files at once.
 */
#pragma once
// A DOS kernel whose C: and D: are fresh temporary folders, removed afterwards, with a program
// running so that handles come from its PSP.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"

namespace basrun::platform::file_testing {

constexpr uint16_t TEST_PSP = 0x2000;
constexpr uint16_t TEST_DATA = 0x4000;  // names and buffers for register calls
constexpr uint8_t TEST_DRIVE_C = 2;
constexpr uint8_t TEST_DRIVE_D = 3;

class DosFileFixture : public ::testing::Test {
protected:
    DosFileFixture() : dos(memory, natives, DosConfig{}) {
        std::random_device seed;
        root = std::filesystem::temp_directory_path() /
               ("basrun-files-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(root / "c");
        std::filesystem::create_directories(root / "d");
        dos.drives().attach('C', std::make_unique<HostFolderDrive>(root / "c"));
        dos.drives().attach('D', std::make_unique<HostFolderDrive>(root / "d"));
        dos.install();
        dos.create_psp(TEST_PSP, 0x9000, 0, {});
        dos.set_current_psp(TEST_PSP);
    }
    ~DosFileFixture() override {
        std::error_code ignored;
        // A test may have taken permissions away, and remove_all cannot empty a directory it may
        // not write to. The root comes first so that the walk can start; the walk enters a
        // directory only after the loop body has restored its permissions.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path c(const std::string& name = "") const { return root / "c" / name; }

    static void write_host(const std::filesystem::path& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test looks. Binary mode keeps CR, LF and 1Ah as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read_host(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Puts an ASCIIZ name at TEST_DATA:offset.
    void put_name(uint16_t offset, const std::string& name) {
        memory.write_bytes(TEST_DATA, offset, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        memory.write8(TEST_DATA, uint16_t(offset + name.size()), 0);
    }

    // The name of the entry a search left in the DTA at TEST_DATA:dta.
    std::string found_name(uint16_t dta) {
        // The name field starts at 1Eh in the DTA and takes at most 13 bytes: 8 for the name, a
        // dot, 3 for the extension and the closing zero.
        std::string name;
        for (uint16_t i = 0; i < 13; ++i) {
            const uint8_t byte = memory.read8(TEST_DATA, uint16_t(dta + 0x1E + i));
            if (byte == 0) break;
            name += char(byte);
        }
        return name;
    }

    // dos is constructed from memory and natives, so both must stay declared before it.
    Memory memory;
    NativeTable natives;
    DosKernel dos;
    std::filesystem::path root;
};

}  // namespace basrun::platform::file_testing
