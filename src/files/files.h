#pragma once
// The files component: the file table with its device kinds and the file channel, and the
// routines compiled code calls for OPEN, CLOSE, FREEFILE, FILEATTR, WIDTH of files and
// devices, IOCTL and IOCTL$, EOF, LOC, LOF and SEEK. PRINT #, INPUT #, LINE INPUT # and INPUT$
// reach it from the console's statements through console::FileChannels.
//
// CLOSE takes its file numbers as a run of words with the count in CX (the count is pushed
// first as well). Program end, CLEAR and RUN close every file through the hook lists; the
// critical-error handler releases a half-opened file through the abandon_file slot. LPRINT
// writes through the same file channel, on the printer_record of LPT1.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/file_channels.h"
#include "files/console_devices.h"
#include "files/device.h"
#include "files/disk_device.h"
#include "files/field_statement.h"
#include "files/file_channel.h"
#include "files/file_names.h"
#include "files/file_table.h"
#include "files/records.h"
#include "files/printer_device.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class Strings;
}

namespace basrun::console {
class Keyboard;
class ScreenDevice;
}  // namespace basrun::console

namespace basrun::files {

// The file number OPEN takes for the internal channel 0 of BLOAD and BSAVE.
constexpr int16_t INTERNAL_CHANNEL = -1;

class Files final : public console::FileChannels {
public:
    Files(core::Runtime& runtime, strings::Strings& strings, console::PrintChannel& console_channel,
          console::Keyboard& keyboard, console::ScreenDevice& screen);
    void bind_routines();
    void fill_hook_slots();

    // OPEN: the full form's mode word carries ACCESS and the lock; the short form's mode is a
    // string. File number -1 is the internal channel 0 (BLOAD, BSAVE).
    void open_full(uint16_t name, int16_t number, int16_t record_length, uint16_t mode_word);
    void open_short(uint16_t mode, int16_t number, uint16_t name, int16_t record_length);
    // No numbers: every file.
    void close(std::span<const int16_t> numbers);
    // Every record closed, then the printer LPRINT holds open.
    void close_all_files();
    // Start-up's setting of the device kinds: the printers and LPRINT's record.
    void device_init() { m_printers.device_init(); }
    int16_t freefile() { return m_table.freefile(); }
    int32_t fileattr(int16_t number, int16_t attribute);
    void width_file(int16_t number, int16_t width);
    void width_device(uint16_t name, int16_t width);
    void ioctl(int16_t number, uint16_t control);
    uint16_t ioctl_string(int16_t number);
    int16_t end_of_file(int16_t number);
    int32_t loc(int16_t number);
    int32_t lof(int16_t number);
    int32_t seek_function(int16_t number);
    void seek(int16_t number, int32_t position);

    console::PrintChannel& print_file_start(int16_t number) override;
    console::PrintChannel& lprint_start() override;
    void printer_echo(uint8_t prefix, uint8_t code) override { m_printers.printer_echo(prefix, code); }
    console::CharacterReader& input_file_start(int16_t number) override;
    std::vector<uint8_t> input_file_characters(int16_t number, uint16_t count) override;

    FileTable& table() { return m_table; }
    DeviceTable& devices() { return m_devices; }
    Records& records() { return m_records; }

    // The string's text; a temporary is freed.
    std::string take_text(uint16_t descriptor);
    // A disk name made into a full path against the current drive and its directory (errors 64
    // and 68); wildcards are the caller's to refuse.
    ParsedFileName parse_disk_name(std::string_view text);

private:
    void open_named(uint16_t name, int16_t number, int16_t record_length);
    // PRINT #, INPUT # and INPUT$: 1 to 255 and open, else 52.
    FileRecord statement_file(int16_t number);
    // The file becomes current for one statement; a RANDOM buffer remembers where it began.
    void make_current(const FileRecord& record);

    core::Runtime& m_runtime;
    strings::Strings& m_strings;
    FileTable m_table;
    DiskDevice m_disk;
    KeyboardDevice m_keyboard;
    ScreenFileDevice m_screen;
    ConsoleOutputDevice m_console;
    UnbuiltDevice m_serial;
    Printers m_printers;
    RefusingDevice m_pipe;
    DeviceTable m_devices;
    Records m_records;
    FieldStatement m_field;
    FileChannel m_channel;
    platform::FarAddress m_close_all;
    platform::FarAddress m_abandon;
    platform::FarAddress m_device_init;
};

}  // namespace basrun::files
