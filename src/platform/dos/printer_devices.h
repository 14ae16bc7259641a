#pragma once
// DOS's printers: PRN and LPT1-LPT3, character devices that print through INT 17h.
//
//   name  printer (INT 17h DX)  device header
//   PRN   0                     DEVICE_HEADER_PRN
//   LPT1  0                     DEVICE_HEADER_LPT1
//   LPT2  1                     DEVICE_HEADER_LPT2
//   LPT3  2                     DEVICE_HEADER_LPT3
//
// A name opens the device whatever directory and extension it has, and with a colon after it
// ("LPT1", "lpt1:", "C:\REPORTS\PRN.TXT"), as DOS finds its devices (device_named() in
// file_path.h); create opens it as open does. Every open is a system file table entry of its
// own, from PrinterFiles::FIRST_ENTRY on, with its own raw (binary) bit; entry 2 is the PRN of
// standard handle 4, open from the start.
//
// A write sends each byte with INT 17h function 00h. A status with time-out, paper out or I/O
// error (in that order) is a critical error, a device error on the printer's header: not ready,
// printer out of paper, write fault. The handler's answer: retry sends the byte again (three
// tries in all, as for a disk), ignore goes on with the next byte, fail ends the write with error
// 83, abort ends the program. Raw and cooked mode send the same bytes: a printer has no echo, no
// line editing and no end-of-file character to act on. A read gives 0 bytes; input status is
// not ready, output status ready while INT 17h reports the printer not busy.

#include <cstdint>
#include <optional>

#include "platform/dos/device_information.h"
#include "platform/dos/device_opens.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/file_handles.h"
#include "platform/dos/file_path.h"

namespace basrun::platform {

struct PrinterDevice {
    DeviceName name;
    uint8_t printer;  // INT 17h's DX
    uint16_t header;  // offset of the device header in DOS's data
};

// The printer a device name stands for; null for a device that is no printer.
const PrinterDevice* printer_device_named(DeviceName name);
// The critical error code an INT 17h status means; nothing for a byte printed.
std::optional<uint8_t> printer_critical_code(uint8_t status);

class PrinterFile {
public:
    explicit PrinterFile(const PrinterDevice& device) : m_device(&device) {}
    const PrinterDevice& device() const { return *m_device; }
    uint16_t information() const {
        return uint16_t(device_information::PRINTER | (m_binary ? device_information::BINARY : 0));
    }
    void set_binary(bool binary) { m_binary = binary; }

private:
    const PrinterDevice* m_device;
    bool m_binary = false;
};

// The system file table entries of the printers' opens, and standard PRN's.
class PrinterFiles {
public:
    static constexpr uint8_t FIRST_ENTRY = FileTable::ENTRY_END;
    static constexpr uint8_t ENTRY_END = FIRST_ENTRY + 20;

    PrinterFiles();
    // A new entry, referenced once. Error 4 when the table is full.
    Result<uint8_t> add(const PrinterDevice& device) { return m_opens.add(PrinterFile(device)); }
    // The printer open behind an entry; null for entries that are not printers.
    PrinterFile* file(uint8_t entry);
    void add_reference(uint8_t entry);
    // Frees the entry with its last handle; standard PRN's stays.
    void release(uint8_t entry);

private:
    PrinterFile m_standard_printer;
    DeviceOpens<PrinterFile, FIRST_ENTRY, ENTRY_END - FIRST_ENTRY> m_opens;
};

}  // namespace basrun::platform
