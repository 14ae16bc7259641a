#include "platform/dos/host_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace basrun::platform {

namespace {

constexpr int DIRECTORY_STEP = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool is_directory(const HostDescriptor& descriptor) {
    struct stat status {};
    return fstat(descriptor.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

HostDescriptor& HostDescriptor::operator=(HostDescriptor&& other) noexcept {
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
    if (std::mismatch(root.begin(), root.end(), target.begin(), target.end()).first != root.end())
        return Failure{DosError::AccessDenied};
    const std::filesystem::path relative = target.lexically_relative(root);
    if (relative.empty() || relative == "." || !relative.has_filename()) return Failure{DosError::AccessDenied};
    HostDescriptor directory(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return Failure{DosError::AccessDenied};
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

}  // namespace basrun::platform
