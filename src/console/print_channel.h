#pragma once
// Where the PRINT family writes: eight operations. The console has one channel and files and
// devices another; a statement makes one of them the active channel, and the item routines
// never know which it is.

#include <cstdint>
#include <span>

namespace basrun::console {

constexpr uint8_t UNLIMITED_WIDTH = 255;

class PrintChannel {
public:
    // The current output column, 0-based.
    virtual uint8_t channel_column() = 0;
    // The line width; UNLIMITED_WIDTH means no limit.
    virtual uint8_t channel_width() = 0;
    virtual void channel_newline() = 0;
    virtual void channel_put_char(uint8_t character) = 0;
    // A whole string, given the data-segment offset of its descriptor.
    virtual void channel_put_string(uint16_t descriptor) = 0;
    // The first `count` characters of a string, given its descriptor.
    virtual void channel_put_chars(uint16_t descriptor, uint16_t count) = 0;
    // Characters one by one (padding blanks).
    virtual void channel_put_raw(std::span<const uint8_t> characters) = 0;
    // Starts a new line when an item of `length` would not fit; whether it started one.
    virtual bool channel_fit(uint16_t length) = 0;
    // The statement is over: what a device still holds goes out.
    virtual void channel_statement_end() {}

protected:
    ~PrintChannel() = default;
};

}  // namespace basrun::console
