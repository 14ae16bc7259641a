#pragma once
// A drive over a host folder.
//
// Each DOS name is looked up case-insensitively among the folder's entries; a name that is not
// there is spelled in upper case, and host names DOS cannot write (too long, refused
// characters) are not shown, nor are pipes, sockets and device nodes. Nothing leads outside
// the folder: a name that is no DOS name ("..", "/etc", "a/b") is path not found, and an entry
// whose real location is elsewhere (a symbolic link out) is access denied, or not there in a
// listing; what is done on the host after that check is done through host_beneath.h, so a link
// planted since cannot lead out either. The host's write permission is the read-only
// attribute; an entry's time is its modification time, in local time as DOS keeps it.
// docs/dos-drives.md tells the whole of it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"
#include "platform/dos/host_beneath.h"

namespace basrun::platform {

enum class Existence : uint8_t { Missing, Present };

// Which host entry an operation acts on when the DOS name is a link (that stays inside): its
// target for opening and attributes, the link itself for renaming and removing.
enum class LastLink : uint8_t { Followed, Kept };

struct HostLocation {
    std::filesystem::path path;
    Existence existence = Existence::Missing;
};

// Where `components` lead inside `folder`. The last one may be missing (it is then spelled in
// upper case); a missing directory before it, or a component that is no DOS name, is path not
// found; an entry that really lies outside the folder is access denied.
Result<HostLocation> locate_on_host(const std::filesystem::path& folder, std::span<const std::string> components);

class HostFolderDrive final : public Drive {
public:
    // The folder is made absolute at once: the process's current directory changes nothing
    // later.
    explicit HostFolderDrive(const std::filesystem::path& folder);

    Result<std::optional<DriveEntry>> find(DrivePath path) override;
    Result<std::vector<DriveEntry>> list(DrivePath directory) override;
    Result<std::unique_ptr<DriveFile>> open(DrivePath path, FileAccess access, OpenMode mode, ShareMode share) override;
    Result<void> remove(DrivePath path) override;
    Result<void> rename(DrivePath from, DrivePath to) override;
    Result<void> set_read_only(DrivePath path, bool read_only) override;
    Result<void> make_directory(DrivePath path) override;
    Result<void> remove_directory(DrivePath path) override;
    DriveSpace space() override;

private:
    // Where `path` leads, when something is there (error 2 when not).
    Result<std::filesystem::path> existing(DrivePath path);
    // The checked host entry as host_beneath.h reaches it.
    Result<HostPlace> reach(const std::filesystem::path& entry, LastLink last);

    std::filesystem::path m_folder;
};

}  // namespace basrun::platform
