// Drives and current directories, and their INT 21h functions.
//
//   AH   function                 in                       out
//   0Eh  select drive             DL drive (0 = A:)        AL number of drives
//   19h  get current drive                                 AL drive (0 = A:)
//   3Bh  change directory         DS:DX ASCIIZ
//   47h  get current directory    DL drive (0 = current,   DS:SI 64 bytes: the path without
//                                 1 = A:), DS:SI buffer    drive and first backslash, ASCIIZ
//
// Errors: carry set, AX = DOS error code.

#include "platform/dos/dos_kernel.h"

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

void DosKernel::select_disk(Registers& regs) {
    select_drive(regs.dl());
    regs.set_al(drive_count());
}

void DosKernel::get_current_drive(Registers& regs) { regs.set_al(m_current_drive); }

void DosKernel::change_current_directory(Registers& regs) {
    answer_void(regs, change_directory(read_name(regs.ds(), regs.dx())));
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
