// Files through the kernel's C++ API: handles over host files, their errors, and drives and
// current directories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_file_test_fixture.h"
#include "platform/cpu/traps.h"
#include "platform/dos/device_information.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

// The span does not own the bytes. A literal passed in becomes a temporary string that lives until
// the end of the full expression, so the result has to go straight into a call and must not be
// stored.
std::span<const uint8_t> bytes_of(const std::string& text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

class DosFileHandlesTest : public DosFileFixture {
protected:
    // Makes one read of at most `limit` bytes and returns what came, so a short read shows as a
    // short string. A failed read is reported and gives an empty string, which callers cannot tell
    // from end of file.
    std::string read_all(uint16_t handle, size_t limit = 256) {
        std::vector<uint8_t> buffer(limit);
        auto count = dos.read(handle, buffer);
        EXPECT_TRUE(count);
        return count ? std::string(buffer.begin(), buffer.begin() + count.value()) : std::string();
    }
};

TEST_F(DosFileHandlesTest, CreateWriteSeekReadCloseRoundTrip) {
    auto handle = dos.create_file("c:\\scores.dat", 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle.value(), 5) << "the first handle after the five standard ones";
    EXPECT_EQ(dos.device_information(0).value(), device_information::CONSOLE) << "devices untouched";

    auto written = dos.write(handle.value(), bytes_of("HELLO, WORLD"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written.value(), 12);
    // Reads, writes and seeks share one position. The 12 bytes leave it at 12; seeking to 7 lands
    // on the W, and reading 3 bytes moves it to 10.
    EXPECT_EQ(dos.seek(handle.value(), 7, SeekOrigin::Start).value(), 7u);
    EXPECT_EQ(read_all(handle.value(), 3), "WOR");
    // Three back from the end is 12 - 3 = 9. The read asks for 256 bytes and gets the 3 that are
    // left.
    EXPECT_EQ(dos.seek(handle.value(), -3, SeekOrigin::End).value(), 9u);
    EXPECT_EQ(read_all(handle.value()), "RLD") << "a read stops at the end of the file";
    EXPECT_EQ(read_all(handle.value()), "") << "at the end: 0 bytes";
    // The position is 12 after the reads, so -7 gives 5, the place of the comma. The write below
    // replaces that one byte and leaves the rest of the file alone.
    EXPECT_EQ(dos.seek(handle.value(), -7, SeekOrigin::Current).value(), 5u);
    ASSERT_TRUE(dos.write(handle.value(), bytes_of("!")));
    ASSERT_TRUE(dos.close_handle(handle.value()));
    EXPECT_EQ(dos.open_host_files(), 0u);

    EXPECT_EQ(read_host(c("SCORES.DAT")), "HELLO! WORLD") << "new files are named in upper case";
    // The number was valid a moment ago. Closing it again must fail and not close something else.
    auto closed_again = dos.close_handle(handle.value());
    ASSERT_FALSE(closed_again);
    EXPECT_EQ(closed_again.error(), DosError::InvalidHandle);
}

TEST_F(DosFileHandlesTest, OpenFindsHostNamesCaseInsensitively) {
    // Both host names are in mixed case while the DOS path uses other spellings, so the directory
    // and the file each need a search that ignores case.
    std::filesystem::create_directory(c("Games"));
    write_host(c("Games/Scores.dat"), "42");
    auto handle = dos.open("games\\SCORES.DAT", 0x40);  // read, deny none
    ASSERT_TRUE(handle);
    EXPECT_EQ(read_all(handle.value()), "42");
}

TEST_F(DosFileHandlesTest, DeviceInformationShowsTheDriveAndTheWrittenBit) {
    const uint16_t on_c = dos.create_file("C.TXT", 0).value();
    const uint16_t on_d = dos.create_file("D:\\D.TXT", 0).value();
    // A file's word holds its drive number and a bit that stays set until the first write. Writing
    // to the file on D: clears that bit, leaving the bare drive number.
    EXPECT_EQ(dos.handle_information(on_c).value(), TEST_DRIVE_C | device_information::FILE_NOT_WRITTEN);
    EXPECT_EQ(dos.handle_information(on_d).value(), TEST_DRIVE_D | device_information::FILE_NOT_WRITTEN);
    ASSERT_TRUE(dos.write(on_d, bytes_of("x")));
    EXPECT_EQ(dos.handle_information(on_d).value(), TEST_DRIVE_D) << "written since it was opened";
    EXPECT_EQ(dos.handle_information(1).value(), device_information::CONSOLE);
    // Handle 17 lies inside the 20-entry table but is not open.
    EXPECT_EQ(dos.handle_information(17).error(), DosError::InvalidHandle);
}

TEST_F(DosFileHandlesTest, CreateTruncatesAndWritingNothingCutsAtThePosition) {
    write_host(c("DATA.BIN"), "0123456789");
    auto handle = dos.open("DATA.BIN", 2);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(dos.seek(handle.value(), 4, SeekOrigin::Start));
    // In DOS a write of 0 bytes sets the file's length to the current position. The seek put that
    // at 4, so of ten bytes "0123" remains.
    ASSERT_TRUE(dos.write(handle.value(), {}));
    ASSERT_TRUE(dos.close_handle(handle.value()));
    EXPECT_EQ(read_host(c("DATA.BIN")), "0123");

    handle = dos.create_file("data.bin", 0);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(dos.close_handle(handle.value()));
    EXPECT_EQ(read_host(c("DATA.BIN")), "") << "create truncates";
}

// The same file is open twice, once for reading and once for writing. The access code belongs to
// each open, so each handle refuses what the other one allows.
TEST_F(DosFileHandlesTest, AccessModesAreEnforced) {
    write_host(c("A.TXT"), "abc");
    auto reading = dos.open("A.TXT", 0);
    auto writing = dos.open("A.TXT", 1);
    ASSERT_TRUE(reading);
    ASSERT_TRUE(writing);
    std::vector<uint8_t> buffer(4);
    auto write_on_read = dos.write(reading.value(), bytes_of("x"));
    ASSERT_FALSE(write_on_read);
    EXPECT_EQ(write_on_read.error(), DosError::AccessDenied);
    auto read_on_write = dos.read(writing.value(), buffer);
    ASSERT_FALSE(read_on_write);
    EXPECT_EQ(read_on_write.error(), DosError::AccessDenied);
    EXPECT_EQ(dos.last_error().code, DosError::AccessDenied);
}

// Every error code the file functions give, with the extended error recording it.
TEST_F(DosFileHandlesTest, ErrorCodes) {
    // The cases share these files, and none of the calls should change them. A row that wrongly
    // succeeded could upset later rows, so look at the first failure first.
    write_host(c("FILE.TXT"), "x");
    std::filesystem::create_directory(c("SUB"));
    write_host(c("LOCKED.TXT"), "x");
    std::filesystem::permissions(c("LOCKED.TXT"), std::filesystem::perms::owner_read);
    DosKernel& k = dos;

    struct Case {
        const char* what;
        // Each call is wrapped in a function, so it runs in the loop and not while the table is
        // built. Otherwise the last error would already belong to the final row by the time the
        // first was checked.
        std::function<DosError()> call;
        DosError expected;
    };
    const auto error_of = [](const auto& result) { return result ? DosError::None : result.error(); };
    // Some rows are chosen so that just one thing is wrong. Handle 12 is unused but inside the
    // table, while 20 is the first number past it. Origin 3 is tried on handle 0, which is open,
    // so the error comes from the origin. A missing last name gives FileNotFound, a missing or
    // unusable directory PathNotFound.
    const Case cases[] = {
        {"open missing", [&] { return error_of(k.open("NONE.TXT", 0)); }, DosError::FileNotFound},
        {"open in missing directory", [&] { return error_of(k.open("NODIR\\X.TXT", 0)); }, DosError::PathNotFound},
        {"open above the root", [&] { return error_of(k.open("..\\X.TXT", 0)); }, DosError::PathNotFound},
        {"open a refused name", [&] { return error_of(k.open("A+B.TXT", 0)); }, DosError::PathNotFound},
        {"open on a drive without folder", [&] { return error_of(k.open("Q:\\X.TXT", 0)); }, DosError::PathNotFound},
        {"open a directory", [&] { return error_of(k.open("SUB", 0)); }, DosError::AccessDenied},
        {"open read-only for writing", [&] { return error_of(k.open("LOCKED.TXT", 2)); }, DosError::AccessDenied},
        {"open with access code 3", [&] { return error_of(k.open("FILE.TXT", 3)); }, DosError::InvalidAccess},
        {"create over a read-only file", [&] { return error_of(k.create_file("LOCKED.TXT", 0)); },
         DosError::AccessDenied},
        {"create in missing directory", [&] { return error_of(k.create_file("NODIR\\X", 0)); }, DosError::PathNotFound},
        {"close an unused handle", [&] { return error_of(k.close_handle(12)); }, DosError::InvalidHandle},
        {"close past the table", [&] { return error_of(k.close_handle(20)); }, DosError::InvalidHandle},
        {"seek an unused handle", [&] { return error_of(k.seek(9, 0, SeekOrigin::Start)); }, DosError::InvalidHandle},
        {"seek with origin 3", [&] { return error_of(k.seek(0, 0, SeekOrigin(3))); }, DosError::InvalidFunction},
        {"duplicate an unused handle", [&] { return error_of(k.duplicate_handle(15)); }, DosError::InvalidHandle},
        {"delete missing", [&] { return error_of(k.delete_file("NONE.TXT")); }, DosError::FileNotFound},
        {"delete read-only", [&] { return error_of(k.delete_file("LOCKED.TXT")); }, DosError::AccessDenied},
        {"delete a directory", [&] { return error_of(k.delete_file("SUB")); }, DosError::AccessDenied},
        {"rename missing", [&] { return error_of(k.rename_file("NONE.TXT", "NEW.TXT")); }, DosError::FileNotFound},
        {"rename across drives", [&] { return error_of(k.rename_file("FILE.TXT", "D:\\FILE.TXT")); },
         DosError::NotSameDevice},
        {"rename onto a file", [&] { return error_of(k.rename_file("FILE.TXT", "LOCKED.TXT")); },
         DosError::AccessDenied},
        {"attributes of missing", [&] { return error_of(k.file_attributes("NONE.TXT")); }, DosError::FileNotFound},
        {"directory bit on a file", [&] { return error_of(k.set_file_attributes("FILE.TXT", 0x10)); },
         DosError::AccessDenied},
        {"current directory of no drive", [&] { return error_of(k.current_directory(16)); }, DosError::InvalidDrive},
        {"change to missing directory", [&] { return error_of(k.change_directory("NODIR")); }, DosError::PathNotFound},
        {"change to a file", [&] { return error_of(k.change_directory("FILE.TXT")); }, DosError::PathNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // This has to follow the call directly, since the next failing call replaces the extended
        // error.
        EXPECT_EQ(dos.last_error().code, c.expected) << c.what << ": the extended error";
    }
    EXPECT_EQ(read_host(c("FILE.TXT")), "x") << "nothing above changed the files";
    EXPECT_TRUE(std::filesystem::exists(c("LOCKED.TXT")));
}

// 5Bh creates only what is not there: a name taken, by a file or a directory, is error 80 and
// the file keeps its bytes.
TEST_F(DosFileHandlesTest, CreateNewRefusesANameTaken) {
    std::filesystem::create_directory(c("SUB"));
    auto made = dos.create_new_file("new.txt", 0);
    ASSERT_TRUE(made);
    const std::string text = "kept";
    ASSERT_EQ(dos.write(made.value(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())).value(),
              4);
    ASSERT_TRUE(dos.close_handle(made.value()));
    // The taken names are the file itself, the file in another case, and a directory. An ordinary
    // create would have truncated the file, so its text is checked after the loop.
    for (const char* taken : {"NEW.TXT", "New.Txt", "SUB"}) {
        auto again = dos.create_new_file(taken, 0);
        ASSERT_FALSE(again) << taken;
        EXPECT_EQ(again.error(), DosError::FileExists) << taken;
        EXPECT_EQ(dos.last_error().code, DosError::FileExists) << taken;
    }
    EXPECT_EQ(read_host(c("NEW.TXT")), "kept");

    put_name(0x0100, "NEW.TXT");
    Registers regs;
    regs.ax() = 0x5B00;
    regs.ds() = TEST_DATA;
    regs.dx() = 0x0100;
    dos.dispatch(regs);
    EXPECT_TRUE(regs.test(flag::CF));
    // Error 80 is FileExists as a program sees it in AX.
    EXPECT_EQ(regs.ax(), 80);
    put_name(0x0100, "OTHER.TXT");
    // The failed call put its error code in AX, so the function number must be loaded again. DS
    // and DX still point to the name, which was replaced in place.
    regs.ax() = 0x5B00;
    dos.dispatch(regs);
    EXPECT_FALSE(regs.test(flag::CF));
    EXPECT_TRUE(std::filesystem::exists(c("OTHER.TXT")));
    // The one open file is OTHER.TXT, which is left open on purpose of the count: the refused
    // creates added none.
    EXPECT_EQ(dos.open_host_files(), 1u);
}

TEST_F(DosFileHandlesTest, TooManyOpenFilesWhenThePspTableIsFull) {
    write_host(c("F.TXT"), "x");
    std::vector<uint16_t> handles;
    // The five standard handles take 0 to 4, so 15 opens fill the 20 entries. The same file serves
    // for all of them, because each open takes a handle and a host file of its own.
    for (int i = 5; i < PSP_HANDLE_COUNT; ++i) {
        auto handle = dos.open("F.TXT", 0);
        ASSERT_TRUE(handle) << i;
        handles.push_back(handle.value());
    }
    auto one_more = dos.open("F.TXT", 0);
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error(), DosError::TooManyOpenFiles);
    EXPECT_EQ(dos.open_host_files(), 15u) << "the refused open left no file open";
    ASSERT_TRUE(dos.close_handle(handles[3]));
    // Opens filled 5, 6, 7 and 8 in that order, so handles[3] is 8, now the only free entry.
    EXPECT_EQ(dos.open("F.TXT", 0).value(), handles[3]) << "the lowest free handle is reused";
}

TEST_F(DosFileHandlesTest, DuplicatesShareThePositionAndTheFile) {
    write_host(c("F.TXT"), "abcdef");
    const uint16_t handle = dos.open("F.TXT", 0).value();
    // Both handles lead to one file table entry. The position lives there, so the reads below go
    // on from each other: "ab" through one, "cd" through the other, then "ef" after the first is
    // closed.
    const uint16_t copy = dos.duplicate_handle(handle).value();
    EXPECT_NE(copy, handle);
    EXPECT_EQ(read_all(handle, 2), "ab");
    EXPECT_EQ(read_all(copy, 2), "cd") << "one file table entry, one position";
    ASSERT_TRUE(dos.close_handle(handle));
    EXPECT_EQ(read_all(copy, 2), "ef") << "the file stays open while a handle refers to it";
    // Handle 1 is made to refer to the file in place of the console, the way a program redirects
    // its output. After copy is closed, handle 1 alone keeps the file open, hence the count of 1.
    ASSERT_TRUE(dos.force_duplicate_handle(copy, 1));
    ASSERT_TRUE(dos.close_handle(copy));
    EXPECT_EQ(dos.open_host_files(), 1u);
    EXPECT_EQ(dos.seek(1, 0, SeekOrigin::Start).value(), 0u) << "standard output now leads to the file";
    EXPECT_EQ(read_all(1, 3), "abc");
    // This was the last reference, so the host file closes with it and the count drops to 0.
    ASSERT_TRUE(dos.close_handle(1));
    EXPECT_EQ(dos.open_host_files(), 0u);
}

TEST_F(DosFileHandlesTest, AProgramsFilesCloseWhenItEnds) {
    write_host(c("F.TXT"), "x");
    ASSERT_TRUE(dos.open("F.TXT", 0));
    ASSERT_TRUE(dos.create_file("G.TXT", 0));
    EXPECT_EQ(dos.open_host_files(), 2u);
    // Ending a program is done by throwing ProgramExit, so terminate does not return. The files it
    // left open must be closed by the time the exception arrives here.
    EXPECT_THROW(dos.terminate(0), ProgramExit);
    EXPECT_EQ(dos.open_host_files(), 0u);
}

TEST_F(DosFileHandlesTest, DeleteRenameAndAttributes) {
    write_host(c("OLD.TXT"), "content");
    ASSERT_TRUE(dos.rename_file("old.txt", "new.txt"));
    EXPECT_FALSE(std::filesystem::exists(c("OLD.TXT")));
    EXPECT_EQ(read_host(c("NEW.TXT")), "content");

    EXPECT_EQ(dos.file_attributes("NEW.TXT").value(), 0x20);
    // Only the read-only bit is passed, yet 21h comes back, since archive (20h) is reported for a
    // file anyway.
    ASSERT_TRUE(dos.set_file_attributes("NEW.TXT", 0x01));
    EXPECT_EQ(dos.file_attributes("NEW.TXT").value(), 0x21) << "read-only is the host's write permission";
    EXPECT_EQ(dos.delete_file("NEW.TXT").error(), DosError::AccessDenied);
    // Setting 20h leaves out bit 0, which makes the file writable again. Without this step the
    // delete below would be refused like the one above.
    ASSERT_TRUE(dos.set_file_attributes("NEW.TXT", 0x20));
    ASSERT_TRUE(dos.delete_file("NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(c("NEW.TXT")));

    std::filesystem::create_directory(c("SUB"));
    EXPECT_EQ(dos.file_attributes("SUB").value(), 0x10);
}

TEST_F(DosFileHandlesTest, CurrentDirectoryPerDrive) {
    std::filesystem::create_directories(c("GAMES/ARCADE"));
    EXPECT_EQ(dos.current_drive(), TEST_DRIVE_C);
    // The root is an empty string, and deeper directories come without a drive letter or a leading
    // backslash.
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_C).value(), "");
    ASSERT_TRUE(dos.change_directory("\\games\\arcade"));
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_C).value(), "GAMES\\ARCADE");
    ASSERT_TRUE(dos.change_directory(".."));
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_C).value(), "GAMES");

    // From \GAMES the path goes up to the root and down into GAMES again, so HI.TXT lands in the
    // current directory.
    auto handle = dos.create_file("..\\games\\hi.txt", 0);
    ASSERT_TRUE(handle) << "relative names start at the current directory";
    ASSERT_TRUE(dos.close_handle(handle.value()));
    EXPECT_TRUE(std::filesystem::exists(c("GAMES/HI.TXT")));

    std::filesystem::create_directory(root / "d" / "WORK");
    // Without a backslash after the colon the path starts at D:'s own current directory. Only the
    // directory of D: changes; C: stays current and keeps GAMES.
    ASSERT_TRUE(dos.change_directory("D:WORK"));
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_D).value(), "WORK");
    EXPECT_EQ(dos.current_directory(TEST_DRIVE_C).value(), "GAMES") << "each drive has its own";
    EXPECT_EQ(dos.current_drive(), TEST_DRIVE_C) << "CHDIR does not change the drive";

    dos.select_drive(TEST_DRIVE_D);
    EXPECT_EQ(dos.current_drive(), TEST_DRIVE_D);
    dos.select_drive(16);
    EXPECT_EQ(dos.current_drive(), TEST_DRIVE_D) << "a drive without a folder is not selected";
    // The name has neither drive nor directory, so it takes both from the state set above: D: as
    // the current drive and WORK as its directory.
    handle = dos.create_file("HERE.TXT", 0);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(dos.close_handle(handle.value()));
    EXPECT_TRUE(std::filesystem::exists(root / "d" / "WORK" / "HERE.TXT"));
}

