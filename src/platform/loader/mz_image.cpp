/*
 * Converts between MZ file bytes and an image held in memory. The writer validates the image,
 * sizes the header and pages, fills in the fields and computes the checksum last. The reader works
 * the other way: it proves each size taken from the header against the real file before using it,
 * copies out the image and relocations, and finally applies the same image rules as the writer.
 * Failures come back as messages.
 */
#include "platform/loader/mz_image.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

namespace basrun::platform {

namespace {

namespace field {
constexpr size_t SIGNATURE = 0x00;
constexpr size_t LAST_PAGE_BYTES = 0x02;
constexpr size_t PAGES = 0x04;
constexpr size_t RELOCATION_COUNT = 0x06;
constexpr size_t HEADER_PARAGRAPHS = 0x08;
constexpr size_t MIN_EXTRA = 0x0A;
constexpr size_t MAX_EXTRA = 0x0C;
constexpr size_t INITIAL_SS = 0x0E;
constexpr size_t INITIAL_SP = 0x10;
constexpr size_t CHECKSUM = 0x12;
constexpr size_t INITIAL_IP = 0x14;
constexpr size_t INITIAL_CS = 0x16;
constexpr size_t RELOCATION_TABLE = 0x18;
constexpr size_t OVERLAY = 0x1A;
}  // namespace field

constexpr uint16_t SIGNATURE_MZ = 0x5A4D;  // "MZ" read as a little-endian word
constexpr uint32_t MAX_PAGES = 0xFFFF;
constexpr size_t RELOCATION_ENTRY_SIZE = 4;

// Callers check the bounds first; the assertion keeps it that way.
uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
    assert(offset + 2 <= bytes.size());
    return uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

void put_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}

// 0010h:0005h gives 105h. The 32-bit result keeps large addresses from wrapping, so the bounds
// checks compare true positions.
uint32_t linear_in_image(FarAddress address) { return uint32_t(address.segment) * 16 + address.offset; }

// The rules shared by writer and reader.
Result<void, std::string> check_image(const MzImage& image) {
    const uint64_t load_bytes = image.load_image.size();
    // This also rejects an empty load image, since no entry point can lie inside it.
    if (linear_in_image(image.entry) >= load_bytes)
        return Failure{fmt::format("entry point {:04X}:{:04X} outside the load image of {} bytes", image.entry.segment,
                                   image.entry.offset, load_bytes)};
    const uint64_t memory_bytes = load_bytes + uint64_t(image.min_extra_paragraphs) * 16;
    // Only the segment is tested, not SP, and a stack starting exactly at the end passes. With 100
    // image bytes and 2 extra paragraphs the limit is 132: segment 8 (128) passes, 9 (144) fails.
    if (uint64_t(image.stack.segment) * 16 > memory_bytes)
        return Failure{
            fmt::format("stack segment {:04X} outside the program's {} bytes", image.stack.segment, memory_bytes)};
    for (size_t i = 0; i < image.relocations.size(); ++i) {
        const FarAddress fixup = image.relocations[i];
        // Both bytes of the word must be inside: in an image of 100 bytes the last valid fix-up is
        // at 98.
        if (linear_in_image(fixup) + 2 > load_bytes)
            return Failure{
                fmt::format("relocation {} at {:04X}:{:04X} outside the load image", i, fixup.segment, fixup.offset)};
    }
    return {};
}

uint16_t file_checksum(std::span<const uint8_t> bytes) {
    uint16_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // An odd last byte is summed as a word whose high byte is zero.
        const uint16_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        sum = uint16_t(sum + (bytes[i] | (high << 8)));
    }
    return uint16_t(~sum);
}

}  // namespace

Result<std::vector<uint8_t>, std::string> write_mz_image(const MzImage& image) {
    if (auto checked = check_image(image); !checked) return Failure{checked.error()};
    // The count has to fit its 16-bit header field.
    if (image.relocations.size() > 0xFFFF) return Failure{std::string("too many relocations")};
    const size_t table_bytes = image.relocations.size() * RELOCATION_ENTRY_SIZE;
    // Rounded up to whole paragraphs, since the header size is stored in them. Two relocations
    // need 28 + 8 = 36 bytes, so the header takes 3 paragraphs, 48 bytes, and the load image
    // starts there.
    const size_t header_paragraphs = (MZ_HEADER_SIZE + table_bytes + 15) / 16;
    const size_t header_bytes = header_paragraphs * 16;
    const size_t file_bytes = header_bytes + image.load_image.size();
    const size_t pages = (file_bytes + MZ_PAGE_SIZE - 1) / MZ_PAGE_SIZE;
    if (pages > MAX_PAGES || header_paragraphs > 0xFFFF)
        return Failure{fmt::format("image of {} bytes too large for an MZ file", file_bytes)};

    std::vector<uint8_t> file(file_bytes, 0);
    put_word(file, field::SIGNATURE, SIGNATURE_MZ);
    // A file of 1000 bytes is stored as 2 pages with 488 bytes in the last; one of 1024 bytes as 2
    // pages with 0, meaning full.
    put_word(file, field::LAST_PAGE_BYTES, uint16_t(file_bytes % MZ_PAGE_SIZE));
    put_word(file, field::PAGES, uint16_t(pages));
    put_word(file, field::RELOCATION_COUNT, uint16_t(image.relocations.size()));
    put_word(file, field::HEADER_PARAGRAPHS, uint16_t(header_paragraphs));
    put_word(file, field::MIN_EXTRA, image.min_extra_paragraphs);
    put_word(file, field::MAX_EXTRA, image.max_extra_paragraphs);
    put_word(file, field::INITIAL_SS, image.stack.segment);
    put_word(file, field::INITIAL_SP, image.stack.offset);
    put_word(file, field::INITIAL_IP, image.entry.offset);
    put_word(file, field::INITIAL_CS, image.entry.segment);
    put_word(file, field::RELOCATION_TABLE, MZ_HEADER_SIZE);
    put_word(file, field::OVERLAY, image.overlay_number);
    size_t at = MZ_HEADER_SIZE;
    for (const FarAddress fixup : image.relocations) {
        put_word(file, at, fixup.offset);
        put_word(file, at + 2, fixup.segment);
        at += RELOCATION_ENTRY_SIZE;
    }
    std::copy(image.load_image.begin(), image.load_image.end(), file.begin() + header_bytes);
    // Must come last, when the other bytes are final and this field is still zero. The words of
    // the finished file then add up to FFFFh.
    put_word(file, field::CHECKSUM, file_checksum(file));
    return file;
}

