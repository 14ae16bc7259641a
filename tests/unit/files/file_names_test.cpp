/*
 * Checks how a BASIC file name becomes a full DOS path or an error number, and how a device name
 * is told from a disk name. The parser gets the default drive and a callback that gives each
 * drive's current directory, so these tests run on plain strings with no machine or disk. Two
 * tables drive the ordinary cases; the length tests build their names from PATH_LIMIT, and so hold
 * whatever its value.
 */
#include "files/file_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace basrun::files;
using basrun::abi::DeviceCode;

namespace {

constexpr uint8_t DRIVE_C = 2;

// C: stands in \GAMES, D: at its root; no other drive is there.
std::optional<std::string> directories(uint8_t drive) {
    // Drives count from 0 for A:, so 2 is C: and 3 is D:. An empty string means the root, while
    // nullopt means no such drive, which the parser reports as error 68.
    static const std::map<uint8_t, std::string> current = {{2, "GAMES"}, {3, ""}};
    const auto found = current.find(drive);
    if (found == current.end()) return std::nullopt;
    return found->second;
}

struct NameCase {
    const char* name;
    const char* path;  // nullptr: `error` instead
    int error;
    bool wildcard;
    // True also where the ninth letter began the extension without a dot, as in "abcdefghijk";
    // dots in "." and ".." components don't count.
    bool extension;
};

// In "sub/./deep\..\f.txt" the "." drops out and ".." takes back "deep", leaving SUB/F.TXT:
// separators stay as typed. A ".." that would climb above the root is error 64.
const NameCase NAME_CASES[] = {
    {"scores.dat", "C:\\GAMES\\SCORES.DAT", 0, false, true},
    {"abcdefghijk", "C:\\GAMES\\ABCDEFGH.IJK", 0, false, true},
    {"abcdefghijklmnop", "C:\\GAMES\\ABCDEFGH.IJK", 0, false, true},
    {"abcdefgh", "C:\\GAMES\\ABCDEFGH", 0, false, false},
    {"a.basic", "C:\\GAMES\\A.BAS", 0, false, true},
    {"longname9.txt", nullptr, 64, false, false},  // the ninth letter began the extension
    {"a.b.c", nullptr, 64, false, false},
    {".\\x", "C:\\GAMES\\X", 0, false, false},
    {"..\\x", "C:\\X", 0, false, false},
    {"..\\..\\x", nullptr, 64, false, false},
    {"\\..\\x", nullptr, 64, false, false},
    {"sub/./deep\\..\\f.txt", "C:\\GAMES\\SUB/F.TXT", 0, false, true},
    {"\\top.bas", "C:\\TOP.BAS", 0, false, true},
    {"/top.bas", "C:/TOP.BAS", 0, false, true},
    {"d:file", "D:\\FILE", 0, false, false},
    {"d:\\dir\\file.b", "D:\\DIR\\FILE.B", 0, false, true},
    {"c:x", "C:\\GAMES\\X", 0, false, false},
    {"e:file", nullptr, 68, false, false},
    {"e:\\file", "E:\\FILE", 0, false, false},  // a name from the root asks nothing of the drive
    {"*.bas", "C:\\GAMES\\*.BAS", 0, true, true},
    {"dir?\\x", "C:\\GAMES\\DIR?\\X", 0, false, false},  // the wildcard is in an earlier component
    {"...", nullptr, 64, false, false},
    {".hidden", nullptr, 64, false, false},
    {"com3:", nullptr, 64, false, false},
    {"a+b", nullptr, 64, false, false},
    {"a\"b", nullptr, 64, false, false},
    {"a;b", nullptr, 64, false, false},
    {"a|b", nullptr, 64, false, false},
    {"a[b", nullptr, 64, false, false},
    {"a\x1f", nullptr, 64, false, false},
    {"a=b", nullptr, 64, false, false},
};

TEST(ParseFileName, BuildsTheFullPathOrRefusesTheName) {
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_file_name(c.name, DRIVE_C, directories);
        if (c.path == nullptr) {
            // A refused name has no value to look at, so the case ends after its error number.
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
            continue;
        }
        ASSERT_TRUE(parsed) << int(parsed.error());
        EXPECT_EQ(parsed.value().path, c.path);
        EXPECT_EQ(parsed.value().wildcard, c.wildcard);
        EXPECT_EQ(parsed.value().extension, c.extension);
        // length() is one more than the characters in the path: 5 for "C:\X".
        EXPECT_EQ(parsed.value().length(), std::string(c.path).size() + 1);
    }
}

TEST(ParseFileName, RefusesAPathLongerThanTheLimit) {
    std::string name = "\\";
    while (name.size() + 2 < PATH_LIMIT) name += "d\\";  // "C:" + name reaches the limit at once
    // The drive adds two characters, so a name of PATH_LIMIT - 2 gives a path of exactly
    // PATH_LIMIT, the longest accepted; one more letter is refused.
    const auto fits = parse_file_name(name.substr(0, PATH_LIMIT - 2), DRIVE_C, directories);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits.value().path.size(), PATH_LIMIT);
    const auto too_long = parse_file_name(name.substr(0, PATH_LIMIT - 2) + "x", DRIVE_C, directories);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), 64);
}

TEST(ParseFileName, DefaultExtensionOnlyWhereNoneWasGiven) {
    const auto plain = with_default_extension(parse_file_name("pic", DRIVE_C, directories).value(), ".BAS");
    EXPECT_EQ(plain.value().path, "C:\\GAMES\\PIC.BAS");
    // A bare trailing dot counts as an extension given, so nothing is appended.
    const auto given = with_default_extension(parse_file_name("pic.", DRIVE_C, directories).value(), ".BAS");
    EXPECT_EQ(given.value().path, "C:\\GAMES\\PIC.");
    std::string name = "\\";
    while (name.size() + 2 + 4 <= PATH_LIMIT) name += "d\\";
    // With "C:" the path has PATH_LIMIT - 3 characters: it parses by itself, but the four of
    // ".BAS" take it one past the limit. The loop stops at this size or one above, so resize never
    // pads.
    name.resize(PATH_LIMIT - 2 - 3);
    EXPECT_FALSE(with_default_extension(parse_file_name(name, DRIVE_C, directories).value(), ".BAS"));
}

struct DeviceCase {
    const char* name;
    DeviceCode code;
};

// Letter case and text after the colon make no difference. Without a colon in fifth place, or with
// an unknown name such as "COM3:", the answer is Disk, and it is then parse_file_name that refuses
// "com3:".
const DeviceCase DEVICE_CASES[] = {
    {"KYBD:", DeviceCode::Kybd},     {"scrn:", DeviceCode::Scrn},
    {"Cons:", DeviceCode::Cons},     {"COM1:9600,N,8,1", DeviceCode::Com1},
    {"com2:", DeviceCode::Com2},     {"LPT1:", DeviceCode::Lpt1},
    {"lpt2:BIN", DeviceCode::Lpt2},  {"LPT3:", DeviceCode::Lpt3},
    {"PIPE:sort", DeviceCode::Pipe}, {"COM3:", DeviceCode::Disk},
    {"CON", DeviceCode::Disk},       {"SCRN", DeviceCode::Disk},
    {"LPT1", DeviceCode::Disk},      {"KYBDX:", DeviceCode::Disk},
    {"", DeviceCode::Disk},
};

TEST(DeviceNameLookup, FourLettersAndAColon) {
    for (const DeviceCase& c : DEVICE_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(device_name_lookup(c.name), c.code);
    }
}

}  // namespace