TEST_F(DosFileHandlesTest, LinksOutOfTheDriveAreRefused) {
    // The folder is under the test's root but beside the drive folders, so it belongs to no DOS
    // drive.
    std::filesystem::create_directory(root / "secret");
    write_host(root / "secret" / "KEY.TXT", "k");
    // One link stands for a directory and the next for a file, so the calls below meet a link both
    // in the middle of a path and as its last name.
    std::filesystem::create_directory_symlink(root / "secret", c("OUT"));
    std::filesystem::create_symlink(root / "secret" / "KEY.TXT", c("KEY.TXT"));
    // A direct call on such a link is AccessDenied, although the name is present in the folder and
    // its target can be read by the host.
    EXPECT_EQ(dos.open("KEY.TXT", 0).error(), DosError::AccessDenied);
    EXPECT_EQ(dos.open("OUT\\KEY.TXT", 0).error(), DosError::AccessDenied);
    EXPECT_EQ(dos.create_file("OUT\\NEW.TXT", 0).error(), DosError::AccessDenied);
    EXPECT_EQ(dos.change_directory("OUT").error(), DosError::AccessDenied);
    EXPECT_EQ(dos.delete_file("KEY.TXT").error(), DosError::AccessDenied);
    // The refused delete must leave the link's target in place, and the refused create must not
    // have made a file behind the directory link.
    EXPECT_TRUE(std::filesystem::exists(root / "secret" / "KEY.TXT"));
    EXPECT_FALSE(std::filesystem::exists(root / "secret" / "NEW.TXT"));
}

}  // namespace
