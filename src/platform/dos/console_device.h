#pragma once
// CON: the screen side is an output sink, the keyboard side a source of keys that never waits,
// and a wait that lets time pass until a key may have come. One key of look-ahead lets DOS
// answer "is a key ready?" without losing the key. Without a wait, nothing here waits: a read
// answers with the keys there are.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/dos/standard_handles.h"

namespace basrun::platform {

// A flush stops after this many keys, so that a source that never runs dry cannot hang it.
// Far more than a keyboard buffer holds.
constexpr size_t KEYBOARD_FLUSH_LIMIT = 1024;
// The characters of a line read from CON through a handle, before its CR: DOS's own buffer.
constexpr size_t CONSOLE_LINE_CAPACITY = 127;

// Lets time pass while CON waits for a key; it may throw to end the run.
using ConsoleKeyWait = std::function<void()>;
// Whether a key is there, leaving it where it is (the BIOS buffer, for other readers).
using ConsoleKeyPeek = std::function<bool()>;

class ConsoleDevice {
public:
    // Either may be empty: output is then dropped, and no key is ever ready.
    ConsoleDevice(OutputSink output, ConsoleKeyboard keyboard)
        : m_output(std::move(output)), m_keyboard(std::move(keyboard)) {}
    // A keyboard that can wait, and tell of a key without taking it.
    void set_waiting_keyboard(ConsoleKeyWait wait, ConsoleKeyPeek peek) {
        m_wait = std::move(wait);
        m_peek = std::move(peek);
    }

    void write(std::span<const uint8_t> bytes);

    bool key_ready();
    // The next key, or nothing when none is available now.
    std::optional<uint8_t> read_key();
    // The next key, waiting for it when CON can wait; otherwise as read_key().
    std::optional<uint8_t> wait_key();
    // Drops the keys typed so far.
    void flush();
    // A read through a handle. When CON can wait: a line typed as edit_line() takes it, ended by
    // CR LF (both echoed), handed out across as many reads as the program needs to take it.
    // Otherwise: the keys available now, up to and including a CR, which is followed by LF when
    // there is room, nothing echoed. Returns how many bytes it stored; 0 when no key is there.
    size_t read_line(std::span<uint8_t> into);
    // Raw (binary) mode: the keys as they come, waited for when CON can wait, until `into` is
    // full; nothing edited, translated or echoed.
    size_t read_raw(std::span<uint8_t> into);
    // DOS's buffered input: the typed characters are echoed, Backspace takes the last one back,
    // a character beyond `capacity` only rings the bell, extended keys are ignored, and CR
    // (not echoed, not stored) ends the line. Without a wait it ends when the keys run out, not
    // entered.
    struct EditedLine {
        std::string text;
        bool entered;  // ended by CR
    };
    EditedLine edit_line(size_t capacity);

private:
    OutputSink m_output;
    ConsoleKeyboard m_keyboard;
    ConsoleKeyWait m_wait;
    ConsoleKeyPeek m_peek;
    std::optional<uint8_t> m_pending;
    std::string m_line;  // what is left of the last line read through a handle
};

}  // namespace basrun::platform
