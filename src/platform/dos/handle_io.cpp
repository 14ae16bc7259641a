// The kernel's handles: from a handle through the program's handle table to a system file table
// entry, and from there to CON, AUX, NUL, a printer or one of the host's redirections.
//
//   file table entry   stands for
//   0                  AUX (not built yet)
//   1                  CON
//   2                  PRN (printer_devices.h)
//   3, 4, 5            the redirection of standard input, output, error, when there is one
//   6                  NUL: reads find the end at once, writes take every byte
//   40-59              a printer opened by name (printer_devices.h)
//   60-79              CON opened by name, each open with its raw bit (ConsoleFile)

#include "platform/dos/dos_kernel.h"

#include "platform/dos/device_information.h"

namespace basrun::platform {

// While no program runs, the handles are those DOS gives a new program.
uint8_t DosKernel::file_table_index(uint16_t handle) const {
    if (handle >= PSP_HANDLE_COUNT) return HANDLE_UNUSED;
    if (m_current_psp == 0) return handle < m_standard_handles.size() ? m_standard_handles[handle] : HANDLE_UNUSED;
    return Psp(m_memory, m_current_psp).handle(handle);
}

Result<DosKernel::OpenFile> DosKernel::open_file(uint16_t handle) {
    const uint8_t entry = file_table_index(handle);
    switch (entry) {
        case SFT_AUX: return OpenFile{OpenFileKind::Auxiliary, nullptr, nullptr, &m_device_binary[entry]};
        case SFT_CON: return OpenFile{OpenFileKind::Console, nullptr, nullptr, &m_device_binary[entry]};
        case SFT_NUL: return OpenFile{OpenFileKind::Null, nullptr, nullptr, &m_device_binary[entry]};
        default: break;
    }
    if (ConsoleFile* console = m_consoles.file(entry))
        return OpenFile{OpenFileKind::Console, nullptr, nullptr, &console->binary};
    if (PrinterFile* printer = m_printers.file(entry)) return OpenFile{OpenFileKind::Printer, nullptr, printer};
    // Anything else a program wrote into its handle table leads nowhere.
    const size_t stream = size_t(entry) - SFT_FIRST_REDIRECTION;
    if (entry >= SFT_FIRST_REDIRECTION && stream < m_redirections.size() && m_redirections[stream].has_value())
        return OpenFile{OpenFileKind::Redirection, &*m_redirections[stream]};
    record_error(DosError::InvalidHandle);
    return Failure{DosError::InvalidHandle};
}

bool DosKernel::leads_to_console(uint16_t handle) const {
    const uint8_t entry = file_table_index(handle);
    return entry == SFT_CON || m_consoles.holds(entry);
}

// AUX comes with the serial device.
Result<void> DosKernel::check_device_built(const OpenFile& file) {
    if (file.kind != OpenFileKind::Auxiliary) return {};
    record_error(DosError::InvalidFunction);
    return Failure{DosError::InvalidFunction};
}

Result<uint16_t> DosKernel::device_information(uint16_t handle) {
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    uint16_t word = 0;
    switch (file.value().kind) {
        case OpenFileKind::Auxiliary: word = device_information::AUXILIARY; break;
        case OpenFileKind::Console: word = device_information::CONSOLE; break;
        case OpenFileKind::Null: word = device_information::NUL; break;
        case OpenFileKind::Printer: return file.value().printer->information();
        case OpenFileKind::Redirection:
            return device_information::file(DRIVE_C, file.value().redirection->write_state());
    }
    return uint16_t(word | (*file.value().binary ? device_information::BINARY : 0));
}

Result<void> DosKernel::set_device_information(uint16_t handle, uint16_t information) {
    if (disk_file(handle) != nullptr) return refuse(DosError::InvalidFunction);
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    if (file.value().kind == OpenFileKind::Redirection) return refuse(DosError::InvalidFunction);
    if (information >> 8 != 0) return refuse(DosError::InvalidData);
    const bool binary = (information & device_information::BINARY) != 0;
    if (file.value().kind == OpenFileKind::Printer) {
        file.value().printer->set_binary(binary);
    } else {
        *file.value().binary = binary;
    }
    return {};
}

Result<uint16_t> DosKernel::receive_control_data(uint16_t handle, std::span<uint8_t>) {
    if (disk_file(handle) == nullptr) {
        if (auto file = open_file(handle); !file) return Failure{file.error()};
    }
    return refuse(DosError::InvalidFunction);
}

Result<uint16_t> DosKernel::send_control_data(uint16_t handle, std::span<const uint8_t>) {
    if (disk_file(handle) == nullptr) {
        if (auto file = open_file(handle); !file) return Failure{file.error()};
    }
    return refuse(DosError::InvalidFunction);
}

Result<bool> DosKernel::input_ready(uint16_t handle) {
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    if (auto built = check_device_built(file.value()); !built) return Failure{built.error()};
    if (file.value().kind == OpenFileKind::Console) return m_console.key_ready();
    if (file.value().kind == OpenFileKind::Printer || file.value().kind == OpenFileKind::Null) return false;
    return !file.value().redirection->at_end();
}

// CON takes every byte at once, and DOS reports a file always ready for output.
Result<bool> DosKernel::output_ready(uint16_t handle) {
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    if (auto built = check_device_built(file.value()); !built) return Failure{built.error()};
    if (file.value().kind == OpenFileKind::Printer) return printer_ready(*file.value().printer);
    return true;
}

Result<uint16_t> DosKernel::read_handle(uint16_t handle, std::span<uint8_t> into) {
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    if (auto built = check_device_built(file.value()); !built) return Failure{built.error()};
    if (file.value().kind == OpenFileKind::Console) {
        return uint16_t(*file.value().binary ? m_console.read_raw(into) : m_console.read_line(into));
    }
    if (file.value().kind == OpenFileKind::Printer || file.value().kind == OpenFileKind::Null) return uint16_t(0);
    RedirectedStream& stream = *file.value().redirection;
    if (!stream.readable()) {
        record_error(DosError::AccessDenied);
        return Failure{DosError::AccessDenied};
    }
    return uint16_t(stream.read(into));
}

Result<uint16_t> DosKernel::write_handle(uint16_t handle, std::span<const uint8_t> bytes) {
    auto file = open_file(handle);
    if (!file) return Failure{file.error()};
    if (auto built = check_device_built(file.value()); !built) return Failure{built.error()};
    if (file.value().kind == OpenFileKind::Console) write_console(bytes);
    if (file.value().kind == OpenFileKind::Console || file.value().kind == OpenFileKind::Null)
        return uint16_t(bytes.size());
    if (file.value().kind == OpenFileKind::Printer) return write_printer(*file.value().printer, bytes);
    RedirectedStream& stream = *file.value().redirection;
    if (!stream.writable()) {
        record_error(DosError::AccessDenied);
        return Failure{DosError::AccessDenied};
    }
    return uint16_t(stream.write(bytes));
}

void DosKernel::write_console(std::span<const uint8_t> bytes) { m_console.write(bytes); }

}  // namespace basrun::platform
