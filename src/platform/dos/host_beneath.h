#pragma once
// Host access that cannot leave a drive's folder.
//
// A drive first checks where a DOS name leads (host_folder_drive.h: links followed only while
// they stay inside); what it then reads, writes, creates, renames or removes it reaches through
// place_beneath(): from the folder's root, one directory at a time with O_NOFOLLOW, down the
// checked location, and the last step is taken with O_NOFOLLOW or an *at() call that does not
// follow a link. A link planted on the way after the check (a race with another host process)
// ends the walk with access denied instead of leading out. Directories are listed and entries
// looked at the same way, so what a drive shows is what lies in the directory it checked.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"

namespace basrun::platform {

// A host file descriptor, closed when it goes.
class HostDescriptor {
public:
    HostDescriptor() = default;
    explicit HostDescriptor(int descriptor) : m_descriptor(descriptor) {}
    HostDescriptor(HostDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    HostDescriptor& operator=(HostDescriptor&& other) noexcept;
    HostDescriptor(const HostDescriptor&) = delete;
    HostDescriptor& operator=(const HostDescriptor&) = delete;
    ~HostDescriptor();

    bool valid() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }
    // The descriptor, no longer closed here.
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor = -1;
};

// A name in a directory that lies beneath a drive's root.
struct HostPlace {
    HostDescriptor directory;  // O_PATH
    std::string name;
};

// Where `target` is: `root` and `target` are canonical (no links, no "." or ".."), and target
// lies below root. Error 5 for a target that is not below root, or when the walk meets a link
// or something that is no directory.
Result<HostPlace> place_beneath(const std::filesystem::path& root, const std::filesystem::path& target);

// What `target` (canonical: root or below it) is, looked at without following a link. Error
// 2 when nothing is there, 5 for a link (planted since the check) or as place_beneath().
Result<struct stat> status_beneath(const std::filesystem::path& root, const std::filesystem::path& target);

// The names in the directory `directory` (canonical: root or below it), read through a
// descriptor reached as place_beneath() reaches one, without "." and "..". Error 3 when it
// cannot be read, 5 as place_beneath().
Result<std::vector<std::string>> names_beneath(const std::filesystem::path& root,
                                               const std::filesystem::path& directory);

}  // namespace basrun::platform
