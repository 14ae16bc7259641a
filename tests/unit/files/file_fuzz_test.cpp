// fuzz_files' harness (fuzz/file_harness.h) on a fixed set of inputs: each program on files of
// names, items and bytes made to reach its corners, and on pseudo-random bytes from a fixed seed.
// Every run ends in results or a BASIC error, never in a host fault or a host file outside the
// drive's folder.

#include "file_harness.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace basrun::fuzz {
namespace {

std::vector<uint8_t> input(size_t program, const std::string& file) {
    std::vector<uint8_t> data{uint8_t(program)};
    data.insert(data.end(), file.begin(), file.end());
    return data;
}

// Names that climb out of the drive, name devices or are not names at all; items of every
// kind; Ctrl-Z in the middle; numbers that seek before the start and far past the end; record
// and image headers that point past the file or at memory the program does not own.
const std::string FILES[] = {
    "",
    "12, -7, 3.5, 1D300, \"quoted, with comma\"\r\n\"open",
    "..\\..\\escape.txt\r\nO\r\n..\\x\r\nR\r\n\\..\\up\r\nB\r\n",
    "../../slash.txt\r\nA\r\n/etc/passwd\r\nI\r\nc:..\\..\\x\r\nO\r\n",
    "CON\r\nO\r\nNUL\r\nR\r\nSCRN:\r\nO\r\nKYBD:\r\nI\r\nPIPE:\r\nO\r\nCOM3:\r\nB\r\n",
    "*.*\r\nO\r\nabcdefghijklmnop.qrstuv\r\nA\r\na.b.c\r\nR\r\n\x01\x02\r\nO\r\n",
    std::string("AB\x1A", 3) + "CD\r\n" + std::string(600, 'z') + "\x1A\x1A",
    std::string("\xff\xff\x00\x80\x01\x00\x00\x00", 8) + std::string(300, '\n'),
    std::string(2000, ','),
    // BSAVE images: into video memory; longer than the file; at the top of memory with every
    // offset and length bit set; over the interrupt table; a header cut short.
    std::string("\xFD\x00\xB8\x00\x00\x04\x00"
                "ABCD",
                11),
    std::string("\xFD\x00\xB8\x10\x00\xFF\x7F"
                "xy",
                9),
    std::string("\xFD\xFF\xFF\xFF\xFF\xFF\xFF", 7) + std::string(100, '\x90'),
    std::string("\xFD\x00\x00\x00\x00\x00\x04", 7) + std::string(0x400, '\xCC'),
    std::string("\xFD\x00", 2),
    // Records whose string length words fit, fill the record exactly and overrun it.
    std::string("\x15\x00", 2) + std::string(21, 'r') + std::string("\xFF\x7F", 2) + std::string(60, '\xFF'),
};

TEST(FileFuzzHarness, EveryProgramOnFilesThatReachItsCorners) {
    const FilePrograms programs;
    for (size_t program = 0; program < programs.size(); ++program) {
        for (const auto& file : FILES) {
            SCOPED_TRACE(programs.name(program) + " on " + std::to_string(file.size()) + " bytes");
            const auto run = programs.run(input(program, file));
            EXPECT_EQ(file_fault(run), std::nullopt);
            // Each program gets to its end on these: the errors it meets are trapped. A file
            // opened on CON reads the keyboard, where nothing types: that wait ends the run.
            ASSERT_TRUE(run.outcome);
            const bool reads_console = file.find("CON\r\n") != std::string::npos;
            if (reads_console && run.outcome->reason == platform::StopReason::NoMoreKeys) continue;
            EXPECT_EQ(run.outcome->reason, platform::StopReason::Exited) << run.outcome->message;
        }
    }
}

TEST(FileFuzzHarness, PseudoRandomBytes) {
    const FilePrograms programs;
    std::mt19937 random(17);
    for (int i = 0; i < 25; ++i) {
        std::vector<uint8_t> data(1 + random() % 700);
        for (auto& byte : data) byte = uint8_t(random() % 4 == 0 ? "\r\n,\"\x1A"[random() % 5] : random());
        SCOPED_TRACE(i);
        EXPECT_EQ(file_fault(programs.run(data)), std::nullopt);
    }
}

}  // namespace
}  // namespace basrun::fuzz
