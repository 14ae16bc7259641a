// Files on the drives' host folders: the C++ API behind functions 3Ch-46h and 56h.
//
// A drive whose condition is not ready or unknown media meets a critical error (codes 2 and 7)
// on every operation; a write-protected one meets code 0 on the operations that change the
// disk: create, write, delete, rename, set attributes. The INT 24h handler's answer decides
// (disk_operation()): fail is error 83 for the caller, ignore and a successful retry go on.

#include "platform/dos/dos_kernel.h"

#include "platform/dos/device_information.h"

#include <system_error>

namespace basrun::platform {

namespace {

constexpr size_t NAME_LIMIT = 128;  // the longest ASCIIZ name taken from the caller

constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr auto WRITE_PERMISSIONS = std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write;

bool host_read_only(const std::filesystem::path& path) {
    std::error_code error;
    const auto permissions = std::filesystem::status(path, error).permissions();
    return !error &&
           (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

void make_read_only(const std::filesystem::path& path, bool read_only) {
    std::error_code ignored;
    if (read_only) {
        std::filesystem::permissions(path, WRITE_PERMISSIONS, std::filesystem::perm_options::remove,
                                     ignored);
    } else {
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
}

struct DriveTrouble {
    DriveCondition condition;
    uint8_t code;
    bool on_reading;
};
constexpr DriveTrouble DRIVE_TROUBLES[] = {
    {DriveCondition::NotReady, critical_code::NOT_READY, true},
    {DriveCondition::UnknownMedia, critical_code::UNKNOWN_MEDIA, true},
    {DriveCondition::WriteProtected, critical_code::WRITE_PROTECTED, false},
};

}  // namespace

Failure<DosError> DosKernel::refuse(DosError code) {
    record_error(code);
    return Failure{code};
}

Result<std::filesystem::path> DosKernel::drive_folder(uint8_t drive, DiskAccess access) {
    auto folder = m_drives.folder(drive);
    if (!folder) return refuse(DosError::PathNotFound);
    const DriveCondition condition = m_drives.condition(drive);
    for (const DriveTrouble& trouble : DRIVE_TROUBLES) {
        if (trouble.condition != condition) continue;
        if (!trouble.on_reading && access == DiskAccess::Reading) break;
        const CriticalError error{drive,
                                  trouble.code,
                                  access == DiskAccess::Writing,
                                  false,
                                  {DOS_SEGMENT, DEVICE_HEADER_DISK}};
        if (auto outcome = disk_operation(error); !outcome) return refuse(outcome.error());
    }
    return *folder;
}

Result<DosKernel::NamedFile> DosKernel::locate(std::string_view specification, DiskAccess access,
                                               Wildcards wildcards) {
    auto dos = parse_dos_path(specification, m_current_drive, m_current_directories, wildcards);
    if (!dos) return refuse(dos.error());
    auto folder = drive_folder(dos.value().drive, access);
    if (!folder) return Failure{folder.error()};
    auto host = locate_on_host(folder.value(), dos.value().components);
    if (!host) return refuse(host.error());
    return NamedFile{std::move(dos).value(), std::move(host).value()};
}

std::string DosKernel::read_name(uint16_t segment, uint16_t offset) {
    std::string name;
    for (size_t i = 0; i < NAME_LIMIT; ++i) {
        const uint8_t c = m_memory.read8(segment, uint16_t(offset + i));
        if (c == 0) break;
        name += char(c);
    }
    return name;
}

void DosKernel::set_handle_entry(uint16_t handle, uint8_t entry) {
    if (m_current_psp == 0) {
        m_standard_handles[handle] = entry;
    } else {
        Psp(m_memory, m_current_psp).set_handle(handle, entry);
    }
}

HostFile* DosKernel::host_file(uint16_t handle) { return m_files.file(file_table_index(handle)); }

Result<uint16_t> DosKernel::install_handle(HostFile file) {
    uint16_t handle = 0;
    while (handle < PSP_HANDLE_COUNT && file_table_index(handle) != HANDLE_UNUSED) ++handle;
    if (handle == PSP_HANDLE_COUNT) return refuse(DosError::TooManyOpenFiles);
    auto entry = m_files.add(std::move(file));
    if (!entry) return refuse(entry.error());
    set_handle_entry(handle, entry.value());
    return handle;
}

// DOS closes what a program left open when it ends.
void DosKernel::close_program_files() {
    for (uint16_t handle = 0; handle < PSP_HANDLE_COUNT; ++handle) {
        const uint8_t entry = file_table_index(handle);
        if (m_files.file(entry) == nullptr) continue;
        m_files.release(entry);
        set_handle_entry(handle, HANDLE_UNUSED);
    }
}

Result<uint16_t> DosKernel::create_file(std::string_view specification, uint16_t attributes) {
    auto named = locate(specification, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const HostLocation& host = named.value().host;
    if (host.existence == Existence::Present && host_read_only(host.path))
        return refuse(DosError::AccessDenied);
    auto file = HostFile::open(host.path, FileAccess::ReadWrite, OpenMode::Truncate,
                               named.value().dos.drive);
    if (!file) return refuse(file.error());
    auto handle = install_handle(std::move(file).value());
    if (handle && (attributes & ATTRIBUTE_READ_ONLY)) make_read_only(host.path, true);
    return handle;
}

Result<uint16_t> DosKernel::open(std::string_view specification, uint8_t mode) {
    const uint8_t access = mode & FILE_ACCESS_MASK;
    if (access > uint8_t(FileAccess::ReadWrite)) return refuse(DosError::InvalidAccess);
    auto named = locate(specification, DiskAccess::Reading);
    if (!named) return Failure{named.error()};
    if (named.value().host.existence == Existence::Missing) return refuse(DosError::FileNotFound);
    // The host's write permission is the read-only attribute, even for a user the host lets
    // write anyway.
    if (FileAccess(access) != FileAccess::Read && host_read_only(named.value().host.path))
        return refuse(DosError::AccessDenied);
    auto file = HostFile::open(named.value().host.path, FileAccess(access), OpenMode::Existing,
                               named.value().dos.drive);
    if (!file) return refuse(file.error());
    return install_handle(std::move(file).value());
}

Result<void> DosKernel::close_handle(uint16_t handle) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED) return refuse(DosError::InvalidHandle);
    if (m_files.file(entry) != nullptr) {
        m_files.release(entry);
    } else if (auto device = open_file(handle); !device) {
        return Failure{device.error()};
    }
    set_handle_entry(handle, HANDLE_UNUSED);
    return {};
}

Result<uint16_t> DosKernel::read(uint16_t handle, std::span<uint8_t> into) {
    HostFile* file = host_file(handle);
    if (file == nullptr) return read_handle(handle, into);
    if (!file->readable()) return refuse(DosError::AccessDenied);
    if (auto folder = drive_folder(file->drive(), DiskAccess::Reading); !folder)
        return Failure{folder.error()};
    return file->read(into);
}

Result<uint16_t> DosKernel::write(uint16_t handle, std::span<const uint8_t> bytes) {
    HostFile* file = host_file(handle);
    if (file == nullptr) return write_handle(handle, bytes);
    if (!file->writable()) return refuse(DosError::AccessDenied);
    if (auto folder = drive_folder(file->drive(), DiskAccess::Writing); !folder)
        return Failure{folder.error()};
    return file->write(bytes);
}

Result<uint32_t> DosKernel::seek(uint16_t handle, int32_t offset, SeekOrigin origin) {
    if (uint8_t(origin) > uint8_t(SeekOrigin::End)) return refuse(DosError::InvalidFunction);
    HostFile* file = host_file(handle);
    if (file == nullptr) {
        // A device has no position: DOS answers 0 for it.
        if (auto device = open_file(handle); !device) return Failure{device.error()};
        return uint32_t(0);
    }
    if (auto folder = drive_folder(file->drive(), DiskAccess::Reading); !folder)
        return Failure{folder.error()};
    return file->seek(offset, origin);
}

Result<uint16_t> DosKernel::handle_information(uint16_t handle) {
    HostFile* file = host_file(handle);
    if (file == nullptr) return device_information(handle);
    return device_information::file(file->drive(), file->write_state());
}

Result<uint16_t> DosKernel::duplicate_handle(uint16_t handle) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED) return refuse(DosError::InvalidHandle);
    uint16_t copy = 0;
    while (copy < PSP_HANDLE_COUNT && file_table_index(copy) != HANDLE_UNUSED) ++copy;
    if (copy == PSP_HANDLE_COUNT) return refuse(DosError::TooManyOpenFiles);
    if (m_files.file(entry) != nullptr) m_files.add_reference(entry);
    set_handle_entry(copy, entry);
    return copy;
}

Result<void> DosKernel::force_duplicate_handle(uint16_t handle, uint16_t target) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED || target >= PSP_HANDLE_COUNT)
        return refuse(DosError::InvalidHandle);
    if (handle == target) return {};
    if (file_table_index(target) != HANDLE_UNUSED) {
        if (auto closed = close_handle(target); !closed) return closed;
    }
    if (m_files.file(entry) != nullptr) m_files.add_reference(entry);
    set_handle_entry(target, entry);
    return {};
}

