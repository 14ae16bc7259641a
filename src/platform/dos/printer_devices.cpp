/*
 * Sends DOS writes to the printers byte by byte through the BIOS printer interrupt and turns its
 * status into critical errors. write_printer() calls print_byte() for each byte, which calls
 * printer_service() and lets the critical error handler decide how to go on. PrinterFiles keeps
 * the standard printer's entry apart from the opens that are counted and released.
 */
#include "platform/dos/printer_devices.h"

#include "platform/bios/printer_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/critical_errors.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::platform {

namespace {

// The first row must stay PRN, because PrinterFiles builds the standard printer from it.
// PrinterFile keeps a pointer to its row.
constexpr PrinterDevice PRINTER_DEVICES[] = {
    {DeviceName::Printer, 0, DEVICE_HEADER_PRN},
    {DeviceName::Printer1, 0, DEVICE_HEADER_LPT1},
    {DeviceName::Printer2, 1, DEVICE_HEADER_LPT2},
    {DeviceName::Printer3, 2, DEVICE_HEADER_LPT3},
};

struct StatusTrouble {
    uint8_t status_bit;
    uint8_t code;
};
// Order is priority: a status with both time-out and I/O error set reports NOT_READY.
constexpr StatusTrouble STATUS_TROUBLES[] = {
    {printer_status::TIME_OUT, critical_code::NOT_READY},
    {printer_status::PAPER_OUT, critical_code::OUT_OF_PAPER},
    {printer_status::IO_ERROR, critical_code::WRITE_FAULT},
};

constexpr int PRINTER_TRIES = 3;

}  // namespace

const PrinterDevice* printer_device_named(DeviceName name) {
    for (const PrinterDevice& device : PRINTER_DEVICES) {
        if (device.name == name) return &device;
    }
    return nullptr;
}

std::optional<uint8_t> printer_critical_code(uint8_t status) {
    for (const StatusTrouble& trouble : STATUS_TROUBLES) {
        if (status & trouble.status_bit) return trouble.code;
    }
    return std::nullopt;
}

PrinterFiles::PrinterFiles() : m_standard_printer(PRINTER_DEVICES[0]) {}

PrinterFile* PrinterFiles::file(uint8_t entry) { return entry == SFT_PRN ? &m_standard_printer : m_opens.file(entry); }

// The standard printer is not counted, so release() can never free it.
void PrinterFiles::add_reference(uint8_t entry) {
    if (entry != SFT_PRN) m_opens.add_reference(entry);
}

void PrinterFiles::release(uint8_t entry) {
    if (entry != SFT_PRN) m_opens.release(entry);
}

// --- the kernel's side ---

uint8_t DosKernel::printer_service(uint8_t function, uint8_t printer, uint8_t character) {
    // Without a CPU no INT 17h can answer: the printer is never ready.
    if (m_cpu == nullptr) return printer_status::TIME_OUT;
    Registers& regs = m_cpu->regs();
    // Puts the caller's registers back on every way out, an exception included. The returned AH is
    // read before the destructor runs, so the status survives.
    struct Restored {
        Registers& regs;
        Registers saved;
        ~Restored() { regs = saved; }
    } restored{regs, regs};
    regs.set_ah(function);
    regs.set_al(character);
    regs.dx() = printer;
    m_cpu->run_interrupt_nested(PRINTER_INTERRUPT);
    return regs.ah();
}

// Ignore reports success although the byte failed, so the write goes on and counts it.
Result<void> DosKernel::print_byte(const PrinterDevice& device, uint8_t byte) {
    for (int attempt = 0; attempt < PRINTER_TRIES; ++attempt) {
        const auto code = printer_critical_code(printer_service(PRINT_CHARACTER, device.printer, byte));
        if (!code) return {};
        const CriticalError error{0, *code, true, true, {DOS_SEGMENT, device.header}};
        switch (critical_error(error)) {
            case CriticalAnswer::Ignore: return {};
            case CriticalAnswer::Retry: continue;
            case CriticalAnswer::Abort: terminate(0);
            case CriticalAnswer::Fail: return refuse(DosError::FailOnCriticalError);
        }
    }
    // Reached when the third try was also answered with retry.
    return refuse(DosError::FailOnCriticalError);
}

// A failure returns the error without a count, though earlier bytes have already been sent.
Result<uint16_t> DosKernel::write_printer(const PrinterFile& file, std::span<const uint8_t> bytes) {
    uint16_t written = 0;
    for (const uint8_t byte : bytes) {
        if (auto printed = print_byte(file.device(), byte); !printed) return Failure{printed.error()};
        ++written;
    }
    return written;
}

bool DosKernel::printer_ready(const PrinterFile& file) {
    return (printer_service(PRINTER_STATUS, file.device().printer, 0) & printer_status::NOT_BUSY) != 0;
}

}  // namespace basrun::platform