Result<MzImage, std::string> read_mz_image(std::span<const uint8_t> file) {
    if (file.size() < MZ_HEADER_SIZE)
        return Failure{fmt::format("truncated header: {} bytes, an MZ header has {}", file.size(), MZ_HEADER_SIZE)};
    if (word_at(file, field::SIGNATURE) != SIGNATURE_MZ)
        return Failure{fmt::format("not an MZ executable (signature {:02X} {:02X})", file[0], file[1])};
    const uint32_t last_page_bytes = word_at(file, field::LAST_PAGE_BYTES);
    const uint32_t pages = word_at(file, field::PAGES);
    // Together with the page check below, this keeps the size calculation from going below zero.
    if (last_page_bytes >= MZ_PAGE_SIZE)
        return Failure{fmt::format("{} bytes in the last page, a page has {}", last_page_bytes, MZ_PAGE_SIZE)};
    if (pages == 0) return Failure{std::string("the header gives no pages")};
    // 2 pages with 488 bytes in the last give 1024 - (512 - 488) = 1000 bytes.
    const uint32_t image_bytes = pages * MZ_PAGE_SIZE - (last_page_bytes == 0 ? 0 : MZ_PAGE_SIZE - last_page_bytes);
    if (image_bytes > file.size())
        return Failure{
            fmt::format("truncated file: the header gives {} bytes, the file has {}", image_bytes, file.size())};
    const uint32_t header_bytes = uint32_t(word_at(file, field::HEADER_PARAGRAPHS)) * 16;
    if (header_bytes < MZ_HEADER_SIZE)
        return Failure{
            fmt::format("header of {} bytes is shorter than the {} it must hold", header_bytes, MZ_HEADER_SIZE)};
    // Equal sizes pass here and leave an empty load image, which the entry point rule rejects at
    // the end.
    if (header_bytes > image_bytes)
        return Failure{fmt::format("header of {} bytes larger than the image of {} bytes", header_bytes, image_bytes)};
    const uint32_t relocation_count = word_at(file, field::RELOCATION_COUNT);
    const uint32_t table = word_at(file, field::RELOCATION_TABLE);
    // The table offset is checked even when the count is zero. Passing this keeps the table reads
    // below inside the file, because the header lies within the image and the image within the
    // file.
    if (table < MZ_HEADER_SIZE || table + relocation_count * RELOCATION_ENTRY_SIZE > header_bytes)
        return Failure{
            fmt::format("relocation table of {} entries at {:04X} outside the header", relocation_count, table)};

    MzImage image;
    // Stops at the size the header gives, so overlay data behind it is left out.
    image.load_image.assign(file.begin() + header_bytes, file.begin() + image_bytes);
    image.relocations.reserve(relocation_count);
    for (uint32_t i = 0; i < relocation_count; ++i) {
        const size_t at = table + i * RELOCATION_ENTRY_SIZE;
        // The file stores the offset first, FarAddress takes the segment first.
        image.relocations.push_back({word_at(file, at + 2), word_at(file, at)});
    }
    image.entry = {word_at(file, field::INITIAL_CS), word_at(file, field::INITIAL_IP)};
    image.stack = {word_at(file, field::INITIAL_SS), word_at(file, field::INITIAL_SP)};
    image.min_extra_paragraphs = word_at(file, field::MIN_EXTRA);
    image.max_extra_paragraphs = word_at(file, field::MAX_EXTRA);
    image.overlay_number = word_at(file, field::OVERLAY);
    // Kept as found; a mismatch with the file's contents is not an error.
    image.checksum = word_at(file, field::CHECKSUM);
    if (auto checked = check_image(image); !checked) return Failure{checked.error()};
    return image;
}

}  // namespace basrun::platform
