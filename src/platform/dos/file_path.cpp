/*
 * Turns the path a program passes into a drive number and a list of upper-case names from the
 * root. parse_dos_path() picks the drive, starts from the root or that drive's current directory,
 * and sends each part through dos_name(), which checks and shortens it. device_named() then looks
 * at the last name of the result and relies on it being in upper case. Nothing here touches a
 * disk, and errors are returned without being recorded.
 */
#include "platform/dos/file_path.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace basrun::platform {

namespace {

constexpr size_t BASE_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;
constexpr std::string_view REFUSED_CHARACTERS = " \"*+,/:;<=>?[\\]|";
constexpr std::string_view WILDCARD_CHARACTERS = "*?";

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// The control character test comes first, so allowing wildcards never lets one through. The dot is
// not in the list; dos_name() deals with it.
bool refused(char c, Wildcards wildcards) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (wildcards == Wildcards::Allowed && WILDCARD_CHARACTERS.find(c) != std::string_view::npos) return false;
    return REFUSED_CHARACTERS.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<DeviceName> device_named(const DosPath& path) {
    if (path.components.empty()) return std::nullopt;
    const std::string& name = path.components.back();
    const std::string_view base = std::string_view(name).substr(0, name.find('.'));
    static constexpr std::pair<std::string_view, DeviceName> DEVICES[] = {
        {"CON", DeviceName::Console},   {"AUX", DeviceName::Auxiliary}, {"COM1", DeviceName::Auxiliary},
        {"PRN", DeviceName::Printer},   {"LPT1", DeviceName::Printer1}, {"NUL", DeviceName::Null},
        {"COM2", DeviceName::Serial2},  {"COM3", DeviceName::Serial3},  {"COM4", DeviceName::Serial4},
        {"LPT2", DeviceName::Printer2}, {"LPT3", DeviceName::Printer3},
    };
    for (const auto& [device_base, device] : DEVICES) {
        if (base == device_base) return device;
    }
    return std::nullopt;
}

std::string DosPath::text() const {
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty()) joined += '\\';
        joined += component;
    }
    return joined;
}

// "longfilename.html" becomes "LONGFILE.HTM", and "name." becomes "NAME". An empty base, as in
// ".txt", and a second dot are refused. Characters are checked before the cut, so a refused one
// counts even in the part that would be dropped.
Result<std::string> dos_name(std::string_view name, Wildcards wildcards) {
    const size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string_view::npos) return Failure{DosError::PathNotFound};
    for (char c : name) {
        if (c != '.' && refused(c, wildcards)) return Failure{DosError::PathNotFound};
    }
    std::string result;
    for (char c : base.substr(0, BASE_LENGTH)) result += upper(c);
    if (!extension.empty()) {
        result += '.';
        for (char c : extension.substr(0, EXTENSION_LENGTH)) result += upper(c);
    }
    return result;
}

Result<DosPath> parse_dos_path(std::string_view dos_path, uint8_t current_drive, const CurrentDirectories& current,
                               Wildcards wildcards) {
    DosPath path;
    path.drive = current_drive;
    if (dos_path.size() >= 2 && dos_path[1] == ':') {
        const char letter = upper(dos_path[0]);
        if (letter < 'A' || letter > 'Z') return Failure{DosError::PathNotFound};
        path.drive = uint8_t(letter - 'A');
        dos_path.remove_prefix(2);
    }
    if (dos_path.empty()) return Failure{DosError::PathNotFound};
    if (is_separator(dos_path.front())) {
        dos_path.remove_prefix(1);
    } else {
        // A copy, so ".." can take names off it without changing the current directory.
        path.components = current[path.drive];
    }
    while (!dos_path.empty()) {
        const auto end = std::find_if(dos_path.begin(), dos_path.end(), is_separator);
        const std::string_view part(dos_path.begin(), end);
        dos_path.remove_prefix(part.size());
        // Takes one separator only. "GAMES\" therefore equals "GAMES", while a doubled separator
        // leaves an empty part that dos_name() refuses.
        if (!dos_path.empty()) dos_path.remove_prefix(1);
        if (part == ".") continue;
        if (part == "..") {
            if (path.components.empty()) return Failure{DosError::PathNotFound};
            path.components.pop_back();
            continue;
        }
        auto name = dos_name(part, wildcards);
        if (!name) return Failure{name.error()};
        path.components.push_back(std::move(name).value());
    }
    // text() leaves out the leading backslash, hence the 1: 63 characters still fit, 64 do not.
    if (path.text().size() + 1 > DOS_PATH_MAX) return Failure{DosError::PathNotFound};
    return path;
}

}  // namespace basrun::platform
