#pragma once
// The MZ executable format: a header, a relocation table, the load image.
//
//   offset  field (words, little-endian)
//   00h     signature "MZ"
//   02h     bytes in the last 512-byte page (0: the page is full)
//   04h     number of 512-byte pages in the file, header included, last page partial
//   06h     relocation count
//   08h     header size in paragraphs (the load image starts at header size * 16)
//   0Ah     minimum extra paragraphs needed beyond the load image
//   0Ch     maximum extra paragraphs wanted (FFFFh: all there is)
//   0Eh     initial SS, relative to the load segment
//   10h     initial SP
//   12h     checksum: one's complement of the sum of the file's words (DOS ignores it)
//   14h     initial IP
//   16h     initial CS, relative to the load segment
//   18h     offset of the relocation table in the file
//   1Ah     overlay number
//
// A relocation entry is offset, segment (relative to the load image) of a word to which the
// loader adds the load segment. Bytes in the file after the image the header describes are
// overlay data, not loaded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/result.h"

namespace basrun::platform {

constexpr uint16_t MZ_HEADER_SIZE = 0x1C;
constexpr uint16_t MZ_PAGE_SIZE = 512;
constexpr uint16_t MZ_MAX_EXTRA_ALL = 0xFFFF;

struct MzImage {
    std::vector<uint8_t> load_image;
    std::vector<FarAddress> relocations;  // segments relative to the load image
    FarAddress entry;                     // CS relative to the load image : IP
    FarAddress stack;                     // SS relative to the load image : SP
    uint16_t min_extra_paragraphs = 0;
    uint16_t max_extra_paragraphs = MZ_MAX_EXTRA_ALL;
    uint16_t overlay_number = 0;
    uint16_t checksum = 0;  // as found in the file; the writer computes its own

    uint32_t load_paragraphs() const { return uint32_t((load_image.size() + 15) / 16); }
};

// Both directions check the same rules: entry point and every fix-up inside the load image,
// the stack segment inside the image plus its minimum extra memory, a file of at most FFFFh
// pages.
Result<std::vector<uint8_t>, std::string> write_mz_image(const MzImage& image);
// Never reads past `file`; any byte sequence gives an image or a message.
Result<MzImage, std::string> read_mz_image(std::span<const uint8_t> file);

}  // namespace basrun::platform
