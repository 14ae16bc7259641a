#include "platform/dos/host_folder_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/dos/file_path.h"
#include "platform/dos/host_beneath.h"
#include "platform/dos/host_folder_file.h"

namespace basrun::platform {

namespace {

constexpr int DOS_EPOCH_YEAR = 1980;
constexpr uint16_t FIRST_DOS_DATE = (1 << 5) | 1;  // 1 January 1980

// Whether `inner` is `outer` or lies below it; both are canonical.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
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

// Whether `entry`, followed through links, lies in `root` (canonical).
bool stays_inside(const std::filesystem::path& entry, const std::filesystem::path& root) {
    const std::filesystem::path real = real_location(entry);
    return !real.empty() && lies_within(real, root);
}

Result<std::filesystem::path> canonical_root(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path root = std::filesystem::weakly_canonical(folder, error);
    if (error) return Failure{DosError::PathNotFound};
    return root;
}

// What a host entry really is, its links followed while they stay inside `root`, looked at
// beneath the root (host_beneath.h); nothing for a link out or nothing there.
std::optional<struct stat> entry_status(const std::filesystem::path& root, const std::filesystem::path& entry) {
    const std::filesystem::path real = real_location(entry);
    if (real.empty()) return std::nullopt;
    auto status = status_beneath(root, real);
    return status ? std::optional(status.value()) : std::nullopt;
}

// Pipes, sockets and device nodes are nothing DOS could have on a disk.
bool special_file(const std::filesystem::path& root, const std::filesystem::path& entry) {
    const auto status = entry_status(root, entry);
    if (!status) return false;
    const mode_t type = status->st_mode & S_IFMT;
    return type == S_IFIFO || type == S_IFSOCK || type == S_IFBLK || type == S_IFCHR;
}

// The DOS name a host name shows as; nothing for one DOS cannot write.
std::optional<std::string> dos_form(const std::string& host_name) {
    auto name = dos_name(host_name, Wildcards::Refused);
    const auto same_letter = [](char dos, char host) {
        return dos == char(std::toupper(static_cast<unsigned char>(host)));
    };
    if (!name || !std::equal(name.value().begin(), name.value().end(), host_name.begin(), host_name.end(), same_letter))
        return std::nullopt;
    return std::move(name).value();
}

// The DOS name a host entry shows as; nothing for a host name DOS cannot write, or for a
// special file.
std::optional<std::string> shown_name(const std::filesystem::path& root, const std::filesystem::path& entry) {
    auto name = dos_form(entry.filename().string());
    if (!name || special_file(root, entry)) return std::nullopt;
    return name;
}

// Whether a component is a DOS name as parse_dos_path() gives it: nothing else may reach the
// host, where "..", "a/b" or an absolute path would lead out of the folder.
bool is_dos_component(const std::string& component) {
    auto name = dos_name(component, Wildcards::Refused);
    return name && name.value() == component;
}

// The entries of the directory `directory` leads to (checked to lie in `root`), by their host
// paths below its real location; none when it cannot be read.
std::vector<std::filesystem::path> entries_of(const std::filesystem::path& root,
                                              const std::filesystem::path& directory) {
    const std::filesystem::path real = real_location(directory);
    auto names = names_beneath(root, real);
    std::vector<std::filesystem::path> entries;
    if (!names) return entries;
    for (const std::string& name : names.value()) entries.push_back(real / name);
    return entries;
}

// The host entry in `directory` shown as `name`. Host names differing only in case are one DOS
// name: the first in host order is the one used, whatever order the host lists them in.
std::filesystem::path find_entry(const std::filesystem::path& root, const std::filesystem::path& directory,
                                 const std::string& name) {
    std::filesystem::path found;
    for (const auto& entry : entries_of(root, directory)) {
        // The name first: only an entry of that name costs a look at its kind.
        const bool named = dos_form(entry.filename().string()) == name;
        if (named && (found.empty() || entry < found) && !special_file(root, entry)) found = entry;
    }
    return found;
}

// The host's modification time in DOS's packed form, local time as DOS keeps it.
std::pair<uint16_t, uint16_t> packed_time_and_date(time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    if (local.tm_year + 1900 < DOS_EPOCH_YEAR) return {0, FIRST_DOS_DATE};
    const auto time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    const auto date = uint16_t((local.tm_year + 1900 - DOS_EPOCH_YEAR) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    return {time, date};
}

// The entry as DOS sees it; nothing when it is no longer there, or no longer inside.
std::optional<DriveEntry> describe(const std::filesystem::path& root, const std::filesystem::path& path,
                                   std::string name) {
    const auto status = entry_status(root, path);
    if (!status) return std::nullopt;
    DriveEntry entry;
    entry.name = std::move(name);
    entry.directory = S_ISDIR(status->st_mode);
    entry.read_only = (status->st_mode & S_IWUSR) == 0;
    std::tie(entry.time, entry.date) = packed_time_and_date(status->st_mtim.tv_sec);
    if (!entry.directory) entry.size = uint32_t(std::clamp<off_t>(status->st_size, 0, UINT32_MAX));
    return entry;
}

Result<HostPlace> host_place(const std::filesystem::path& root, const std::filesystem::path& entry, LastLink last) {
    std::filesystem::path target;
    if (last == LastLink::Followed) {
        target = real_location(entry);
    } else {
        std::error_code error;
        const std::filesystem::path directory = std::filesystem::weakly_canonical(entry.parent_path(), error);
        if (!error) target = directory / entry.filename();
    }
    if (target.empty()) return Failure{DosError::AccessDenied};
    return place_beneath(root, target);
}

constexpr int NO_SURPRISES = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// Opens a host entry as DOS may use it: a regular file only (never a pipe that would block or
// a device), always readable so that its sharing locks can be taken (host_folder_file.h).
Result<int> open_regular_file(const HostPlace& place, FileAccess access, OpenMode mode) {
    constexpr int CREATING[] = {0, O_CREAT, O_CREAT | O_EXCL};  // by OpenMode
    const int flags = NO_SURPRISES | CREATING[size_t(mode)];
    const int directory = place.directory.get();
    int descriptor = ::openat(directory, place.name.c_str(), O_RDWR | flags, 0666);
    if (descriptor < 0 && access == FileAccess::Read && (errno == EACCES || errno == EROFS))
        descriptor = ::openat(directory, place.name.c_str(), O_RDONLY | flags);
    if (descriptor < 0) {
        const bool no_entry = mode != OpenMode::Existing && (errno == ENOSPC || errno == EDQUOT || errno == EMLINK);
        if (errno == EMFILE || errno == ENFILE) return Failure{DosError::TooManyOpenFiles};
        if (errno == EEXIST && mode == OpenMode::New) return Failure{DosError::FileExists};
        return Failure{no_entry ? DosError::CannotMakeEntry : DosError::AccessDenied};
    }
    HostDescriptor file(descriptor);
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return Failure{DosError::AccessDenied};
    fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file.release();
}

// Whether an open of the file, here or in another process, keeps DOS from deleting or
// renaming it.
bool held_open(const HostPlace& place) {
    HostDescriptor file(::openat(place.directory.get(), place.name.c_str(), O_RDONLY | NO_SURPRISES));
    return file.valid() && host_file_held_open(file.get());
}

}  // namespace

Result<HostLocation> locate_on_host(const std::filesystem::path& folder, std::span<const std::string> components) {
    if (!std::all_of(components.begin(), components.end(), is_dos_component)) return Failure{DosError::PathNotFound};
    auto root = canonical_root(folder);
    if (!root) return Failure{root.error()};
    HostLocation location{root.value(), Existence::Present};
    std::error_code error;
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (!std::filesystem::is_directory(location.path, error)) return Failure{DosError::PathNotFound};
        std::filesystem::path entry = find_entry(root.value(), location.path, components[i]);
        if (entry.empty()) {
            if (!last) return Failure{DosError::PathNotFound};
            location.path /= components[i];
            location.existence = Existence::Missing;
            return location;
        }
        // A link is followed only while it stays inside the drive's folder.
        if (!stays_inside(entry, root.value())) return Failure{DosError::AccessDenied};
        location.path = entry;
    }
    return location;
}

HostFolderDrive::HostFolderDrive(const std::filesystem::path& folder) : m_folder(folder) {
    std::error_code error;
    if (auto absolute = std::filesystem::absolute(folder, error); !error) m_folder = absolute;
}

Result<std::filesystem::path> HostFolderDrive::existing(DrivePath path) {
    auto location = locate_on_host(m_folder, path);
    if (!location) return Failure{location.error()};
    if (location.value().existence == Existence::Missing) return Failure{DosError::FileNotFound};
    return std::move(location).value().path;
}

Result<std::optional<DriveEntry>> HostFolderDrive::find(DrivePath path) {
    auto location = locate_on_host(m_folder, path);
    if (!location) return Failure{location.error()};
    if (location.value().existence == Existence::Missing) return std::optional<DriveEntry>();
    auto root = canonical_root(m_folder);
    if (!root) return Failure{root.error()};
    return describe(root.value(), location.value().path, path.empty() ? "" : path.back());
}

Result<std::vector<DriveEntry>> HostFolderDrive::list(DrivePath directory) {
    auto location = locate_on_host(m_folder, directory);
    if (!location) return Failure{location.error()};
    std::error_code error;
    if (location.value().existence == Existence::Missing ||
        !std::filesystem::is_directory(location.value().path, error))
        return Failure{DosError::PathNotFound};
    auto root = canonical_root(m_folder);
    if (!root) return Failure{root.error()};
    std::vector<DriveEntry> entries;
    for (const auto& entry : entries_of(root.value(), location.value().path)) {
        // Only what the folder holds: a link out is not there for DOS.
        if (!stays_inside(entry, root.value())) continue;
        auto name = shown_name(root.value(), entry);
        if (!name) continue;
        if (auto described = describe(root.value(), entry, std::move(*name))) entries.push_back(std::move(*described));
    }
    return entries;
}

Result<std::unique_ptr<DriveFile>> HostFolderDrive::open(DrivePath path, FileAccess access, OpenMode mode,
                                                         ShareMode share) {
    auto location = locate_on_host(m_folder, path);
    if (!location) return Failure{location.error()};
    auto place = reach(location.value().path, LastLink::Followed);
    if (!place) return Failure{place.error()};
    auto descriptor = open_regular_file(place.value(), access, mode);
    if (!descriptor) return Failure{descriptor.error()};
    return HostFolderFile::claim(descriptor.value(), access, share, mode);
}

Result<HostPlace> HostFolderDrive::reach(const std::filesystem::path& entry, LastLink last) {
    auto root = canonical_root(m_folder);
    if (!root) return Failure{root.error()};
    return host_place(root.value(), entry, last);
}

Result<void> HostFolderDrive::remove(DrivePath path) {
    auto host = existing(path);
    if (!host) return Failure{host.error()};
    if (auto file = reach(host.value(), LastLink::Followed); file && held_open(file.value()))
        return Failure{DosError::SharingViolation};
    auto entry = reach(host.value(), LastLink::Kept);
    if (!entry) return Failure{entry.error()};
    if (::unlinkat(entry.value().directory.get(), entry.value().name.c_str(), 0) != 0)
        return Failure{DosError::AccessDenied};
    return {};
}

Result<void> HostFolderDrive::rename(DrivePath from, DrivePath to) {
    auto source = existing(from);
    if (!source) return Failure{source.error()};
    auto target = locate_on_host(m_folder, to);
    if (!target) return Failure{target.error()};
    if (auto file = reach(source.value(), LastLink::Followed); file && held_open(file.value()))
        return Failure{DosError::SharingViolation};
    auto old_place = reach(source.value(), LastLink::Kept);
    if (!old_place) return Failure{old_place.error()};
    auto new_place = reach(target.value().path, LastLink::Kept);
    if (!new_place) return Failure{new_place.error()};
    // Never over an entry that appeared since the kernel looked.
    if (::renameat2(old_place.value().directory.get(), old_place.value().name.c_str(),
                    new_place.value().directory.get(), new_place.value().name.c_str(), RENAME_NOREPLACE) != 0)
        return Failure{DosError::AccessDenied};
    return {};
}

Result<void> HostFolderDrive::set_read_only(DrivePath path, bool read_only) {
    auto host = existing(path);
    if (!host) return Failure{host.error()};
    auto place = reach(host.value(), LastLink::Followed);
    if (!place) return Failure{place.error()};
    HostDescriptor entry(::openat(place.value().directory.get(), place.value().name.c_str(), O_RDONLY | NO_SURPRISES));
    struct stat status {};
    if (!entry.valid() || fstat(entry.get(), &status) != 0) return Failure{DosError::AccessDenied};
    constexpr mode_t ALL_WRITE = S_IWUSR | S_IWGRP | S_IWOTH;
    const mode_t permissions = status.st_mode & 07777;
    if (::fchmod(entry.get(), read_only ? permissions & ~ALL_WRITE : permissions | S_IWUSR) != 0)
        return Failure{DosError::AccessDenied};
    return {};
}

Result<void> HostFolderDrive::make_directory(DrivePath path) {
    auto location = locate_on_host(m_folder, path);
    if (!location) return Failure{location.error()};
    if (location.value().existence == Existence::Present) return Failure{DosError::AccessDenied};
    auto place = reach(location.value().path, LastLink::Followed);
    if (!place) return Failure{place.error()};
    if (::mkdirat(place.value().directory.get(), place.value().name.c_str(), 0777) != 0)
        return Failure{errno == ENOSPC || errno == EDQUOT || errno == EMLINK ? DosError::CannotMakeEntry
                                                                             : DosError::AccessDenied};
    return {};
}

Result<void> HostFolderDrive::remove_directory(DrivePath path) {
    auto location = locate_on_host(m_folder, path);
    if (!location) return Failure{location.error()};
    const std::filesystem::path& host = location.value().path;
    std::error_code error;
    if (location.value().existence == Existence::Missing || std::filesystem::is_symlink(host, error) ||
        !std::filesystem::is_directory(host, error))
        return Failure{DosError::PathNotFound};
    auto place = reach(host, LastLink::Kept);
    if (!place) return Failure{place.error()};
    // Host entries DOS cannot show still make the directory not empty.
    if (::unlinkat(place.value().directory.get(), place.value().name.c_str(), AT_REMOVEDIR) != 0)
        return Failure{errno == ENOTDIR ? DosError::PathNotFound : DosError::AccessDenied};
    return {};
}

DriveSpace HostFolderDrive::space() {
    std::error_code error;
    const auto space = std::filesystem::space(m_folder, error);
    if (error) return {};
    return {space.available, space.capacity};
}

}  // namespace basrun::platform
