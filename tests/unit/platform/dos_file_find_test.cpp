// Find first / find next with wildcards, and the 43-byte record they leave in the DTA.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "dos_file_test_fixture.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

constexpr uint16_t DTA_OFFSET = 0x0200;

// Fills drive C: with one small set of files and points the DTA at DTA_OFFSET. Each search leaves
// its answer there, so a name has to be read before the next find call overwrites it.
class DosFileFindTest : public DosFileFixture {
protected:
    DosFileFindTest() {
        write_host(c("SCORES.DAT"), "1234567");
        write_host(c("Game.bas"), "10 PRINT");
        write_host(c("a.bas"), "");
        write_host(c("readme"), "r");
        // This name and b+c.bas cannot be written as DOS names, so no search below may list them.
        write_host(c("longfilename.txt"), "not a DOS name");
        write_host(c("b+c.bas"), "refused character");
        std::filesystem::create_directory(c("Sub"));
        write_host(c("Sub/inner.bas"), "i");
        dos.set_disk_transfer_area({TEST_DATA, DTA_OFFSET});
    }

    std::string dta_name() { return found_name(DTA_OFFSET); }

    // Every name a search gives, in order; the error that ended it.
    std::vector<std::string> all(const std::string& dos_path, uint16_t attributes, DosError* ended = nullptr) {
        // The loop ends only when a find call fails, so error() is valid after it. A first call
        // that fails gives an empty list and its own error.
        std::vector<std::string> names;
        auto found = dos.find_first(dos_path, attributes);
        while (found) {
            names.push_back(dta_name());
            found = dos.find_next();
        }
        if (ended != nullptr) *ended = found.error();
        return names;
    }
};

TEST_F(DosFileFindTest, WildcardsSelectNamesInOrder) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* dos_path;
        uint16_t attributes;
        Names names;
    };
    const Case cases[] = {
        {"*.*", 0, {"A.BAS", "GAME.BAS", "README", "SCORES.DAT"}},
        {"*.*", 0x10, {"A.BAS", "GAME.BAS", "README", "SCORES.DAT", "SUB"}},
        {"*.bas", 0, {"A.BAS", "GAME.BAS"}},
        {"?.BAS", 0, {"A.BAS"}},
        {"????.*", 0, {"A.BAS", "GAME.BAS"}},
        {"*", 0x10, {"README", "SUB"}},
        {"s*.d?t", 0, {"SCORES.DAT"}},
        {"C:\\SUB\\*.*", 0, {"INNER.BAS"}},
        {"sub\\i*", 0, {}},
        {"GAME.BAS", 0, {"GAME.BAS"}},
        {"SUB", 0, {}},
        {"C:\\SUB\\*.*", 0x10, {".", "..", "INNER.BAS"}},
        {"SUB\\*", 0x10, {".", ".."}},
        {"SUB\\I*.*", 0x10, {"INNER.BAS"}},
        {"SUB\\..\\*", 0x10, {"README", "SUB"}},
    };
    for (const Case& c : cases) {
        DosError ended = DosError::None;
        EXPECT_EQ(all(c.dos_path, c.attributes, &ended), c.names) << c.dos_path;
        // A search without a single match ends in FileNotFound, one that runs out after a match in
        // NoMoreFiles. Programs tell the two apart, so both are checked.
        EXPECT_EQ(ended, c.names.empty() ? DosError::FileNotFound : DosError::NoMoreFiles) << c.dos_path;
        EXPECT_EQ(dos.last_error().code, ended) << c.dos_path;
    }
}

TEST_F(DosFileFindTest, RecordHoldsAttributeTimeDateSizeAndName) {
    std::tm local{};
    local.tm_year = 1994 - 1900;
    local.tm_mon = 7 - 1;
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 30;
    // With -1, mktime itself works out whether daylight saving time applies, so the host's local
    // time is 13:45:30 in whatever zone the test runs.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    std::filesystem::last_write_time(c("SCORES.DAT"), std::chrono::file_clock::from_sys(when));
    // One byte more than the record is filled, so byte 43 shows whether the search wrote too far.
    memory.fill(TEST_DATA, DTA_OFFSET, 44, 0xEE);

    ASSERT_TRUE(dos.find_first("SCORES.DAT", 0));
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x20) << "archive";
    // Hours start at bit 11, minutes at bit 5, and seconds are stored halved, 30 becoming 15:
    // 26624 + 1440 + 15 = 28079. Odd seconds could not be kept.
    EXPECT_EQ(memory.read16(TEST_DATA, DTA_OFFSET + 0x16), 13 << 11 | 45 << 5 | 15) << "time";
    // Years count from 1980, so 1994 is stored as 14: 7168 + 224 + 15 = 7407. The month here is 7
    // for July, unlike tm_mon, which counts from 0.
    EXPECT_EQ(memory.read16(TEST_DATA, DTA_OFFSET + 0x18), (1994 - 1980) << 9 | 7 << 5 | 15) << "date";
    EXPECT_EQ(memory.read32(TEST_DATA, DTA_OFFSET + 0x1A), 7u) << "size";
    std::vector<uint8_t> name(13);
    memory.read_bytes(TEST_DATA, DTA_OFFSET + 0x1E, name);
    // The name has 10 characters and its field 13 bytes, so three zeros must follow. The EEh fill
    // would show if only the first were written.
    EXPECT_EQ(std::string(name.begin(), name.end()), std::string("SCORES.DAT\0\0\0", 13));
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 43), 0xEE) << "nothing past the 43 bytes";

    std::filesystem::permissions(c("a.bas"), std::filesystem::perms::owner_read);
    ASSERT_TRUE(dos.find_first("A.BAS", 0));
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x21) << "read-only";
    ASSERT_TRUE(dos.find_first("SUB", 0x10));
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x10) << "directory";

    // Write permission is taken away but execute is kept, because the host needs it to look inside
    // the folder for the SUB\*.* search that follows.
    std::filesystem::permissions(c("Sub"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ASSERT_TRUE(dos.find_first("SUB", 0x10));
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x10) << "a directory is exactly 10h, even unwritable";
    ASSERT_TRUE(dos.find_first("SUB\\*.*", 0x10));
    EXPECT_EQ(dta_name(), ".");
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x10) << ". is a directory";
    EXPECT_EQ(memory.read32(TEST_DATA, DTA_OFFSET + 0x1A), 0u);
    ASSERT_TRUE(dos.find_next());
    EXPECT_EQ(dta_name(), "..");
    EXPECT_EQ(memory.read8(TEST_DATA, DTA_OFFSET + 0x15), 0x10);
}

