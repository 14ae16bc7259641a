#include "files/directory_statements.h"

#include <gtest/gtest.h>

namespace basrun::files {
namespace {

struct EntryCase {
    const char* name;
    uint8_t attribute;
    const char* shown;
};

// Every entry is 18 characters: name to 8, dot and extension to 4, then "<DIR> " only for an
// attribute of exactly 10h.
TEST(DirectoryListing, EntriesShowNameExtensionAndDirectoryMark) {
    const EntryCase cases[] = {
        {"ALPHA.TXT", 0x20, "ALPHA   .TXT      "},
        {"BETA", 0x20, "BETA              "},
        {"LONGNAME.DAT", 0x21, "LONGNAME.DAT      "},
        {"A.B", 0x00, "A       .B        "},
        {"SUBDIR", 0x10, "SUBDIR      <DIR> "},
        {"DIR.EXT", 0x10, "DIR     .EXT<DIR> "},
        // A directory with the archive bit (or read-only) is not exactly 10h.
        {"ARCHIVED", 0x30, "ARCHIVED          "},
        {"LOCKED", 0x11, "LOCKED            "},
        {".", 0x10, "        .   <DIR> "},
        {"..", 0x10, "        ..  <DIR> "},
    };
    for (const auto& c : cases) EXPECT_EQ(directory_listing_entry(c.name, c.attribute), c.shown) << c.name;
}

}  // namespace
}  // namespace basrun::files
