#pragma once
// The PRINT family's items, separators, TAB and SPC, and the statement starts and end. Every
// character goes out through the active print channel: the console's unless a statement start
// chose a file's.

#include <cstdint>
#include <string>

#include "console/file_channels.h"
#include "console/number_text.h"
#include "console/print_channel.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class TemporaryPool;
}

namespace basrun::console {

enum class SeparatorCode : uint8_t { Comma, Semicolon, End };

namespace print_mode {
constexpr uint8_t FILE = 0x01;
constexpr uint8_t USING = 0x02;
constexpr uint8_t WRITE = 0x04;
constexpr uint8_t PRINTER = 0x08;
}  // namespace print_mode

constexpr uint8_t PRINT_ZONE_WIDTH = 14;

// Where the items go while USING is set, instead of their PRINT text.
class UsingFormatter {
public:
    // INTEGER and LONG values are exact in a double, and so is a SINGLE widened.
    virtual void format_number(double value, ValueType type) = 0;
    virtual void format_string(uint16_t descriptor) = 0;
    // The statement is over: USING is about to be cleared.
    virtual void using_end() = 0;

protected:
    ~UsingFormatter() = default;
};

class PrintItems {
public:
    PrintItems(core::Runtime& runtime, strings::TemporaryPool& temporaries, PrintChannel& console_channel);
    void bind_routines();
    void fill_hook_slots();
    // PRINT # and WRITE # write through the file layer's channel.
    void set_file_channels(FileChannels& files) { m_files = &files; }

    void print_number(double value, ValueType type, SeparatorCode separator);
    void print_string(uint16_t descriptor, SeparatorCode separator);
    void spc(int16_t n);
    void tab(int16_t n);
    void write_start();
    void print_file_start(int16_t file_number);
    void lprint_start();
    void print_statement_end();
    // The USING start: from now until the statement end the items go to `formatter`.
    void start_using(UsingFormatter& formatter);
    // Padding through the active channel.
    void put_blanks(uint16_t count);

    PrintChannel& channel() const { return *m_channel; }

private:
    // Records the item; the USING formatter when it takes the item.
    UsingFormatter* begin_item(ValueType type, SeparatorCode separator);
    void separator(SeparatorCode separator);
    uint8_t line_width() const;
    bool writing() const;

    core::Runtime& m_runtime;
    strings::TemporaryPool& m_temporaries;
    PrintChannel& m_console_channel;
    // The active channel: the console's unless a statement start chose a file's.
    PrintChannel* m_channel;
    UsingFormatter* m_using = nullptr;
    FileChannels* m_files = nullptr;
    platform::FarAddress m_statement_end_hook;
};

}  // namespace basrun::console
