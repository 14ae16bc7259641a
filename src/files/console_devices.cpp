#include "files/console_devices.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/print_channel.h"
#include "console/screen_device.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/file_table.h"
#include "files/open_state.h"

namespace basrun::files {

namespace {
constexpr uint8_t KEYBOARD_WIDTH = 0;
// DOS direct console output takes FFh as a request for input, so this value is dropped rather than
// sent.
constexpr uint8_t NOT_SENT_TO_CONSOLE = 0xFF;
}  // namespace

FileRecord ShortRecordDevice::open_short(const OpenRequest& request, DeviceCode device,
                                         std::initializer_list<OpenMode> accepted, OpenMode recorded, uint8_t width) {
    const OpenMode mode = OpenState(m_runtime).mode();
    // The check precedes allocate(), so a refused OPEN leaves no record behind.
    if (std::find(accepted.begin(), accepted.end(), mode) == accepted.end())
        core::raise_error(m_runtime, abi::error::BAD_FILE_MODE);
    const FileRecord record = m_table.allocate(request.number, field::SHORT_BYTES);
    record.set_mode(recorded);
    record.set_device(device);
    record.set_width(width);
    record.set_flags(file_flag::DATA_LEFT);
    return record;
}

void ShortRecordDevice::dev_close(const FileRecord& record) { m_table.free_record(record); }

void KeyboardDevice::dev_open(const OpenRequest& request) {
    open_short(request, DeviceCode::Kybd, {OpenMode::Input}, OpenMode::Input, KEYBOARD_WIDTH);
    m_keyboard.kybd_push_back(0);
}

std::optional<uint8_t> KeyboardDevice::dev_get_char(const FileRecord&) {
    // Kept so that dev_unget() can push it back; the device holds one character, shared by all
    // channels open on it.
    m_last = m_keyboard.kybd_read_character();
    return m_last;
}

void KeyboardDevice::dev_unget(const FileRecord&) { m_keyboard.kybd_push_back(m_last); }

void ScreenFileDevice::dev_open(const OpenRequest& request) {
    // RANDOM, the mode of an OPEN that names none, is accepted but recorded as OUTPUT.
    open_short(request, DeviceCode::Scrn, {OpenMode::Output, OpenMode::Random}, OpenMode::Output,
               m_runtime.state().screen_width());
}

void ScreenFileDevice::dev_width(const FileRecord&, uint8_t width) { m_screen.set_width(width); }
void ScreenFileDevice::dev_put_char(const FileRecord&, uint8_t character) { m_screen.write(character); }
uint8_t ScreenFileDevice::dev_column(const FileRecord&) { return m_screen.position(); }
// Reads the live screen width, not the one stored in the record at OPEN, so later width changes
// show.
uint8_t ScreenFileDevice::dev_get_width(const FileRecord&) { return m_runtime.state().screen_width(); }
void ScreenFileDevice::dev_set_device_width(uint8_t width) { m_screen.set_width(width); }

void ConsoleOutputDevice::dev_open(const OpenRequest& request) {
    open_short(request, DeviceCode::Cons, {OpenMode::Output}, OpenMode::Output, console::UNLIMITED_WIDTH);
}

void ConsoleOutputDevice::dev_put_char(const FileRecord&, uint8_t character) {
    if (character != NOT_SENT_TO_CONSOLE) m_runtime.direct_console_output(character);
}

uint8_t ConsoleOutputDevice::dev_get_width(const FileRecord&) { return console::UNLIMITED_WIDTH; }

void UnbuiltDevice::dev_open(const OpenRequest&) { m_runtime.not_implemented("OPEN of " + m_what); }
void UnbuiltDevice::dev_set_device_width(uint8_t) { m_runtime.not_implemented("WIDTH of " + m_what); }

}  // namespace basrun::files
