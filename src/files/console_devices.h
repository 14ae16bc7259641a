#pragma once
// The devices the run-time drives itself through the console: KYBD (keys, one character of
// push-back), SCRN (the text screen driver) and CONS (DOS direct console output); PIPE, which
// is not offered; and the kind whose driver is not built yet (COM1-2), which says so loudly
// rather than pretend. The printers share the short record (printer_device.h). Their records are short: no buffer, no path.

#include <cstdint>
#include <optional>
#include <string>

#include "files/device.h"

namespace basrun::console {
class Keyboard;
class ScreenDevice;
}  // namespace basrun::console

namespace basrun::files {

class FileTable;

// What the console devices and the printers share: the mode check at OPEN and the short record.
class ShortRecordDevice : public Device {
public:
    void dev_close(const FileRecord& record) override;

protected:
    ShortRecordDevice(core::Runtime& runtime, uint8_t refusal, FileTable& table)
        : Device(runtime, refusal), m_table(table) {}
    ~ShortRecordDevice() = default;
    // Error 54 unless `accepted` holds the mode; the new record, its mode `recorded`.
    FileRecord open_short(const OpenRequest& request, DeviceCode device, std::initializer_list<OpenMode> accepted,
                          OpenMode recorded, uint8_t width);

    FileTable& m_table;
};

class KeyboardDevice final : public ShortRecordDevice {
public:
    KeyboardDevice(core::Runtime& runtime, FileTable& table, console::Keyboard& keyboard)
        : ShortRecordDevice(runtime, abi::error::ILLEGAL_FUNCTION_CALL, table), m_keyboard(keyboard) {}
    void dev_open(const OpenRequest& request) override;
    std::optional<uint8_t> dev_get_char(const FileRecord& record) override;
    void dev_unget(const FileRecord& record) override;

private:
    console::Keyboard& m_keyboard;
    uint8_t m_last = 0;
};

class ScreenFileDevice final : public ShortRecordDevice {
public:
    ScreenFileDevice(core::Runtime& runtime, FileTable& table, console::ScreenDevice& screen)
        : ShortRecordDevice(runtime, abi::error::ILLEGAL_FUNCTION_CALL, table), m_screen(screen) {}
    void dev_open(const OpenRequest& request) override;
    void dev_width(const FileRecord& record, uint8_t width) override;
    void dev_put_char(const FileRecord& record, uint8_t character) override;
    uint8_t dev_column(const FileRecord& record) override;
    uint8_t dev_get_width(const FileRecord& record) override;
    void dev_set_device_width(uint8_t width) override;

private:
    console::ScreenDevice& m_screen;
};

class ConsoleOutputDevice final : public ShortRecordDevice {
public:
    ConsoleOutputDevice(core::Runtime& runtime, FileTable& table)
        : ShortRecordDevice(runtime, abi::error::BAD_FILE_MODE, table) {}
    void dev_open(const OpenRequest& request) override;
    void dev_width(const FileRecord&, uint8_t) override {}
    void dev_put_char(const FileRecord& record, uint8_t character) override;
    uint8_t dev_column(const FileRecord&) override { return 0; }
    uint8_t dev_get_width(const FileRecord&) override;
    void dev_set_device_width(uint8_t) override {}
};

// Every operation refuses: PIPE (error 68).
class RefusingDevice final : public Device {
public:
    using Device::Device;
};

// A kind whose driver is not built yet: OPEN and WIDTH end the program with a clear message.
class UnbuiltDevice final : public Device {
public:
    UnbuiltDevice(core::Runtime& runtime, std::string what)
        : Device(runtime, abi::error::ILLEGAL_FUNCTION_CALL), m_what(std::move(what)) {}
    void dev_open(const OpenRequest&) override;
    void dev_set_device_width(uint8_t) override;

private:
    std::string m_what;
};

}  // namespace basrun::files
