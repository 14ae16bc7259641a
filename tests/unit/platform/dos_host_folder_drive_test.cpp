// A drive over a host folder: case-insensitive lookup, and no way out of the folder, neither
// through a link nor through a name that is no DOS name.

#include "platform/dos/host_folder_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>

using namespace basrun::platform;

namespace {

// Builds drive/Games/Scores.dat and, beside the drive, outside/secret.txt. The outside file really
// exists, so a refused escape cannot be mistaken for a missing target, and the mixed-case names
// show whether a result carries the host's spelling or the DOS one.
class HostFolderTest : public ::testing::Test {
protected:
    HostFolderTest() {
        std::random_device seed;
        root =
            std::filesystem::temp_directory_path() / ("basrun-path-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(root / "drive" / "Games");
        std::filesystem::create_directories(root / "outside");
        write(root / "drive" / "Games" / "Scores.dat");
        write(root / "outside" / "secret.txt");
    }
    ~HostFolderTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The single byte "x" is what later checks rely on: a size of 1, and unchanged content after
    // refused writes.
    static void write(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Result<HostLocation> locate(std::vector<std::string> components) {
        return locate_on_host(root / "drive", components);
    }

    std::filesystem::path root;
};

TEST_F(HostFolderTest, FindsHostNamesWhateverTheirCase) {
    // Both components differ in case from the host's names, and the path that comes back has the
    // host's spelling, so it can be used on a case-sensitive file system.
    auto found = locate({"GAMES", "SCORES.DAT"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found.value().existence, Existence::Present);
    EXPECT_EQ(found.value().path.filename(), "Scores.dat");
    EXPECT_EQ(found.value().path.parent_path().filename(), "Games");
}

TEST_F(HostFolderTest, MissingNamesAreSpelledInUpperCase) {
    // A missing last component is a success marked Missing, which leaves a usable path for
    // creating the file. Its parent is still resolved to the existing "Games" rather than a new
    // "GAMES".
    auto missing = locate({"GAMES", "NEW.DAT"});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.value().existence, Existence::Missing);
    EXPECT_EQ(missing.value().path.filename(), "NEW.DAT");
    EXPECT_EQ(missing.value().path.parent_path().filename(), "Games");

    // Only the last component may be missing. An absent directory, or a file standing where a
    // directory is needed, is PathNotFound.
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
    std::filesystem::create_symlink(root / "drive" / "Games" / "Scores.dat", root / "drive" / "IN.DAT");
    std::filesystem::create_symlink(root / "nothing-there", root / "drive" / "DANGLE");

    // The cases are a link to a file, a link to a directory as the last component, the same link
    // on the way to a file, and a link whose target does not exist. The dangling one must not
    // count as Missing, because creating a file through it would make one outside the drive.
    const std::vector<std::vector<std::string>> escapes = {{"LEAK.TXT"}, {"OUT"}, {"OUT", "SECRET.TXT"}, {"DANGLE"}};
    for (const auto& components : escapes) {
        auto escape = locate(components);
        ASSERT_FALSE(escape) << components.back();
        EXPECT_EQ(escape.error(), DosError::AccessDenied) << components.back();
    }
    auto inside = locate({"IN.DAT"});
    ASSERT_TRUE(inside) << "a link that stays inside is followed";
    EXPECT_EQ(inside.value().existence, Existence::Present);
}

// The drive is a seam the host can reach without parse_dos_path: whatever it is handed, a name
// that is no DOS name never reaches the host, where it would lead out of the folder.
TEST_F(HostFolderTest, NamesThatAreNoDosNamesAreRefused) {
    const std::string secret = (root / "outside" / "secret.txt").string();
    // In order: the parent folder alone and as a first step, separators inside one component, an
    // absolute path (which would replace the root when joined to it), an empty component, lower
    // case and a wildcard. The lower-case pair names a file that exists, yet it is refused:
    // components must arrive already in DOS upper case.
    const std::vector<std::vector<std::string>> escapes = {
        {".."},        {"..", "OUTSIDE", "SECRET.TXT"}, {"../outside/secret.txt"}, {secret},
        {"GAMES", ""}, {"games", "scores.dat"},         {"GAMES", "*.DAT"},
    };
    HostFolderDrive drive(root / "drive");
    const std::vector<std::string> scores = {"GAMES", "SCORES.DAT"};
    for (const auto& components : escapes) {
        const std::string name = components.back();
        auto escape = locate(components);
        ASSERT_FALSE(escape) << name;
        EXPECT_EQ(escape.error(), DosError::PathNotFound) << name;
        // For find, a file that is merely absent is a successful result holding nothing, so a
        // false result here means the name itself was refused.
        EXPECT_FALSE(drive.find(components)) << name;
        EXPECT_FALSE(drive.list(components)) << name;
        // Truncate with write access would empty the target if the name got through, which the
        // content checks after the loop would show.
        EXPECT_FALSE(drive.open(components, FileAccess::ReadWrite, OpenMode::Truncate, ShareMode::Compatibility))
            << name;
        EXPECT_FALSE(drive.set_read_only(components, true)) << name;
        // The source exists and is properly named, so the bad target name alone has to cause the
        // failure.
        EXPECT_FALSE(drive.rename(scores, components)) << name;
        EXPECT_FALSE(drive.remove(components)) << name;
    }
    EXPECT_EQ(read(secret), "x") << "the file outside is untouched";
    EXPECT_EQ(read(root / "drive" / "Games" / "Scores.dat"), "x");
}

// What the drive does on the host after its check goes down the checked location from the root
// without following a link: one planted there since (a race with a host process) leads nowhere.
TEST_F(HostFolderTest, TheWalkBeneathTheRootFollowsNoLink) {
    // Canonical paths keep links that belong to the temporary folder's own path out of the test;
    // the links that matter are the ones planted below.
    const std::filesystem::path drive = std::filesystem::canonical(root / "drive");
    auto place = place_beneath(drive, drive / "Games" / "Scores.dat");
    ASSERT_TRUE(place);
    EXPECT_EQ(place.value().name, "Scores.dat");
    EXPECT_TRUE(place.value().directory.valid());

    auto names = names_beneath(drive, drive / "Games");
    ASSERT_TRUE(names);
    EXPECT_EQ(names.value(), std::vector<std::string>{"Scores.dat"});
    // The root itself may be listed, although place_beneath refuses it further down, since it has
    // no name beneath itself.
    ASSERT_TRUE(names_beneath(drive, drive));
    EXPECT_EQ(names_beneath(drive, drive).value(), std::vector<std::string>{"Games"});

    // Replays the race: the checked directory is moved away and a link to the outside folder takes
    // its name. Games/secret.txt now exists for ordinary path lookup, so the refusal has to come
    // from not following the link.
    std::filesystem::rename(drive / "Games", drive / "Moved");
    std::filesystem::create_directory_symlink(root / "outside", drive / "Games");
    auto raced = place_beneath(drive, drive / "Games" / "secret.txt");
    ASSERT_FALSE(raced) << "a directory swapped for a link out";
    EXPECT_EQ(raced.error(), DosError::AccessDenied);
    EXPECT_FALSE(names_beneath(drive, drive / "Games")) << "nor is the folder outside listed";
    EXPECT_FALSE(names_beneath(drive, drive / "Games" / "sub"));
    // The file is still reachable through its directory's new name, which shows that the refusals
    // concern the link and not the move.
    auto status = status_beneath(drive, drive / "Moved" / "Scores.dat");
    ASSERT_TRUE(status);
    EXPECT_TRUE(S_ISREG(status.value().st_mode));
    EXPECT_EQ(status.value().st_size, 1);
    auto outside_status = status_beneath(drive, drive / "Games" / "secret.txt");
    ASSERT_FALSE(outside_status) << "nor is a file outside looked at";
    EXPECT_EQ(outside_status.error(), DosError::AccessDenied);
    EXPECT_EQ(status_beneath(drive, drive / "Games").error(), DosError::AccessDenied) << "the link itself";
    EXPECT_EQ(status_beneath(drive, drive / "NONE").error(), DosError::FileNotFound);
    // This removes the link and leaves its target alone. It has to go first, or the write would
    // follow it to the outside directory instead of making a plain file.
    std::filesystem::remove(drive / "Games");
    write(drive / "Games");
    EXPECT_FALSE(place_beneath(drive, drive / "Games" / "Scores.dat")) << "a directory swapped for a file";

    const std::filesystem::path outside = std::filesystem::canonical(root / "outside");
    // The two targets with ".." begin with the root's own path, so comparing prefixes would accept
    // them. From drive/Moved, the first ".." leads to drive and the second to its parent, from
    // where "outside" is reached.
    for (const auto& target : {outside / "secret.txt", drive, drive / ".." / "outside" / "secret.txt",
                               drive / "Moved" / ".." / ".." / "outside" / "secret.txt", std::filesystem::path("/")}) {
        auto escape = place_beneath(drive, target);
        ASSERT_FALSE(escape) << target;
        EXPECT_EQ(escape.error(), DosError::AccessDenied) << target;
    }
}

// A new file is created only where nothing is, even when the name appeared since the kernel
// looked (the host's own exclusive create).
TEST_F(HostFolderTest, NewFilesNeverReplaceOne) {
    HostFolderDrive drive(root / "drive");
    const std::vector<std::string> scores = {"GAMES", "SCORES.DAT"};
    // SCORES.DAT has to collide with the host's Scores.dat. On a case-sensitive host an exclusive
    // create of the upper-case spelling alone would succeed and leave two files with one DOS name.
    auto taken = drive.open(scores, FileAccess::ReadWrite, OpenMode::New, ShareMode::Compatibility);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), DosError::FileExists);
    EXPECT_EQ(read(root / "drive" / "Games" / "Scores.dat"), "x");
    const std::vector<std::string> fresh = {"GAMES", "FRESH.DAT"};
    EXPECT_TRUE(drive.open(fresh, FileAccess::ReadWrite, OpenMode::New, ShareMode::Compatibility));
    EXPECT_TRUE(std::filesystem::exists(root / "drive" / "Games" / "FRESH.DAT"));
}

// Pipes, sockets and device nodes are not shown and cannot be opened, so that no open waits on
// a pipe a host process planted.
TEST_F(HostFolderTest, SpecialFilesAreNotThere) {
    // PIPE is a valid DOS name, so its file type is the one reason it can be left out of the
    // listing.
    ASSERT_EQ(mkfifo((root / "drive" / "PIPE").c_str(), 0666), 0);
    HostFolderDrive drive(root / "drive");
    auto entries = drive.list({});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries.value().size(), 1u);
    EXPECT_EQ(entries.value()[0].name, "GAMES");
    const std::vector<std::string> pipe = {"PIPE"};
    auto found = drive.find(pipe);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found.value()) << "not there";
    // Finding and opening answer differently: find reports the pipe as absent, while an open that
    // names it gets AccessDenied.
    for (auto mode : {OpenMode::Existing, OpenMode::Truncate}) {
        auto opened = drive.open(pipe, FileAccess::Read, mode, ShareMode::Compatibility);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), DosError::AccessDenied);
    }
}

// A folder written with ".." is still the same folder: what lies in it is shown.
TEST_F(HostFolderTest, AFolderNamedThroughDotDotListsItsEntries) {
    // The root is deliberately left unresolved. If it were compared as written with resolved entry
    // paths, Games would seem to lie outside it and the listing would come back empty.
    HostFolderDrive drive(root / "outside" / ".." / "drive");
    auto entries = drive.list({});
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries.value().size(), 1u);
    // Listings give names in DOS upper case whatever the host's spelling, so an entry's name can
    // be passed straight back as a component, as "GAMES" is below.
    EXPECT_EQ(entries.value()[0].name, "GAMES");
    EXPECT_TRUE(entries.value()[0].directory);
    const std::vector<std::string> games = {"GAMES"};
    auto inner = drive.list(games);
    ASSERT_TRUE(inner);
    ASSERT_EQ(inner.value().size(), 1u);
    EXPECT_EQ(inner.value()[0].name, "SCORES.DAT");
    EXPECT_EQ(inner.value()[0].size, 1u);
}

}  // namespace
