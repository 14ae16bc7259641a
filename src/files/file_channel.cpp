/*
 * Sends print output and character reads to whichever file is current when the call arrives.
 * Output with no current file goes to the console channel; otherwise the DeviceTable picks the
 * device from the record. Strings travel whole to the console when it serves them and as one run
 * to a disk file, and character by character to the other devices. Each operation looks the
 * current file up again, so no record is kept here between calls.
 */
#include "files/file_channel.h"

#include <algorithm>

#include "console/channel_fit.h"
#include "console/print_items.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/device.h"
#include "files/disk_device.h"
#include "files/file_table.h"
#include "strings/string_descriptor.h"

namespace basrun::files {

namespace {
constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t BLANK = ' ';
// Bytes a RANDOM record keeps for WRITE #'s line end.
constexpr uint16_t LINE_END_BYTES = 2;

// Disk is not asked about here, as channel_newline writes both characters for it itself. Devices
// that fall to the default get the carriage return alone.
bool line_feed_after_return(DeviceCode device) {
    switch (device) {
        case DeviceCode::Cons:
        case DeviceCode::Lpt1:
        case DeviceCode::Lpt2:
        case DeviceCode::Lpt3:
        case DeviceCode::Pipe: return true;
        default: return false;
    }
}
}  // namespace

uint8_t FileChannel::channel_column() {
    const auto record = m_table.current();
    if (!record) return m_console.channel_column();
    return m_devices.device_dispatch(*record).dev_column(*record);
}

uint8_t FileChannel::channel_width() {
    const auto record = m_table.current();
    if (!record) return m_console.channel_width();
    return m_devices.device_dispatch(*record).dev_get_width(*record);
}

void FileChannel::channel_newline() {
    const auto record = m_table.current();
    if (!record) return m_console.channel_newline();
    auto& s = m_runtime.state();
    s.set_newline_in_progress(1);
    Device& device = m_devices.device_dispatch(*record);
    if (record->device() != DeviceCode::Disk) {
        device.dev_put_char(*record, CARRIAGE_RETURN);
        if (line_feed_after_return(record->device())) device.dev_put_char(*record, LINE_FEED);
    } else {
        // Padding is for WRITE # to a RANDOM file; PRINT # goes straight on to the return and line
        // feed.
        const bool writing = (s.print_mode() & console::print_mode::WRITE) != 0;
        if (writing && record->mode() == OpenMode::Random) {
            const uint16_t length = record->record_length(), index = record->buffer_index();
            // In a 32-byte record index 30 still has room for the line end, while 31 raises the
            // error. The index first goes back to where the statement began, dropping what the
            // statement had put in the record.
            if (index > length || length - index < LINE_END_BYTES) {
                record->set_buffer_index(s.statement_start_index());
                core::raise_error(m_runtime, abi::error::FIELD_OVERFLOW);
            }
            // Blanks fill all but the last two bytes: from index 10 in a 32-byte record, i runs
            // from 10 to 29, and the return and line feed take bytes 30 and 31.
            for (uint16_t i = index; i + LINE_END_BYTES < length; ++i) device.dev_put_char(*record, BLANK);
        }
        device.dev_put_char(*record, CARRIAGE_RETURN);
        device.dev_put_char(*record, LINE_FEED);
    }
    s.set_newline_in_progress(0);
}

void FileChannel::channel_put_char(uint8_t character) {
    const auto record = m_table.current();
    if (!record) return m_console.channel_put_char(character);
    // put_run makes the same test itself, because it reaches the device without passing through
    // here.
    if (record->mode() == OpenMode::Binary) core::raise_error(m_runtime, abi::error::BAD_FILE_MODE);
    m_devices.device_dispatch(*record).dev_put_char(*record, character);
}

bool FileChannel::console_takes_runs() {
    const auto record = m_table.current();
    return !record || record->device() == DeviceCode::Scrn;
}

void FileChannel::put_run(uint16_t address, uint16_t count) {
    const auto record = m_table.current();
    // Both callers have already sent the no-file case to the console through console_takes_runs.
    if (!record) return;
    if (record->mode() == OpenMode::Binary) core::raise_error(m_runtime, abi::error::BAD_FILE_MODE);
    if (record->device() == DeviceCode::Disk) return m_disk.put_run(*record, address, count);
    Device& device = m_devices.device_dispatch(*record);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    // The sum is cut to 16 bits, so a run past offset 65535 goes on at 0 in the same segment.
    for (uint16_t i = 0; i < count; ++i) device.dev_put_char(*record, memory.read8(ds, uint16_t(address + i)));
}

void FileChannel::channel_put_string(uint16_t descriptor) {
    if (console_takes_runs()) return m_console.channel_put_string(descriptor);
    const strings::StringDescriptor string(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    put_run(string.address(), string.length());
}

void FileChannel::channel_put_chars(uint16_t descriptor, uint16_t count) {
    if (console_takes_runs()) return m_console.channel_put_chars(descriptor, count);
    const strings::StringDescriptor string(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    // The count is only an upper limit: 10 asked of a 4-character string writes 4.
    put_run(string.address(), std::min(count, string.length()));
}

void FileChannel::channel_put_raw(std::span<const uint8_t> characters) {
    // Going through channel_put_char applies the console choice and the BINARY test to raw
    // characters too.
    for (const uint8_t c : characters) channel_put_char(c);
}

bool FileChannel::channel_fit(uint16_t length) { return console::fit_on_line(*this, channel_width(), length); }

void FileChannel::channel_statement_end() {
    const auto record = m_table.current();
    // DOS devices such as CON carry the Disk code, so the flag is what tells them from real files,
    // whose output stays buffered past the statement's end.
    if (record && record->device() == DeviceCode::Disk && record->has(file_flag::CHAR_DEVICE) &&
        record->mode() != OpenMode::Input)
        m_disk.file_flush(*record);
}

std::optional<uint8_t> FileChannel::next() {
    const auto record = m_table.current();
    // No current file reads as no character, without an error.
    if (!record) return std::nullopt;
    return m_devices.device_dispatch(*record).dev_get_char(*record);
}

// The character's value is not used: dev_unget gets the record alone, so a caller cannot put back
// a different one.
void FileChannel::push_back(uint8_t) {
    if (const auto record = m_table.current()) m_devices.device_dispatch(*record).dev_unget(*record);
}

bool FileChannel::drops_line_feed() const { return m_drops_line_feed; }

}  // namespace basrun::files