Result<void> DosKernel::delete_file(std::string_view specification) {
    auto named = locate(specification, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const HostLocation& host = named.value().host;
    if (host.existence == Existence::Missing) return refuse(DosError::FileNotFound);
    std::error_code error;
    if (std::filesystem::is_directory(host.path, error) || host_read_only(host.path))
        return refuse(DosError::AccessDenied);
    if (!std::filesystem::remove(host.path, error)) return refuse(DosError::AccessDenied);
    return {};
}

Result<void> DosKernel::rename_file(std::string_view from, std::string_view to) {
    auto source = locate(from, DiskAccess::Writing);
    if (!source) return Failure{source.error()};
    if (source.value().host.existence == Existence::Missing) return refuse(DosError::FileNotFound);
    auto target = locate(to, DiskAccess::Writing);
    if (!target) return Failure{target.error()};
    if (target.value().dos.drive != source.value().dos.drive)
        return refuse(DosError::NotSameDevice);
    if (target.value().host.existence == Existence::Present) return refuse(DosError::AccessDenied);
    std::error_code error;
    std::filesystem::rename(source.value().host.path, target.value().host.path, error);
    if (error) return refuse(DosError::AccessDenied);
    return {};
}

Result<uint16_t> DosKernel::file_attributes(std::string_view specification) {
    auto named = locate(specification, DiskAccess::Reading);
    if (!named) return Failure{named.error()};
    const HostLocation& host = named.value().host;
    if (host.existence == Existence::Missing) return refuse(DosError::FileNotFound);
    std::error_code error;
    const bool directory = std::filesystem::is_directory(host.path, error);
    return uint16_t((directory ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE) |
                    (host_read_only(host.path) ? ATTRIBUTE_READ_ONLY : 0));
}

Result<void> DosKernel::set_file_attributes(std::string_view specification, uint16_t attributes) {
    auto named = locate(specification, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const HostLocation& host = named.value().host;
    if (host.existence == Existence::Missing) return refuse(DosError::FileNotFound);
    // Only the read-only bit has a host counterpart; a directory bit cannot be given or taken.
    std::error_code error;
    if (bool(attributes & ATTRIBUTE_DIRECTORY) != std::filesystem::is_directory(host.path, error))
        return refuse(DosError::AccessDenied);
    make_read_only(host.path, attributes & ATTRIBUTE_READ_ONLY);
    return {};
}

}  // namespace basrun::platform
