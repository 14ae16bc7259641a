// DOS paths: parsing, and refusal of names DOS refuses and of escapes above the
// drive's root.

#include "platform/dos/file_path.h"

#include <gtest/gtest.h>

using namespace basrun::platform;

namespace {

constexpr uint8_t C = 2;
constexpr uint8_t D = 3;

struct ParseCase {
    const char* dos_path;
    uint8_t drive;
    const char* path;  // DosPath::text()
};

CurrentDirectories games_current() {
    CurrentDirectories current;
    current[C] = {"GAMES", "ARCADE"};
    return current;
}

TEST(DosFilePath, ParsesAgainstTheCurrentDriveAndDirectory) {
    const ParseCase cases[] = {
        {"C:\\GAMES\\SCORES.DAT", C, "GAMES\\SCORES.DAT"},
        {"scores.dat", C, "GAMES\\ARCADE\\SCORES.DAT"},
        {"..\\x", C, "GAMES\\X"},
        {"..\\..\\x", C, "X"},
        {".\\a.b", C, "GAMES\\ARCADE\\A.B"},
        {"/top/file", C, "TOP\\FILE"},
        {"d:rel.txt", D, "REL.TXT"},
        {"D:\\A\\..\\B", D, "B"},
        {"longfilename.text", C, "GAMES\\ARCADE\\LONGFILE.TEX"},
        {"noext.", C, "GAMES\\ARCADE\\NOEXT"},
    };
    for (const auto& c : cases) {
        auto path = parse_dos_path(c.dos_path, C, games_current(), Wildcards::Refused);
        ASSERT_TRUE(path) << c.dos_path;
        EXPECT_EQ(path.value().drive, c.drive) << c.dos_path;
        EXPECT_EQ(path.value().text(), c.path) << c.dos_path;
    }
}

TEST(DosFilePath, RefusesNamesAndEscapes) {
    const char* refused[] = {
        "..\\..\\..\\x",        // above the root from the current directory
        "C:\\..\\etc\\passwd",  // above the root
        "a+b.dat",
        "a b",
        "a\"b",
        "x;y",
        "a=b",
        "q<r",
        "p|q",
        "[a]",
        "a,b",
        "a.b.c",  // two dots
        ".x",     // no name before the extension
        "*.bas",  // a wildcard where none is allowed
        "1:\\x",  // not a drive letter
        "",
        "C:",
        "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH",
    };
    for (const char* dos_path : refused) {
        auto path = parse_dos_path(dos_path, C, games_current(), Wildcards::Refused);
        ASSERT_FALSE(path) << dos_path;
        EXPECT_EQ(path.error(), DosError::PathNotFound) << dos_path;
    }
    EXPECT_FALSE(parse_dos_path(std::string("a\x01") + "b", C, {}, Wildcards::Refused));
}

TEST(DosFilePath, WildcardsWhereASearchAllowsThem) {
    auto path = parse_dos_path("C:\\games\\*.b?s", C, {}, Wildcards::Allowed);
    ASSERT_TRUE(path);
    EXPECT_EQ(path.value().text(), "GAMES\\*.B?S");
}

}  // namespace
