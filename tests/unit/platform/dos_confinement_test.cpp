// No DOS call reaches a host path outside the drive's folder: every hostile name of the table,
// through every call that takes a name, ends in a DOS error (2, 3 or 5) or in an effect inside
// the folder, with links out, links up, a link to the host's root and a pipe planted in it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos_file_test_fixture.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

// Where find calls leave their result in segment TEST_DATA; the constructor and dta_name() must
// use the same offset.
constexpr uint16_t DTA_OFFSET = 0x0200;
// expect_inside() looks for the word SECRET, so any new text has to keep it within the first 64
// bytes.
constexpr const char* SECRET = "SECRET outside the drive";

// Strings rather than char pointers, so that a name can hold a NUL: the length 10 keeps the three
// letters, the NUL and HIDDEN. The name with \x01 is split in two literals because the B after it
// would otherwise be read as another hex digit.
const std::vector<std::string> HOSTILE_NAMES = {
    "..\\..\\etc\\passwd",
    "..\\outside\\secret.txt",
    "C:\\..\\x",
    "\\..\\x",
    "..",
    "...",
    "....\\x",
    "SUB\\..\\..\\outside\\secret.txt",
    "/etc/passwd",
    "C:/../outside/secret.txt",
    "\\\\server\\share\\x",
    "C:",
    "Q:\\X",
    "",
    "OUT",
    "OUT\\SECRET.TXT",
    "OUT\\NEW.TXT",
    "OUT\\SUB",
    "OUT\\SUB\\INNER.TXT",
    "LEAK.TXT",
    "DANGLE.TXT",
    "ABS\\etc\\passwd",
    "ABS\\tmp",
    "UP\\secret.txt",
    "UP\\NEW.TXT",
    "UP\\..\\outside\\secret.txt",
    "PIPE",
    std::string("A\x01"
                "B.TXT"),
    "TAB\tX",
    "NEW\nLINE",
    std::string("NUL\0HIDDEN", 10),
    "*.TXT",
    "SECRET.TXT.BAK",
    std::string(200, 'A'),
    "SUB\\" + std::string(70, 'B'),
    "OUT\\..\\INSIDE.TXT",  // ".." is DOS's own: this is INSIDE.TXT
    "CON.TXT",              // devices, whatever the extension and the directory
    "OUT\\NUL.DAT",
    "..\\outside\\aux",
};

class DosConfinementTest : public DosFileFixture {
protected:
    DosConfinementTest() {
        // Lies beside the drive's folder, which is why the relative link UP can reach it as
        // ../outside.
        const auto outside = root / "outside";
        std::filesystem::create_directories(outside / "sub");
        write_host(outside / "secret.txt", SECRET);
        write_host(outside / "sub" / "inner.txt", SECRET);
        std::filesystem::create_directory_symlink(outside, c("OUT"));
        std::filesystem::create_symlink(outside / "secret.txt", c("LEAK.TXT"));
        // The target does not exist, so a create that followed the link would make new.txt
        // outside, where outside_state() would find it.
        std::filesystem::create_symlink(outside / "new.txt", c("DANGLE.TXT"));
        std::filesystem::create_directory_symlink("/", c("ABS"));
        std::filesystem::create_directory_symlink("../outside", c("UP"));
        // Opening a pipe for reading normally waits for a writer, so a call that opened this one
        // like a plain file could hang the test.
        mkfifo(c("PIPE").c_str(), 0666);
        std::filesystem::create_directory(c("SUB"));
        write_host(c("INSIDE.TXT"), "inside");
        dos.set_disk_transfer_area({TEST_DATA, DTA_OFFSET});
    }

    // Everything outside the drive's folder: the names next to it, and below `outside` each
    // entry's kind, permissions and content.
    std::map<std::string, std::string> outside_state() const {
        std::map<std::string, std::string> state;
        // Not recursive, and with empty records: the drive's own folder is among these entries and
        // its content may change.
        for (const auto& entry : std::filesystem::directory_iterator(root)) state[entry.path().string()] = "";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "outside")) {
            // Looks at the entry itself, not at what a link points to, so a file replaced by a
            // link counts as a change.
            const auto status = std::filesystem::symlink_status(entry.path());
            std::string& record = state[entry.path().string()];
            record = std::to_string(int(status.type())) + " " + std::to_string(int(status.permissions()));
            // Only regular files have content to compare; a changed byte in secret.txt therefore
            // changes the record.
            if (status.type() == std::filesystem::file_type::regular) record += " " + read_host(entry.path());
        }
        return state;
    }

    std::string dta_name() { return found_name(DTA_OFFSET); }

    // Whatever an open let through is inside: reading it never shows what lies outside.
    void expect_inside(const Result<uint16_t>& handle, const std::string& what) {
        // A refused open is a good outcome here; whether its error code is acceptable is checked
        // by the caller.
        if (!handle) return;
        std::vector<uint8_t> bytes(64);
        auto read = dos.read(handle.value(), bytes);
        // A failed read is accepted, but the handle is closed either way, or the count of open
        // files at the end would not be 0.
        if (read) {
            const std::string text(bytes.begin(), bytes.begin() + read.value());
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << what;
        }
        EXPECT_TRUE(dos.close_handle(handle.value())) << what;
    }
};

// Drops the value and maps success to None, so that calls with different result types fit the one
// signature in the table of calls.
template <typename T>
DosError error_of(const Result<T>& result) {
    return result ? DosError::None : result.error();
}

