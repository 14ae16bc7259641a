#pragma once
// Code page 437, the character set of the PC's text screens, turned into Unicode. Every byte is
// a glyph on the screen, so the control range becomes the pictures the character generator
// draws for it (smiley, card suits, arrows) rather than control characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace basrun::host {

// The Unicode character the screen shows for the byte; 256 different characters. NUL, which the
// screen shows blank like a space, is a figure space so that no two bytes share a character.
char32_t cp437_code_point(uint8_t byte);

// Appends the byte's character as UTF-8.
void append_cp437_as_utf8(std::string& out, uint8_t byte);
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace basrun::host