// A program may keep a copy of the DTA and go on with the search later.
TEST_F(DosFileFindTest, SearchesResumeFromAnyCopyOfTheDta) {
    // This finds A.BAS, and the 43 saved bytes hold that place. The search in SUB then overwrites
    // the DTA. Once the copy is back, find next goes on to GAME.BAS, so the position must come
    // from the record and not from the latest search.
    ASSERT_TRUE(dos.find_first("*.BAS", 0));
    std::vector<uint8_t> saved(43);
    memory.read_bytes(TEST_DATA, DTA_OFFSET, saved);
    ASSERT_TRUE(dos.find_first("C:\\SUB\\*.*", 0));
    EXPECT_EQ(dta_name(), "INNER.BAS");
    memory.write_bytes(TEST_DATA, DTA_OFFSET, saved);
    ASSERT_TRUE(dos.find_next());
    EXPECT_EQ(dta_name(), "GAME.BAS");
    EXPECT_EQ(dos.find_next().error(), DosError::NoMoreFiles);
}

TEST_F(DosFileFindTest, ErrorsAndLinksOut) {
    std::filesystem::create_directory(root / "outside");
    // The target is beside the drive folders, not in them. The link itself has a valid DOS name,
    // so only where it leads keeps it out of the list.
    write_host(root / "outside" / "SECRET.BAS", "s");
    std::filesystem::create_symlink(root / "outside" / "SECRET.BAS", c("LINK.BAS"));
    EXPECT_EQ(all("*.BAS", 0), (std::vector<std::string>{"A.BAS", "GAME.BAS"})) << "a link out is not there";

    EXPECT_EQ(dos.find_first("NODIR\\*.*", 0).error(), DosError::PathNotFound);
    EXPECT_EQ(dos.find_first("S*\\*.*", 0).error(), DosError::PathNotFound) << "wildcards only in the last name";
    EXPECT_EQ(dos.find_first("..\\*.*", 0).error(), DosError::PathNotFound);
    // A program may call find next without a search. An all-zero record must end with an ordinary
    // error.
    memory.fill(TEST_DATA, DTA_OFFSET, 43, 0);
    EXPECT_EQ(dos.find_next().error(), DosError::NoMoreFiles) << "a DTA no search filled";
}

TEST_F(DosFileFindTest, DtaFunctionsThroughDispatch) {
    Registers regs;
    regs.ax() = 0x2F00;
    dos.dispatch(regs);
    EXPECT_EQ(regs.es(), TEST_DATA);
    EXPECT_EQ(regs.bx(), DTA_OFFSET);

    regs.ax() = 0x1A00;
    // The DTA moves to offset 80h of the PSP. DS then has to return to TEST_DATA before 4Eh, which
    // takes the pattern's address from DS:DX.
    regs.ds() = TEST_PSP;
    regs.dx() = 0x0080;
    dos.dispatch(regs);
    put_name(0x0400, "*.DAT");
    regs.ax() = 0x4E00;
    regs.cx() = 0;
    regs.ds() = TEST_DATA;
    regs.dx() = 0x0400;
    dos.dispatch(regs);
    EXPECT_FALSE(regs.test(flag::CF));
    EXPECT_EQ(memory.read8(TEST_PSP, 0x80 + 0x1E), 'S') << "the record went to the DTA set by 1Ah";
    // Only AX is reloaded: find next takes no name and works from the DTA the kernel was told
    // about. SCORES.DAT was the one match, so the search ends here.
    regs.ax() = 0x4F00;
    dos.dispatch(regs);
    EXPECT_TRUE(regs.test(flag::CF));
    EXPECT_EQ(regs.ax(), 18) << "no more files";
}

}  // namespace
