#pragma once
// DOS paths and where they lead on the host.
//
//   path            [d:][\]name\name\...\name      '\' or '/' between names
//   name            1-8 characters, optionally '.' and 0-3 more; longer parts are cut, as DOS
//                   cuts them; compared and stored in upper case
//   refused         control characters, blank and  " * + , / : ; < = > ? [ \ ] |
//                   (* and ? are wildcards where a search allows them)
//
// A DosPath is absolute on its drive: ".." stops at the root (path not found), and a host path
// cannot be written as a DOS name at all. Where the names lead is the drive's business (drive.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/drive.h"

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

// The character devices a DOS name can stand for: the last name's base, whatever its extension
// and directory ("CON", "con.txt", "C:\\GAMES\\NUL.DAT"), as DOS reads it. PRN and LPT1 are one
// printer under two names, each with its own device header.
enum class DeviceName : uint8_t {
    Console,
    Auxiliary,
    Printer,
    Printer1,
    Printer2,
    Printer3,
    Null,
    Serial2,
    Serial3,
    Serial4
};
std::optional<DeviceName> device_named(const DosPath& path);

// A name in its DOS form ("scores.dat" -> "SCORES.DAT"), or path not found when DOS refuses it.
Result<std::string> dos_name(std::string_view name, Wildcards wildcards);

// The path resolved against the current drive and that drive's current directory.
// Errors: 3 path not found (a refused name, ".." above the root, an empty name, too long).
Result<DosPath> parse_dos_path(std::string_view dos_path, uint8_t current_drive, const CurrentDirectories& current,
                               Wildcards wildcards);

}  // namespace basrun::platform
