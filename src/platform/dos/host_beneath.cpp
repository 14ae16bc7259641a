/*
 * Reaches host entries by walking down from a root one path component at a time, each step opened
 * relative to the descriptor of the directory before it. place_beneath() does the walk and hands
 * back the last directory's descriptor with the final name still unopened. status_beneath() and
 * names_beneath() build on that, and use the root's own path when the target is the root itself.
 * HostDescriptor owns the descriptors, so an early failure return closes whatever was open.
 */
#include "platform/dos/host_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace basrun::platform {

namespace {

constexpr int DIRECTORY_STEP = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_directory(const HostDescriptor& descriptor) {
    struct stat status {};
    return fstat(descriptor.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

HostDescriptor& HostDescriptor::operator=(HostDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (valid()) ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

HostDescriptor::~HostDescriptor() {
    if (valid()) ::close(m_descriptor);
}

Result<HostPlace> place_beneath(const std::filesystem::path& root, const std::filesystem::path& target) {
    // Compared component by component, not as text: with root /srv/c, /srv/cd/x is refused because
    // cd differs from c.
    if (std::mismatch(root.begin(), root.end(), target.begin(), target.end()).first != root.end())
        return Failure{DosError::AccessDenied};
    const std::filesystem::path relative = target.lexically_relative(root);
    if (relative.empty() || relative == "." || !relative.has_filename()) return Failure{DosError::AccessDenied};
    HostDescriptor directory(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return Failure{DosError::AccessDenied};
    // For DIR/SUB/FILE.TXT below the root this opens DIR, then SUB, and leaves FILE.TXT as the
    // name; for a lone FILE.TXT the loop does not run and the directory stays the root.
    for (const auto& name : relative.parent_path()) {
        if (name == "..") return Failure{DosError::AccessDenied};
        HostDescriptor next(::openat(directory.get(), name.c_str(), DIRECTORY_STEP));
        if (!next.valid() || !is_directory(next)) return Failure{DosError::AccessDenied};
        directory = std::move(next);
    }
    const std::string name = relative.filename().string();
    if (name == "..") return Failure{DosError::AccessDenied};
    return HostPlace{std::move(directory), name};
}

Result<struct stat> status_beneath(const std::filesystem::path& root, const std::filesystem::path& target) {
    struct stat status {};
    if (target == root) {
        if (::stat(root.c_str(), &status) != 0) return Failure{DosError::PathNotFound};
        return status;
    }
    auto place = place_beneath(root, target);
    if (!place) return Failure{place.error()};
    if (::fstatat(place.value().directory.get(), place.value().name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure{DosError::FileNotFound};
    if (S_ISLNK(status.st_mode)) return Failure{DosError::AccessDenied};
    return status;
}

Result<std::vector<std::string>> names_beneath(const std::filesystem::path& root,
                                               const std::filesystem::path& directory) {
    constexpr int LISTING = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    HostDescriptor opened;
    if (directory == root) {
        opened = HostDescriptor(::open(root.c_str(), LISTING & ~O_NOFOLLOW));
    } else {
        auto place = place_beneath(root, directory);
        if (!place) return Failure{place.error()};
        opened = HostDescriptor(::openat(place.value().directory.get(), place.value().name.c_str(), LISTING));
    }
    if (!opened.valid()) return Failure{DosError::PathNotFound};
    // Until the release below, opened still owns the descriptor, so a failing fdopendir() does not
    // leak it.
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(opened.get()), ::closedir);
    if (!stream) return Failure{DosError::PathNotFound};
    opened.release();  // the stream closes it
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

}  // namespace basrun::platform
