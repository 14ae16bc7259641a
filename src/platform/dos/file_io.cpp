// Files on the drives: the C++ API behind functions 3Ch-46h and 56h.
//
// A name that stands for a device opens the device instead (file_path.h; the printers in
// printer_devices.h).
//
// A drive whose condition is not ready or unknown media meets a critical error (codes 2 and 7)
// on every operation; a write-protected one meets code 0 on the operations that change the
// disk: create, write, delete, rename, set attributes. The INT 24h handler's answer decides
// (disk_operation()): fail is error 83 for the caller, ignore and a successful retry go on.

#include "platform/dos/dos_kernel.h"

#include "platform/dos/device_information.h"

#include <utility>

namespace basrun::platform {

namespace {

constexpr size_t NAME_LIMIT = 128;  // the longest ASCIIZ name taken from the caller
constexpr uint8_t FUNCTION_CREATE = 0x3C;
constexpr uint8_t FUNCTION_OPEN = 0x3D;
constexpr uint8_t FUNCTION_CREATE_NEW = 0x5B;

// One drive condition and the critical error it raises. `on_reading` false limits the error to
// operations that change the disk, so a write-protected disk can still be read. A condition with
// no row in the table below lets every operation through.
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

// Records the code as the last error and hands the same code to the caller. A failure that has
// already been through here is passed on as a plain Failure, so it is not recorded twice.
Failure<DosError> DosKernel::refuse(DosError code) {
    record_error(code);
    return Failure{code};
}

// For errors that come from the drive or from sharing: the original code is recorded, but the
// caller gets what reported_as() makes of it, so the two can differ.
Failure<DosError> DosKernel::refuse_from_drive(DosError code) {
    record_error(code);
    return Failure{reported_as(code)};
}

// The gate before disk work: a missing drive is path not found, and a drive in trouble goes
// through the critical error handler first. A Drive* comes back when there was no trouble or the
// handler's answer lets the operation go on.
Result<Drive*> DosKernel::usable_drive(uint8_t drive, DiskAccess access) {
    Drive* const disk = m_drives.drive(drive);
    if (disk == nullptr) return refuse(DosError::PathNotFound);
    const DriveCondition condition = m_drives.condition(drive);
    for (const DriveTrouble& trouble : DRIVE_TROUBLES) {
        if (trouble.condition != condition) continue;
        // Write protection does not matter to a read, and no other row can match the same
        // condition, so the search ends here and the drive is usable.
        if (!trouble.on_reading && access == DiskAccess::Reading) break;
        const CriticalError error{
            drive, trouble.code, access == DiskAccess::Writing, false, {DOS_SEGMENT, DEVICE_HEADER_DISK}};
        if (auto outcome = disk_operation(error); !outcome) return refuse(outcome.error());
    }
    return disk;
}

// Turns a name into its path, drive and directory entry. A name that is not on the disk is no
// failure here: `entry` is then empty and the caller decides, since create needs that case and
// open refuses it. Errors are already recorded on return.
Result<DosKernel::NamedFile> DosKernel::locate(std::string_view dos_path, DiskAccess access, Wildcards wildcards) {
    auto dos = parse_dos_path(dos_path, m_current_drive, m_current_directories, wildcards);
    if (!dos) return refuse(dos.error());
    // A device is no entry on the disk: it cannot be deleted, renamed or made a directory.
    if (device_named(dos.value())) return refuse(DosError::AccessDenied);
    // The device check comes before this, so a device name never raises a critical error on the
    // drive it was written with.
    auto drive = usable_drive(dos.value().drive, access);
    if (!drive) return Failure{drive.error()};
    auto entry = drive.value()->find(dos.value().components);
    if (!entry) return refuse(entry.error());
    return NamedFile{std::move(dos).value(), drive.value(), std::move(entry).value()};
}

// Stops at the zero byte or after NAME_LIMIT characters, where the name is cut without an error.
// The offset wraps at 16 bits: a name starting at FFFFh goes on at offset 0 of the same segment.
std::string DosKernel::read_name(uint16_t segment, uint16_t offset) {
    std::string name;
    for (size_t i = 0; i < NAME_LIMIT; ++i) {
        const uint8_t c = m_memory.read8(segment, uint16_t(offset + i));
        if (c == 0) break;
        name += char(c);
    }
    return name;
}

// Writes to the table that file_table_index() reads: the kernel's own while no program runs,
// otherwise the one in the current PSP. The two must choose alike, or a handle just set would not
// be found again. Reference counts are left to the caller.
void DosKernel::set_handle_entry(uint16_t handle, uint8_t entry) {
    if (m_current_psp == 0) {
        m_standard_handles[handle] = entry;
    } else {
        Psp(m_memory, m_current_psp).set_handle(handle, entry);
    }
}

// Null when the handle is unused or leads to a device or redirection, so callers take null as the
// cue for the device path and not as an error by itself.
DiskFile* DosKernel::disk_file(uint16_t handle) { return m_files.file(file_table_index(handle)); }

// The lowest unused handle. It is only found, not reserved: a second call before
// set_handle_entry() gives the same number.
Result<uint16_t> DosKernel::free_handle() {
    uint16_t handle = 0;
    while (handle < PSP_HANDLE_COUNT && file_table_index(handle) != HANDLE_UNUSED) ++handle;
    if (handle == PSP_HANDLE_COUNT) return refuse(DosError::TooManyOpenFiles);
    return handle;
}

// Only files, printers and consoles opened by name are counted. For AUX, NUL and the other fixed
// entries this does nothing, and release_open() matches that by returning false for them.
void DosKernel::add_open_reference(uint8_t entry) {
    if (m_files.file(entry) != nullptr) m_files.add_reference(entry);
    if (m_printers.file(entry) != nullptr) m_printers.add_reference(entry);
    if (m_consoles.holds(entry)) m_consoles.add_reference(entry);
}

// Gives back one reference. False means that the entry is not counted, which covers both a fixed
// device and a meaningless number; close_handle() tells these apart with open_file().
bool DosKernel::release_open(uint8_t entry) {
    if (m_files.file(entry) != nullptr) {
        m_files.release(entry);
    } else if (m_printers.file(entry) != nullptr) {
        m_printers.release(entry);
    } else if (m_consoles.holds(entry)) {
        m_consoles.release(entry);
    } else {
        return false;
    }
    return true;
}

// The colon is dropped so that "CON:" is found as CON; left in, it would be refused as a character
// of a name. A path that does not parse is simply no device, and nothing is recorded: locate()
// parses it again and reports the error.
std::optional<DeviceName> DosKernel::device_in(std::string_view dos_path) const {
    if (dos_path.ends_with(':')) dos_path.remove_suffix(1);
    auto dos = parse_dos_path(dos_path, m_current_drive, m_current_directories, Wildcards::Refused);
    return dos ? device_named(dos.value()) : std::nullopt;
}

// Printers and the console get a new counted entry for each open, while AUX and NUL have one fixed
// entry that every handle shares. `function` serves only to log a device that cannot be opened.
Result<uint16_t> DosKernel::open_device(DeviceName device, uint8_t function) {
    if (const PrinterDevice* printer = printer_device_named(device)) return install_open(m_printers, *printer);
    if (device == DeviceName::Console) return install_open(m_consoles, ConsoleFile{});
    static constexpr std::pair<DeviceName, uint8_t> ENTRIES[] = {
        {DeviceName::Auxiliary, SFT_AUX},
        {DeviceName::Null, SFT_NUL},
    };
    for (const auto& [name, entry] : ENTRIES) {
        if (name != device) continue;
        auto handle = free_handle();
        if (handle) set_handle_entry(handle.value(), entry);
        return handle;
    }
    m_unimplemented.push_back({function, 0, "open of a serial device not built yet"});
    return refuse(DosError::InvalidFunction);
}

// DOS closes what a program left open when it ends.
void DosKernel::close_program_files() {
    for (uint16_t handle = 0; handle < PSP_HANDLE_COUNT; ++handle) {
        // Clearing the handle along with its reference keeps a later pass from releasing the same
        // entry again. Dup'ed handles each give back their own reference, so the file closes with
        // the last one.
        if (release_open(file_table_index(handle))) set_handle_entry(handle, HANDLE_UNUSED);
    }
}

Result<uint16_t> DosKernel::create_file(std::string_view dos_path, uint16_t attributes) {
    return make_file(dos_path, attributes, OpenMode::Truncate, FUNCTION_CREATE);
}

Result<uint16_t> DosKernel::create_new_file(std::string_view dos_path, uint16_t attributes) {
    return make_file(dos_path, attributes, OpenMode::New, FUNCTION_CREATE_NEW);
}

// Shared by 3Ch and 5Bh, which differ in `mode`: Truncate takes over an existing file, New refuses
// it with file exists. The read-only check must come before the drive's open, which would already
// have emptied the file.
Result<uint16_t> DosKernel::make_file(std::string_view dos_path, uint16_t attributes, OpenMode mode, uint8_t function) {
    if (auto device = device_in(dos_path)) return open_device(*device, function);
    auto named = locate(dos_path, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const NamedFile& file = named.value();
    if (file.entry && mode == OpenMode::New) return refuse(DosError::FileExists);
    if (file.entry && file.entry->read_only) return refuse(DosError::AccessDenied);
    auto opened = file.drive->open(file.dos.components, FileAccess::ReadWrite, mode, ShareMode::Compatibility);
    if (!opened) return refuse_from_drive(opened.error());
    auto handle = install_open(m_files, DiskFile(std::move(opened).value(), FileAccess::ReadWrite, file.dos.drive));
    // Set only after the open, so the new handle can still write to the file it has just made
    // read-only; later opens for writing are refused. A failure here is ignored and the handle
    // stays good.
    if (handle && (attributes & ATTRIBUTE_READ_ONLY)) (void)file.drive->set_read_only(file.dos.components, true);
    return handle;
}

// Mode 42h splits into access 2 and sharing mode 4; C2h gives the same, as bit 7 is masked off.
// Both values are checked before the casts to their enums, and before the name is looked at, so a
// bad mode fails for devices too.
Result<uint16_t> DosKernel::open(std::string_view dos_path, uint8_t mode) {
    const uint8_t access = mode & FILE_ACCESS_MASK;
    const uint8_t share = mode >> FILE_SHARE_SHIFT & FILE_SHARE_MASK;
    if (access > uint8_t(FileAccess::ReadWrite) || share > uint8_t(ShareMode::DenyNone))
        return refuse(DosError::InvalidAccess);
    if (auto device = device_in(dos_path)) return open_device(*device, FUNCTION_OPEN);
    auto named = locate(dos_path, DiskAccess::Reading);
    if (!named) return Failure{named.error()};
    const NamedFile& file = named.value();
    if (!file.entry) return refuse(DosError::FileNotFound);
    // The read-only attribute holds even where the drive would let a write through (a host
    // user allowed to write anyway).
    if (FileAccess(access) != FileAccess::Read && file.entry->read_only) return refuse(DosError::AccessDenied);
    auto opened = file.drive->open(file.dos.components, FileAccess(access), OpenMode::Existing, ShareMode(share));
    if (!opened) return refuse_from_drive(opened.error());
    return install_open(m_files, DiskFile(std::move(opened).value(), FileAccess(access), file.dos.drive));
}

Result<void> DosKernel::close_handle(uint16_t handle) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED) return refuse(DosError::InvalidHandle);
    // An uncounted entry needs no release, but it must lead somewhere: open_file() accepts a
    // device or a present redirection and fails on anything else, which leaves the handle as it
    // was.
    if (!release_open(entry)) {
        if (auto device = open_file(handle); !device) return Failure{device.error()};
    }
    set_handle_entry(handle, HANDLE_UNUSED);
    return {};
}

// Access is checked before the drive, so a handle opened for writing only is refused without a
// critical error. The lock check covers the whole count asked for, even where the file ends
// sooner.
Result<uint16_t> DosKernel::read(uint16_t handle, std::span<uint8_t> into) {
    DiskFile* file = disk_file(handle);
    if (file == nullptr) return read_handle(handle, into);
    if (!file->readable()) return refuse(DosError::AccessDenied);
    if (auto drive = usable_drive(file->drive(), DiskAccess::Reading); !drive) return Failure{drive.error()};
    if (file->locked_elsewhere(into.size())) return refuse_from_drive(DosError::LockViolation);
    return file->read(into);
}

// Same order of checks as read(). An empty span is not short-cut: it has to reach the file, where
// it sets the length to the position.
Result<uint16_t> DosKernel::write(uint16_t handle, std::span<const uint8_t> bytes) {
    DiskFile* file = disk_file(handle);
    if (file == nullptr) return write_handle(handle, bytes);
    if (!file->writable()) return refuse(DosError::AccessDenied);
    if (auto drive = usable_drive(file->drive(), DiskAccess::Writing); !drive) return Failure{drive.error()};
    if (file->locked_elsewhere(bytes.size())) return refuse_from_drive(DosError::LockViolation);
    return file->write(bytes);
}

Result<uint32_t> DosKernel::seek(uint16_t handle, int32_t offset, SeekOrigin origin) {
    // The origin can be a raw register value cast to the enum, so values above 2 are possible.
    // They are refused before the handle is looked up.
    if (uint8_t(origin) > uint8_t(SeekOrigin::End)) return refuse(DosError::InvalidFunction);
    DiskFile* file = disk_file(handle);
    if (file == nullptr) {
        // A device has no position: DOS answers 0 for it.
        if (auto device = open_file(handle); !device) return Failure{device.error()};
        return uint32_t(0);
    }
    if (auto drive = usable_drive(file->drive(), DiskAccess::Reading); !drive) return Failure{drive.error()};
    return file->seek(offset, origin);
}

Result<void> DosKernel::lock_region(uint16_t handle, uint32_t offset, uint32_t length) {
    DiskFile* file = disk_file(handle);
    // open_file() serves here only to choose the error: a working device cannot be locked, while a
    // handle that leads nowhere is invalid.
    if (file == nullptr) return refuse(open_file(handle) ? DosError::InvalidFunction : DosError::InvalidHandle);
    if (auto locked = file->lock(offset, length); !locked) return refuse(locked.error());
    return {};
}

Result<void> DosKernel::unlock_region(uint16_t handle, uint32_t offset, uint32_t length) {
    DiskFile* file = disk_file(handle);
    if (file == nullptr) return refuse(open_file(handle) ? DosError::InvalidFunction : DosError::InvalidHandle);
    if (auto unlocked = file->unlock(offset, length); !unlocked) return refuse(unlocked.error());
    return {};
}

Result<uint16_t> DosKernel::handle_information(uint16_t handle) {
    DiskFile* file = disk_file(handle);
    if (file == nullptr) return device_information(handle);
    return device_information::file(file->drive(), file->write_state());
}

// The copy points to the same file table entry, so both handles share one position. The free
// handle is found first: were the reference added before a failure, the file would never close.
Result<uint16_t> DosKernel::duplicate_handle(uint16_t handle) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED) return refuse(DosError::InvalidHandle);
    auto copy = free_handle();
    if (!copy) return copy;
    add_open_reference(entry);
    set_handle_entry(copy.value(), entry);
    return copy;
}

