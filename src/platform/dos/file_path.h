#pragma once
// DOS file specifications and where they lead on the host.
//
//   specification   [d:][\]name\name\...\name      '\' or '/' between names
//   name            1-8 characters, optionally '.' and 0-3 more; longer parts are cut, as DOS
//                   cuts them; compared and stored in upper case
//   refused         control characters, blank and  " * + , / : ; < = > ? [ \ ] |
//                   (* and ? are wildcards where a search allows them)
//
// A DosPath is absolute on its drive. The host side is the drive's folder: each name is looked
// up case-insensitively among the folder's entries, a name that is not there is spelled in upper
// case, and nothing may lead outside the folder: ".." stops at the root (path not found), an
// entry whose real location is elsewhere (a symbolic link out) is access denied, and a host
// path cannot be written as a DOS name at all.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/critical_errors.h"
#include "platform/dos/dos_error.h"

namespace basrun::platform {

constexpr size_t DOS_PATH_MAX = 64;  // "\A\B...\NAME.EXT", the drive not counted
constexpr int DRIVE_COUNT = DiskDrives::COUNT;

enum class Wildcards : uint8_t { Refused, Allowed };

struct DosPath {
    uint8_t drive = 0;                    // 0 = A:
    std::vector<std::string> components;  // upper case, from the root

    // "GAMES\SCORES.DAT": without drive and leading backslash, as function 47h reports it.
    std::string text() const;
    friend bool operator==(const DosPath&, const DosPath&) = default;
};

// The current directory of each drive, by drive number.
using CurrentDirectories = std::array<std::vector<std::string>, DRIVE_COUNT>;

// A name in its DOS form ("scores.dat" -> "SCORES.DAT"), or path not found when DOS refuses it.
Result<std::string> dos_name(std::string_view name, Wildcards wildcards);

// The specification resolved against the current drive and that drive's current directory.
// Errors: 3 path not found (a refused name, ".." above the root, an empty name, too long).
Result<DosPath> parse_dos_path(std::string_view specification, uint8_t current_drive,
                               const CurrentDirectories& current, Wildcards wildcards);

enum class Existence : uint8_t { Missing, Present };

struct HostLocation {
    std::filesystem::path path;
    Existence existence = Existence::Missing;
};

// Where `components` lead inside `folder`. The last one may be missing (it is then spelled in
// upper case); a missing directory before it is path not found, an entry that really lies
// outside the folder is access denied.
Result<HostLocation> locate_on_host(const std::filesystem::path& folder,
                                    std::span<const std::string> components);

// Whether `entry`, followed through links, lies in `folder` (canonical).
bool stays_inside(const std::filesystem::path& entry, const std::filesystem::path& folder);

// The host entry in `directory` whose name is `name` in DOS form; empty when there is none.
std::filesystem::path find_entry(const std::filesystem::path& directory, std::string_view name);

}  // namespace basrun::platform
