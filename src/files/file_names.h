#pragma once
// The names OPEN and the disk statements take: the run-time's device names ("SCRN:",
// "COM1:9600,N,8,1") and DOS file names made into full paths.
//
// A full path is "D:\DIR\NAME.EXT": the drive, the current directory of that drive unless the
// name starts at the root, then the name's components upper-cased, "." dropped and ".."
// taking the previous component away; each name cut to 8.3 (a ninth character of a name
// without "." starts its extension). Separators are copied as typed, "\" or "/".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "abi/file_record.h"
#include "platform/result.h"

namespace basrun::files {

// The longest full path, the terminating zero not counted.
constexpr size_t PATH_LIMIT = 129;

// A device name is its four letters and a colon, options after it; DISK for anything else
// (COM3:, CON and NUL are names DOS may still open).
abi::DeviceCode device_name_lookup(std::string_view name);

struct ParsedFileName {
    std::string path;        // without its terminating zero
    bool wildcard = false;   // the last component holds "*" or "?"
    bool extension = false;  // the last component has a "."
    // The length including the terminator, as the path buffer holds it.
    size_t length() const { return path.size() + 1; }
};

// The current directory of a 0-based drive as DOS reports it ("GAMES\ARCADE", "" at the
// root); nothing for a drive that is not there.
using CurrentDirectory = std::function<std::optional<std::string>(uint8_t drive)>;

// Errors: 64 for a bad character, component or length; 68 for a drive whose current directory
// cannot be had.
platform::Result<ParsedFileName, uint8_t> parse_file_name(std::string_view name, uint8_t current_drive,
                                                          const CurrentDirectory& current_directory);

// The extension given to a name that has none (".BAS" for BLOAD and BSAVE); 64 past the limit.
platform::Result<ParsedFileName, uint8_t> with_default_extension(ParsedFileName name, std::string_view extension);

}  // namespace basrun::files