Result<void> DosKernel::force_duplicate_handle(uint16_t handle, uint16_t target) {
    const uint8_t entry = file_table_index(handle);
    if (entry == HANDLE_UNUSED || target >= PSP_HANDLE_COUNT) return refuse(DosError::InvalidHandle);
    // Without this early return, the close below would release the very file that is to be
    // duplicated.
    if (handle == target) return {};
    if (file_table_index(target) != HANDLE_UNUSED) {
        // If both handles already share an entry, its count goes from 2 to 1 and back to 2, so the
        // file stays open. A failed close ends the call with nothing changed.
        if (auto closed = close_handle(target); !closed) return closed;
    }
    add_open_reference(entry);
    set_handle_entry(target, entry);
    return {};
}

Result<void> DosKernel::delete_file(std::string_view dos_path) {
    auto named = locate(dos_path, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const NamedFile& file = named.value();
    if (!file.entry) return refuse(DosError::FileNotFound);
    if (file.entry->directory || file.entry->read_only) return refuse(DosError::AccessDenied);
    if (auto removed = file.drive->remove(file.dos.components); !removed) return refuse_from_drive(removed.error());
    return {};
}

// The source is checked before the target, so a missing source is reported first. An existing
// target is refused, which includes renaming a file to its own name.
Result<void> DosKernel::rename_file(std::string_view from, std::string_view to) {
    auto source = locate(from, DiskAccess::Writing);
    if (!source) return Failure{source.error()};
    if (!source.value().entry) return refuse(DosError::FileNotFound);
    auto target = locate(to, DiskAccess::Writing);
    if (!target) return Failure{target.error()};
    if (target.value().dos.drive != source.value().dos.drive) return refuse(DosError::NotSameDevice);
    if (target.value().entry) return refuse(DosError::AccessDenied);
    if (auto renamed = source.value().drive->rename(source.value().dos.components, target.value().dos.components);
        !renamed)
        return refuse_from_drive(renamed.error());
    return {};
}

Result<uint16_t> DosKernel::file_attributes(std::string_view dos_path) {
    auto named = locate(dos_path, DiskAccess::Reading);
    if (!named) return Failure{named.error()};
    const auto& entry = named.value().entry;
    if (!entry) return refuse(DosError::FileNotFound);
    return entry->attributes();
}

// The caller's directory bit must match the entry: a file with the bit and a directory without it
// are both refused. Bits other than directory and read-only are dropped without an error.
Result<void> DosKernel::set_file_attributes(std::string_view dos_path, uint16_t attributes) {
    auto named = locate(dos_path, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const NamedFile& file = named.value();
    if (!file.entry) return refuse(DosError::FileNotFound);
    // Only the read-only bit can be set; a directory bit cannot be given or taken.
    if (bool(attributes & ATTRIBUTE_DIRECTORY) != file.entry->directory) return refuse(DosError::AccessDenied);
    if (auto set = file.drive->set_read_only(file.dos.components, attributes & ATTRIBUTE_READ_ONLY); !set)
        return refuse(set.error());
    return {};
}

}  // namespace basrun::platform
