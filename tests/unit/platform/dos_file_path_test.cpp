// DOS file specifications: parsing, refusal of names DOS refuses and of escapes from the drive's
// folder, and case-insensitive lookup on the host.

#include "platform/dos/file_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace basrun::platform;

namespace {

constexpr uint8_t C = 2;
constexpr uint8_t D = 3;

struct ParseCase {
    const char* specification;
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
        auto path = parse_dos_path(c.specification, C, games_current(), Wildcards::Refused);
        ASSERT_TRUE(path) << c.specification;
        EXPECT_EQ(path.value().drive, c.drive) << c.specification;
        EXPECT_EQ(path.value().text(), c.path) << c.specification;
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
    for (const char* specification : refused) {
        auto path = parse_dos_path(specification, C, games_current(), Wildcards::Refused);
        ASSERT_FALSE(path) << specification;
        EXPECT_EQ(path.error(), DosError::PathNotFound) << specification;
    }
    EXPECT_FALSE(parse_dos_path(std::string("a\x01") + "b", C, {}, Wildcards::Refused));
}

TEST(DosFilePath, WildcardsWhereASearchAllowsThem) {
    auto path = parse_dos_path("C:\\games\\*.b?s", C, {}, Wildcards::Allowed);
    ASSERT_TRUE(path);
    EXPECT_EQ(path.value().text(), "GAMES\\*.B?S");
}

class HostFolderTest : public ::testing::Test {
protected:
    HostFolderTest() {
        std::random_device seed;
        root = std::filesystem::temp_directory_path() /
               ("basrun-path-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(root / "drive" / "Games");
        std::filesystem::create_directories(root / "outside");
        write(root / "drive" / "Games" / "Scores.dat");
        write(root / "outside" / "secret.txt");
    }
    ~HostFolderTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static void write(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

    Result<HostLocation> locate(std::vector<std::string> components) {
        return locate_on_host(root / "drive", components);
    }

    std::filesystem::path root;
};

TEST_F(HostFolderTest, FindsHostNamesWhateverTheirCase) {
    auto found = locate({"GAMES", "SCORES.DAT"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value().existence, Existence::Present);
    EXPECT_EQ(found.value().path.filename(), "Scores.dat");
    EXPECT_EQ(found.value().path.parent_path().filename(), "Games");
}

TEST_F(HostFolderTest, MissingNamesAreSpelledInUpperCase) {
    auto missing = locate({"GAMES", "NEW.DAT"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.value().existence, Existence::Missing);
    EXPECT_EQ(missing.value().path.filename(), "NEW.DAT");
    EXPECT_EQ(missing.value().path.parent_path().filename(), "Games");

    auto no_directory = locate({"NOWHERE", "NEW.DAT"});
    ASSERT_FALSE(no_directory);
    EXPECT_EQ(no_directory.error(), DosError::PathNotFound);
    auto file_as_directory = locate({"GAMES", "SCORES.DAT", "X"});
    ASSERT_FALSE(file_as_directory);
    EXPECT_EQ(file_as_directory.error(), DosError::PathNotFound);
}

TEST_F(HostFolderTest, LinksOutOfTheFolderAreAccessDenied) {
    std::filesystem::create_symlink(root / "outside" / "secret.txt", root / "drive" / "LEAK.TXT");
    std::filesystem::create_directory_symlink(root / "outside", root / "drive" / "OUT");
    std::filesystem::create_symlink(root / "drive" / "Games" / "Scores.dat",
                                    root / "drive" / "IN.DAT");
    std::filesystem::create_symlink(root / "nothing-there", root / "drive" / "DANGLE");

    const std::vector<std::vector<std::string>> escapes = {
        {"LEAK.TXT"}, {"OUT"}, {"OUT", "SECRET.TXT"}, {"DANGLE"}};
    for (const auto& components : escapes) {
        auto escape = locate(components);
        ASSERT_FALSE(escape) << components.back();
        EXPECT_EQ(escape.error(), DosError::AccessDenied) << components.back();
    }
    auto inside = locate({"IN.DAT"});
    ASSERT_TRUE(inside) << "a link that stays inside is followed";
    EXPECT_EQ(inside.value().existence, Existence::Present);
}

}  // namespace
