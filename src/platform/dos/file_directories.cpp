// Drives and current directories, and their INT 21h functions.
//
//   AH   function                 in                       out
//   0Eh  select drive             DL drive (0 = A:)        AL number of drives
//   19h  get current drive                                 AL drive (0 = A:)
//   39h  make directory           DS:DX ASCIIZ
//   3Ah  remove directory         DS:DX ASCIIZ
//   3Bh  change directory         DS:DX ASCIIZ
//   47h  get current directory    DL drive (0 = current,   DS:SI 64 bytes: the path without
//                                 1 = A:), DS:SI buffer    drive and first backslash, ASCIIZ
//
// Errors: carry set, AX = DOS error code.

#include "platform/dos/dos_kernel.h"

#include <algorithm>

namespace basrun::platform {

void DosKernel::select_drive(uint8_t drive) {
    if (m_drives.drive(drive) != nullptr) m_current_drive = drive;
}

Result<std::string> DosKernel::current_directory(uint8_t drive) {
    if (m_drives.drive(drive) == nullptr) return refuse(DosError::InvalidDrive);
    if (auto usable = usable_drive(drive, DiskAccess::Reading); !usable) return Failure{usable.error()};
    DosPath path{drive, m_current_directories[drive]};
    return path.text();
}

Result<void> DosKernel::change_directory(std::string_view dos_path) {
    auto named = locate(dos_path, DiskAccess::Reading);
    if (!named) return Failure{named.error()};
    const auto& entry = named.value().entry;
    if (!entry || !entry->directory) return refuse(DosError::PathNotFound);
    m_current_directories[named.value().dos.drive] = named.value().dos.components;
    return {};
}

Result<void> DosKernel::make_directory(std::string_view dos_path) {
    auto named = locate(dos_path, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const NamedFile& place = named.value();
    if (place.entry) return refuse(DosError::AccessDenied);
    if (auto made = place.drive->make_directory(place.dos.components); !made) return refuse_from_drive(made.error());
    return {};
}

Result<void> DosKernel::remove_directory(std::string_view dos_path) {
    auto named = locate(dos_path, DiskAccess::Writing);
    if (!named) return Failure{named.error()};
    const NamedFile& place = named.value();
    if (!place.entry || !place.entry->directory) return refuse(DosError::PathNotFound);
    const auto& components = place.dos.components;
    const auto& current = m_current_directories[place.dos.drive];
    // A current directory, or one that holds it, cannot go; nor can the root.
    const bool holds_current =
        components.size() <= current.size() && std::equal(components.begin(), components.end(), current.begin());
    if (holds_current) return refuse(DosError::AccessDenied);
    if (auto removed = place.drive->remove_directory(components); !removed) return refuse_from_drive(removed.error());
    return {};
}

void DosKernel::select_disk(Registers& regs) {
    select_drive(regs.dl());
    regs.set_al(drive_count());
}

void DosKernel::get_current_drive(Registers& regs) { regs.set_al(m_current_drive); }

void DosKernel::change_current_directory(Registers& regs) {
    answer_void(regs, change_directory(read_name(regs.ds(), regs.dx())));
}

void DosKernel::make_directory_service(Registers& regs) {
    answer_void(regs, make_directory(read_name(regs.ds(), regs.dx())));
}

void DosKernel::remove_directory_service(Registers& regs) {
    answer_void(regs, remove_directory(read_name(regs.ds(), regs.dx())));
}

void DosKernel::get_current_directory(Registers& regs) {
    const uint8_t drive = regs.dl() == 0 ? m_current_drive : uint8_t(regs.dl() - 1);
    auto directory = current_directory(drive);
    if (!directory) {
        fail(regs, directory.error());
        return;
    }
    const std::string& text = directory.value();
    m_memory.write_bytes(regs.ds(), regs.si(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    m_memory.write8(regs.ds(), uint16_t(regs.si() + text.size()), 0);
    succeed(regs);
}

}  // namespace basrun::platform
