#pragma once
// The printers LPT1-LPT3 as BASIC devices, each reached through DOS's character device of the
// same name, and LPRINT's printer_record on LPT1 with LPOS and WIDTH LPRINT.
//
// Each printer keeps a PrinterState in the RuntimeState: the width records opened on it start
// with (255: no wrap), the column of the print head, which every record on the printer and
// LPRINT share, and whether the last character sent was a carriage return. The line discipline
// follows every carriage return with a line feed (but on a RANDOM record of width 255), drops
// the line feed of a line end whose carriage return already brought one, and wraps at the
// width; a BIN record sends every byte as it is and only moves the head.
//
// A failure to open the printer or to write to it is error 68 with ERDEV 1 and ERDEV$ the
// printer's four-letter name. What the printer itself reports (not ready, out of paper, write
// fault) reaches the program first as DOS's critical error, through the critical-error handler.

#include <array>
#include <cstdint>
#include <optional>

#include "files/console_devices.h"
#include "platform/memory.h"

namespace basrun::core {
class RuntimeState;
}

namespace basrun::files {

constexpr int PRINTER_COUNT = 3;
constexpr uint8_t PRINTER_START_WIDTH = 80;

// One printer's three bytes in the RuntimeState.
class PrinterState {
public:
    PrinterState(core::RuntimeState& state, uint8_t printer);
    uint8_t default_width() const;
    void set_default_width(uint8_t width) const;
    uint8_t head_column() const;
    void set_head_column(uint8_t column) const;
    bool return_just_sent() const;
    void set_return_just_sent(bool sent) const;

private:
    core::RuntimeState& m_state;
    uint16_t m_at;
};

class PrinterDevice final : public ShortRecordDevice {
public:
    // `printer`: 0 for LPT1 to 2 for LPT3.
    PrinterDevice(core::Runtime& runtime, FileTable& table, uint8_t printer);

    void dev_open(const OpenRequest& request) override;
    void dev_close(const FileRecord& record) override;
    void dev_width(const FileRecord& record, uint8_t width) override;
    void dev_put_char(const FileRecord& record, uint8_t character) override;
    uint8_t dev_column(const FileRecord& record) override;
    uint8_t dev_get_width(const FileRecord& record) override;
    void dev_set_device_width(uint8_t width) override;

    PrinterState printer_state() const;
    // LPT1's closes the printer_record that LPRINT holds open.
    void close_held_record();

private:
    // The DOS handle of the printer in raw mode, or nothing when it is missing, is no character
    // device, or has no parallel port and is not on a network.
    std::optional<uint16_t> printer_dos_open();
    bool network_printer(uint16_t handle);
    [[noreturn]] void printer_error();
    void put_in_line(const FileRecord& record, uint8_t character, uint8_t width);
    void send(const FileRecord& record, uint8_t character);
    void move_head(uint8_t character);

    uint8_t m_printer;
};

// The three printers and the routines of LPRINT's own: LPOS and WIDTH LPRINT.
class Printers {
public:
    Printers(core::Runtime& runtime, FileTable& table);

    Device& device(int printer) { return m_devices[size_t(printer)]; }
    // Start-up: the PrinterStates at width 80, column 0, and the printer_record on LPT1.
    void device_init();
    void close_printer_record() { m_devices[0].close_held_record(); }
    // LPOS(n): 0 and 1 LPT1, 2 LPT2, 3 LPT3.
    int16_t lpos(int16_t printer);
    void width_lprint(int16_t width);
    // The console's printer echo: the pair (0 or FFh, the code) to LPT1, a prefix 0 left out.
    void printer_echo(uint8_t prefix, uint8_t code);
    void bind_routines();

private:
    core::Runtime& m_runtime;
    FileTable& m_table;
    std::array<PrinterDevice, PRINTER_COUNT> m_devices;
};

}  // namespace basrun::files
