#pragma once
// The file channel: the PrintChannel that PRINT #, PRINT # USING and WRITE # write through,
// and the CharacterReader that INPUT # and LINE INPUT # read from, both on current_file, both
// reaching the device through the DeviceTable. With no current file the console's operations
// serve.

#include <cstdint>
#include <optional>
#include <span>

#include "console/file_item_reader.h"
#include "console/print_channel.h"
#include "files/file_record.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::files {

class DeviceTable;
class DiskDevice;
class FileTable;

class FileChannel final : public console::PrintChannel, public console::CharacterReader {
public:
    FileChannel(core::Runtime& runtime, FileTable& table, DeviceTable& devices, DiskDevice& disk,
                console::PrintChannel& console)
        : m_runtime(runtime), m_table(table), m_devices(devices), m_disk(disk), m_console(console) {}

    uint8_t channel_column() override;
    uint8_t channel_width() override;
    void channel_newline() override;
    void channel_put_char(uint8_t character) override;
    void channel_put_string(uint16_t descriptor) override;
    void channel_put_chars(uint16_t descriptor, uint16_t count) override;
    void channel_put_raw(std::span<const uint8_t> characters) override;
    bool channel_fit(uint16_t length) override;
    // A DOS character device's one-byte buffer goes out.
    void channel_statement_end() override;

    std::optional<uint8_t> next() override;
    void push_back(uint8_t character) override;
    bool drops_line_feed() const override;
    // Disk and DOS records and PIPE: a line feed after a carriage return ends the line too.
    void set_drops_line_feed(bool drops) { m_drops_line_feed = drops; }

private:
    // With no file, or SCRN, a string's run goes to the console's string output at once.
    bool console_takes_runs();
    void put_run(uint16_t address, uint16_t count);

    core::Runtime& m_runtime;
    FileTable& m_table;
    DeviceTable& m_devices;
    DiskDevice& m_disk;
    console::PrintChannel& m_console;
    bool m_drops_line_feed = true;
};

}  // namespace basrun::files
