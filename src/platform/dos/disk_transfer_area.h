#pragma once
// The disk transfer area that find first (4Eh) and find next (4Fh) fill, as DOS lays it out:
//
//   DTA     size  field
//   00h     1     drive + 1                 } kept by the kernel between find first and
//   01h     11    the name pattern, blank-  } find next; a program copies the 43 bytes
//                 padded ("????????BAS")    } to resume a search later
//   0Ch     1     the attributes searched
//   0Dh     2     matches given so far
//   0Fh     2     the directory searched (an index of the kernel's)
//   15h     1     attribute of the match: 10h directory, 20h archive, 01h read-only
//   16h     2     time: hours << 11 | minutes << 5 | seconds / 2
//   18h     2     date: (year - 1980) << 9 | month << 5 | day
//   1Ah     4     size in bytes
//   1Eh     13    name.ext, ASCIIZ

#include <cstddef>
#include <cstdint>

namespace basrun::platform::dta {

constexpr uint16_t DRIVE = 0x00;
constexpr uint16_t PATTERN = 0x01;
constexpr uint16_t SEARCH_ATTRIBUTES = 0x0C;
constexpr uint16_t MATCHES_GIVEN = 0x0D;
constexpr uint16_t FOLDER = 0x0F;
constexpr uint16_t ATTRIBUTE = 0x15;
constexpr uint16_t TIME = 0x16;
constexpr uint16_t DATE = 0x18;
constexpr uint16_t SIZE = 0x1A;
constexpr uint16_t NAME = 0x1E;
constexpr size_t NAME_SIZE = 13;

}  // namespace basrun::platform::dta
