#pragma once
// CON: the screen side is an output sink, the keyboard side a source of keys that never waits.
// One key of look-ahead lets DOS answer "is a key ready?" without losing the key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "platform/dos/standard_handles.h"

namespace basrun::platform {

// A flush stops after this many keys, so that a source that never runs dry cannot hang it.
// Far more than a keyboard buffer holds.
constexpr size_t KEYBOARD_FLUSH_LIMIT = 1024;

class ConsoleDevice {
public:
    // Either may be empty: output is then dropped, and no key is ever ready.
    ConsoleDevice(OutputSink output, ConsoleKeyboard keyboard)
        : m_output(std::move(output)), m_keyboard(std::move(keyboard)) {}

    void write(std::span<const uint8_t> bytes);

    bool key_ready();
    // The next key, or nothing when none is available now.
    std::optional<uint8_t> read_key();
    // Drops the keys typed so far.
    void flush();
    // A read through a handle: the keys available now, up to and including a CR, which is
    // followed by LF when there is room, so a program sees the line end a file would have.
    // Nothing is echoed and nothing can be edited: line editing comes with the keyboard.
    // Returns how many bytes it stored; 0 when no key is available.
    size_t read_line(std::span<uint8_t> into);

private:
    OutputSink m_output;
    ConsoleKeyboard m_keyboard;
    std::optional<uint8_t> m_pending;
};

}  // namespace basrun::platform
