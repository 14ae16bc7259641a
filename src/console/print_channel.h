#pragma once
// Where the PRINT family writes: a table of eight operations. The console has one table and
// files and devices another; a statement makes one of them the active channel, and the item
// routines never know which it is.

#include <cstdint>
#include <span>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

constexpr uint8_t UNLIMITED_WIDTH = 255;

struct PrintChannel {
    // The current output column, 0-based.
    uint8_t (*channel_column)(core::Runtime&);
    // The line width; UNLIMITED_WIDTH means no limit.
    uint8_t (*channel_width)(core::Runtime&);
    void (*channel_newline)(core::Runtime&);
    void (*channel_put_char)(core::Runtime&, uint8_t character);
    // A whole string, given the data-segment offset of its descriptor.
    void (*channel_put_string)(core::Runtime&, uint16_t descriptor);
    // The first `count` characters of a string, given its descriptor.
    void (*channel_put_chars)(core::Runtime&, uint16_t descriptor, uint16_t count);
    // Characters one by one (padding blanks).
    void (*channel_put_raw)(core::Runtime&, std::span<const uint8_t> characters);
    // Starts a new line when an item of `length` would not fit; whether it started one.
    bool (*channel_fit)(core::Runtime&, uint16_t length);
};

}  // namespace basrun::console
