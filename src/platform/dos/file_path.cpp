#include "platform/dos/file_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace basrun::platform {

namespace {

constexpr size_t BASE_LENGTH = 8;
constexpr size_t EXTENSION_LENGTH = 3;
constexpr std::string_view REFUSED_CHARACTERS = " \"*+,/:;<=>?[\\]|";
constexpr std::string_view WILDCARD_CHARACTERS = "*?";

bool is_separator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

bool refused(char c, Wildcards wildcards) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (wildcards == Wildcards::Allowed && WILDCARD_CHARACTERS.find(c) != std::string_view::npos)
        return false;
    return REFUSED_CHARACTERS.find(c) != std::string_view::npos;
}

// Whether `inner` is `outer` or lies below it; both are canonical.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

// Where an entry really is. A link whose target is missing is judged by where the target would
// be, so that creating through it cannot land outside either.
std::filesystem::path real_location(const std::filesystem::path& entry) {
    std::error_code error;
    std::filesystem::path target = entry;
    if (std::filesystem::is_symlink(entry, error)) {
        target = std::filesystem::read_symlink(entry, error);
        if (error) return {};
        if (target.is_relative()) target = entry.parent_path() / target;
    }
    target = std::filesystem::weakly_canonical(target, error);
    return error ? std::filesystem::path() : target;
}

}  // namespace

std::string DosPath::text() const {
    std::string joined;
    for (const auto& component : components) {
        if (!joined.empty()) joined += '\\';
        joined += component;
    }
    return joined;
}

Result<std::string> dos_name(std::string_view name, Wildcards wildcards) {
    const size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string_view::npos)
        return Failure{DosError::PathNotFound};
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

Result<DosPath> parse_dos_path(std::string_view specification, uint8_t current_drive,
                               const CurrentDirectories& current, Wildcards wildcards) {
    DosPath path;
    path.drive = current_drive;
    if (specification.size() >= 2 && specification[1] == ':') {
        const char letter = upper(specification[0]);
        if (letter < 'A' || letter > 'Z') return Failure{DosError::PathNotFound};
        path.drive = uint8_t(letter - 'A');
        specification.remove_prefix(2);
    }
    if (specification.empty()) return Failure{DosError::PathNotFound};
    if (is_separator(specification.front())) {
        specification.remove_prefix(1);
    } else {
        path.components = current[path.drive];
    }
    while (!specification.empty()) {
        const auto end = std::find_if(specification.begin(), specification.end(), is_separator);
        const std::string_view part(specification.begin(), end);
        specification.remove_prefix(part.size());
        if (!specification.empty()) specification.remove_prefix(1);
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
    if (path.text().size() + 1 > DOS_PATH_MAX) return Failure{DosError::PathNotFound};
    return path;
}

bool stays_inside(const std::filesystem::path& entry, const std::filesystem::path& folder) {
    const std::filesystem::path real = real_location(entry);
    return !real.empty() && lies_within(real, folder);
}

// Host names differing only in case are one DOS name: the first in host order is the one shown,
// whatever order the host lists them in.
std::filesystem::path find_entry(const std::filesystem::path& directory, std::string_view name) {
    std::error_code error;
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string host_name = entry.path().filename().string();
        std::transform(host_name.begin(), host_name.end(), host_name.begin(), upper);
        if (host_name == name && (found.empty() || entry.path() < found)) found = entry.path();
    }
    return found;
}

Result<HostLocation> locate_on_host(const std::filesystem::path& folder,
                                    std::span<const std::string> components) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error) return Failure{DosError::PathNotFound};
    HostLocation location{root, Existence::Present};
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (!std::filesystem::is_directory(location.path, error))
            return Failure{DosError::PathNotFound};
        std::filesystem::path entry = find_entry(location.path, components[i]);
        if (entry.empty()) {
            if (!last) return Failure{DosError::PathNotFound};
            location.path /= components[i];
            location.existence = Existence::Missing;
            return location;
        }
        // A link is followed only while it stays inside the drive's folder.
        if (!stays_inside(entry, root)) return Failure{DosError::AccessDenied};
        location.path = entry;
    }
    return location;
}

}  // namespace basrun::platform
