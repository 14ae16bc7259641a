#pragma once
// File names in file control block (FCB) form, as DOS parses them into the default FCBs of a
// program segment prefix and for the parse-file-name call.
//
//   unopened FCB   offset  size  field
//                  00h     1     drive: 0 = default, 1 = A:, 2 = B:, ...
//                  01h     8     file name, upper case, blank-padded
//                  09h     3     extension, upper case, blank-padded
//                  0Ch     4     current block and record size: 0 until opened
//
// Parsing skips leading blanks, tabs and the separators : . ; , = +, takes an optional drive
// letter with its colon, then up to 8 name and 3 extension characters; '*' fills the rest of
// its field with '?'. A name stops at a blank, a control character or one of . " / \ [ ] : | < >
// + = ; , and characters beyond a field's width are skipped up to that point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace basrun::platform {

constexpr uint16_t FCB_NAME_LENGTH = 8;
constexpr uint16_t FCB_EXTENSION_LENGTH = 3;
constexpr uint16_t UNOPENED_FCB_SIZE = 16;

struct FcbName {
    uint8_t drive = 0;
    std::array<char, FCB_NAME_LENGTH> name{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, FCB_EXTENSION_LENGTH> extension{' ', ' ', ' '};
    bool has_wildcards = false;
    size_t consumed = 0;  // characters of the text used, separators included
};

FcbName parse_fcb_name(std::string_view text);

// Writes the 16 bytes of an unopened FCB at segment:offset.
void write_unopened_fcb(Memory& memory, uint16_t segment, uint16_t offset, const FcbName& name);

}  // namespace basrun::platform
