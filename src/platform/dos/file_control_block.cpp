/*
 * Parses a file name into fixed-width, blank-padded fields and writes such a result into memory as
 * an unopened FCB. One position moves through separators, drive, name and extension, and ends up
 * as the consumed count. Parsing reports no errors: fields that get no characters keep their
 * defaults.
 */
#include "platform/dos/file_control_block.h"

namespace basrun::platform {

namespace {

constexpr std::string_view LEADING_SEPARATORS = " \t:.;,=+";
constexpr std::string_view NAME_TERMINATORS = ".\"/\\[]:|<>+=;, \t";

// The cast keeps characters from 0x80 up out of the control range where char is signed.
bool is_terminator(char c) { return uint8_t(c) < 0x20 || NAME_TERMINATORS.find(c) != std::string_view::npos; }

char to_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Fills one field from text[position...], returns the position after the characters used.
template <size_t N>
size_t parse_field(std::string_view text, size_t position, std::array<char, N>& field, bool& has_wildcards) {
    size_t stored = 0;
    while (position < text.size() && !is_terminator(text[position])) {
        const char c = text[position++];
        if (c == '*') {
            has_wildcards = true;
            for (; stored < N; ++stored) field[stored] = '?';
            continue;
        }
        if (stored == N) continue;
        if (c == '?') has_wildcards = true;
        field[stored++] = to_upper(c);
    }
    return position;
}

}  // namespace

FcbName parse_fcb_name(std::string_view text) {
    FcbName result;
    size_t position = 0;
    while (position < text.size() && LEADING_SEPARATORS.find(text[position]) != std::string_view::npos) ++position;
    // Without a letter before the colon nothing is consumed here: "1:X" gives the name "1" and
    // stops at the colon.
    if (position + 1 < text.size() && text[position + 1] == ':') {
        const char letter = to_upper(text[position]);
        if (letter >= 'A' && letter <= 'Z') {
            result.drive = uint8_t(letter - 'A' + 1);
            position += 2;
        }
    }
    position = parse_field(text, position, result.name, result.has_wildcards);
    if (position < text.size() && text[position] == '.') {
        position = parse_field(text, position + 1, result.extension, result.has_wildcards);
    }
    result.consumed = position;
    return result;
}

void write_unopened_fcb(Memory& memory, uint16_t segment, uint16_t offset, const FcbName& name) {
    // Zeroing comes first, as it covers the drive and name bytes too.
    memory.fill(segment, offset, UNOPENED_FCB_SIZE, 0);
    memory.write8(segment, offset, name.drive);
    uint16_t at = uint16_t(offset + 1);
    for (char c : name.name) memory.write8(segment, at++, uint8_t(c));
    for (char c : name.extension) memory.write8(segment, at++, uint8_t(c));
}

}  // namespace basrun::platform