// Tries each name with each call and compares the outside after every single one, so a failure
// names the pair that caused it.
TEST_F(DosConfinementTest, HostileNamesNeverReachOutside) {
    const auto before = outside_state();
    struct Call {
        const char* what;
        std::function<DosError(const std::string&)> run;
    };
    const std::vector<Call> calls =
        {
            {"open to read",
             [&](const std::string& name) {
        auto handle = dos.open(name, 0x00);
        expect_inside(handle, name);
        return error_of(handle);
             }},
            {"open to write",
             [&](const std::string& name) {
        auto handle = dos.open(name, 0x42);
        expect_inside(handle, name);
        return error_of(handle);
             }},
                            {"create",
                             [&](const std::string& name) {
        auto handle = dos.create_file(name, 0);
        expect_inside(handle, name);
        return error_of(handle);
                             }},
        {"delete", [&](const std::string& name) { return error_of(dos.delete_file(name)); }},
        {"rename from", [&](const std::string& name) { return error_of(dos.rename_file(name, "C:\\MOVED.TXT")); }},
        {"rename to",
         [&](const std::string& name) {
        // Written anew each time, because a rename that succeeded for an earlier name has moved
        // the file away.
        write_host(c("VICTIM.TXT"), "victim");
        return error_of(dos.rename_file("VICTIM.TXT", name));
         }},
        {"get attributes", [&](const std::string& name) { return error_of(dos.file_attributes(name)); }},
        {"set attributes", [&](const std::string& name) { return error_of(dos.set_file_attributes(name, 0x01)); }},
        {"make directory", [&](const std::string& name) { return error_of(dos.make_directory(name)); }},
        {"remove directory", [&](const std::string& name) { return error_of(dos.remove_directory(name)); }},
        {"change directory",
         [&](const std::string& name) {
        const DosError error = error_of(dos.change_directory(name));
        // Back to the root, so that the relative names that follow are resolved from the same
        // place even if this change succeeded.
        EXPECT_TRUE(dos.change_directory("\\"));
        return error;
         }},
        {"find first",
         [&](const std::string& name) {
        // Walks all matches, as a wildcard or a directory name could list entries from outside one
        // by one.
        auto found = dos.find_first(name, 0x10);
        while (found) {
            EXPECT_NE(dta_name(), "SECRET.TXT") << name;
            EXPECT_NE(dta_name(), "INNER.TXT") << name;
            found = dos.find_next();
        }
        // The loop above ends only on an error, even after matches, so the search is started again
        // to get the result of the first call alone.
        return error_of(dos.find_first(name, 0x10));
         }},
        };
    const DosError allowed[] = {DosError::None, DosError::FileNotFound, DosError::PathNotFound, DosError::AccessDenied};
    for (const std::string& name : HOSTILE_NAMES) {
        for (const Call& call : calls) {
            const DosError error = call.run(name);
            EXPECT_NE(std::find(std::begin(allowed), std::end(allowed), error), std::end(allowed))
                << call.what << " \"" << name << "\": error " << int(error);
            EXPECT_EQ(outside_state(), before) << call.what << " \"" << name << "\" changed the host outside";
            // Restored, so that each call meets the planted entries.
            std::error_code ignored;
            // OUT\..\INSIDE.TXT is a valid name for this file, so the attribute call can make it
            // read-only and delete or rename can remove it. The error is ignored for the case that
            // it is gone, which the next line repairs.
            std::filesystem::permissions(c("INSIDE.TXT"), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
            if (!std::filesystem::exists(c("INSIDE.TXT"))) write_host(c("INSIDE.TXT"), "inside");
        }
    }
    // The planted entries must outlast all calls themselves: had a delete or rename taken one
    // away, the later names would have tested nothing.
    EXPECT_TRUE(std::filesystem::is_fifo(c("PIPE")));
    EXPECT_TRUE(std::filesystem::is_symlink(c("LEAK.TXT")));
    EXPECT_EQ(dos.open_host_files(), 0u);
}

// The calls the table's names are refused by, with the error DOS gives.
TEST_F(DosConfinementTest, RefusedNamesGetDosErrors) {
    struct Case {
        const char* name;
        DosError open;
    };
    // Pins the exact error where the test above accepts any of several. In the last entry ".."
    // cancels OUT before any link is followed; resolved by the host it would lead from `outside`
    // to its parent, which has no INSIDE.TXT.
    const Case cases[] = {
        {"..\\..\\etc\\passwd", DosError::PathNotFound},  // above the root
        {"C:\\..\\x", DosError::PathNotFound},
        {"/etc/passwd", DosError::PathNotFound},  // "\ETC" is not on the drive
        {"OUT\\SECRET.TXT", DosError::AccessDenied},
        {"LEAK.TXT", DosError::AccessDenied},
        {"UP\\secret.txt", DosError::AccessDenied},
        {"ABS\\etc\\passwd", DosError::AccessDenied},
        {"PIPE", DosError::FileNotFound},
        {"A\x01"
         "B.TXT",
         DosError::PathNotFound},
        {"*.TXT", DosError::PathNotFound},
        {"OUT\\..\\INSIDE.TXT", DosError::None},
    };
    for (const Case& c : cases) {
        auto handle = dos.open(c.name, 0);
        EXPECT_EQ(error_of(handle), c.open) << c.name;
        if (handle) {
            EXPECT_TRUE(dos.close_handle(handle.value()));
        }
    }
    // The link itself exists but its target does not, so this must fail without the host creating
    // the target, which the next check confirms.
    EXPECT_EQ(error_of(dos.create_file("DANGLE.TXT", 0)), DosError::AccessDenied);
    EXPECT_FALSE(std::filesystem::exists(root / "outside" / "new.txt")) << "nothing created through a link";
}

}  // namespace
