/*
 * Checks the emulated 8086 memory, where a segment and an offset form a 20-bit linear address. Two
 * different wraps run through the tests: offsets wrap from FFFFh to 0 within their segment, and
 * linear addresses wrap at one megabyte. Typed values, block operations and searches must follow
 * both. Address ranges can also be mapped to a device, which then gets the reads and writes in
 * place of RAM. Segment windows give direct access to RAM and therefore have to end where a mapped
 * range or the top of memory begins.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

using namespace basrun::platform;

namespace {

struct LinearCase {
    uint16_t segment;
    uint16_t offset;
    uint32_t linear;
};

TEST(MemoryAddressing, LinearAddressWrapsAtOneMegabyte) {
    // The linear address is segment * 16 + offset, cut to 20 bits: FFFFh:0010h gives 100000h and
    // so 0, and FFFFh:FFFFh gives 10FFEFh and so 0FFEFh.
    const LinearCase cases[] = {
        {0x0000, 0x0000, 0x00000}, {0x0040, 0x006C, 0x0046C}, {0x1234, 0x5678, 0x179B8}, {0xF000, 0xFFFE, 0xFFFFE},
        {0xFFFF, 0x000F, 0xFFFFF}, {0xFFFF, 0x0010, 0x00000}, {0xFFFF, 0xFFFF, 0x0FFEF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linear_address(c.segment, c.offset), c.linear) << std::hex << c.segment << ":" << c.offset;
    }
}

TEST(MemoryAddressing, SegmentAliasesShareBytes) {
    Memory m;
    // 1000h:0010h and 1001h:0000h are both linear 10010h.
    m.write8(0x1000, 0x0010, 0xAB);
    EXPECT_EQ(m.read8(0x1001, 0x0000), 0xAB);
}

TEST(MemoryValues, LittleEndianWords) {
    Memory m;
    m.write32(0x2000, 0x0100, 0x11223344);
    EXPECT_EQ(m.read8(0x2000, 0x0100), 0x44);
    EXPECT_EQ(m.read8(0x2000, 0x0103), 0x11);
    // The bytes in memory are 44h 33h 22h 11h, so the unaligned word at the second byte is 2233h.
    EXPECT_EQ(m.read16(0x2000, 0x0101), 0x2233);
    m.write64(0x2000, 0x0200, 0x0102030405060708ull);
    EXPECT_EQ(m.read32(0x2000, 0x0204), 0x01020304u);
}

// A value straddling offset FFFFh continues at offset 0 of the same segment, not in the
// next 64 KB: the segment:offset pair is what the program sees.
TEST(MemoryValues, OffsetWrapsWithinTheSegment) {
    Memory m;
    m.write16(0x3000, 0xFFFF, 0xBEEF);
    EXPECT_EQ(m.read8(0x3000, 0xFFFF), 0xEF);
    EXPECT_EQ(m.read8(0x3000, 0x0000), 0xBE);
    // 4000h:0000h is the linear address right after 3000h:FFFFh, where a copy by linear address
    // would have put the high byte.
    EXPECT_EQ(m.read8(0x4000, 0x0000), 0x00) << "must not spill into the next segment";

    m.write32(0x3000, 0xFFFE, 0xA1B2C3D4);
    EXPECT_EQ(m.read16(0x3000, 0xFFFE), 0xC3D4);
    EXPECT_EQ(m.read16(0x3000, 0x0000), 0xA1B2);
    EXPECT_EQ(m.read32(0x3000, 0xFFFE), 0xA1B2C3D4u);

    // Five bytes, 11h to 55h, fit at FFFBh to FFFFh; 66h, 77h and 88h continue at offsets 0 to 2.
    m.write64(0x3000, 0xFFFB, 0x8877665544332211ull);
    EXPECT_EQ(m.read64(0x3000, 0xFFFB), 0x8877665544332211ull);
    EXPECT_EQ(m.read8(0x3000, 0x0002), 0x88);
}

// The offset does not wrap here, as it goes from 000Fh to 0010h; it is the linear address that
// passes the end of memory.
TEST(MemoryValues, TopOfMemoryWrapsToZero) {
    Memory m;
    m.write16(0xFFFF, 0x000F, 0x1234);  // linear FFFFFh and 00000h
    EXPECT_EQ(m.read8(0x0000, 0x0000), 0x12);
    EXPECT_EQ(m.read8(0xF000, 0xFFFF), 0x34);
}

TEST(MemoryValues, FloatingPointFormats) {
    Memory m;
    m.write_single(0x100, 0, 1.5f);
    EXPECT_EQ(m.read32(0x100, 0), 0x3FC00000u);
    m.write_double(0x100, 8, -2.0);
    EXPECT_EQ(m.read64(0x100, 8), 0xC000000000000000ull);

    // The 80-bit format keeps the leading 1 of the mantissa as a real bit, which gives
    // 8000000000000000h, followed by the sign and exponent word 3FFFh.
    m.write_extended(0x100, 0x20, 1.0L);
    EXPECT_EQ(m.read64(0x100, 0x20), 0x8000000000000000ull) << "explicit integer bit";
    EXPECT_EQ(m.read16(0x100, 0x28), 0x3FFF);
    EXPECT_EQ(m.read8(0x100, 0x2A), 0x00) << "only ten bytes are written";

    // Six of the ten bytes lie before the offset wrap and four after it.
    m.write_extended(0x100, 0xFFFA, -3.25L);
    EXPECT_EQ(m.read_extended(0x100, 0xFFFA), -3.25L);
}

TEST(MemoryBlocks, CopyAndFillFollowTheWrap) {
    Memory m;
    const uint8_t data[] = {1, 2, 3, 4};
    m.write_bytes(0x500, 0xFFFE, data);
    EXPECT_EQ(m.read_vector(0x500, 0xFFFE, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(m.read8(0x500, 0x0001), 4);
    m.fill(0x600, 0, 0x10001, 0x5A);  // one more than the segment: wraps onto offset 0
    EXPECT_EQ(m.read8(0x600, 0xFFFF), 0x5A);
    // 1600h:0000h is linear 16000h, the byte just past segment 0600h. It stays zero because the
    // last byte of the fill went back to offset 0.
    EXPECT_EQ(m.read8(0x1600, 0x0000), 0x00);
}

// Takes the characters without a terminating zero, so the lengths in the tests are those of the
// visible text.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The result must be as if the source had been copied aside first. A plain ascending copy would
// turn "up by two" into "abababah", and a descending one would spoil "down by two".
TEST(MemoryBlocks, MoveKeepsOverlappingRangesIntact) {
    struct Case {
        const char* name;
        FarAddress to;
        FarAddress from;
        uint32_t count;
        const char* expected;  // the eight bytes at 0x800:0x0000 afterwards
    };
    // 7FFh:0012h is the same byte as 800h:0002h, so the third case overlaps although the segments
    // differ; comparing offsets alone would not show it.
    const Case cases[] = {
        {"up by two", {0x800, 2}, {0x800, 0}, 5, "ababcdeh"},
        {"down by two", {0x800, 0}, {0x800, 2}, 5, "cdefgfgh"},
        {"up by two through another segment", {0x7FF, 0x12}, {0x800, 0}, 5, "ababcdeh"},
        {"nothing", {0x800, 1}, {0x800, 0}, 0, "abcdefgh"},
    };
    for (const auto& c : cases) {
        Memory m;
        m.write_bytes(0x800, 0, bytes_of("abcdefgh"));
        m.move_bytes(c.to, c.from, c.count);
        EXPECT_EQ(m.read_vector(0x800, 0, 8), bytes_of(c.expected)) << c.name;
    }

    // Across the offset wrap the bytes follow the segment, not the linear space.
    Memory m;
    // The text lies at offsets FFFEh, FFFFh, 0 and 1, and moves up by one to FFFFh, 0, 1 and 2.
    m.write_bytes(0x900, 0xFFFE, bytes_of("wxyz"));
    m.move_bytes({0x900, 0xFFFF}, {0x900, 0xFFFE}, 4);
    EXPECT_EQ(m.read_vector(0x900, 0xFFFF, 4), bytes_of("wxyz"));
    EXPECT_EQ(m.read8(0x1900, 0x0000), 0) << "must not spill into the next segment";
}

TEST(MemoryBlocks, CompareOrdersByTheFirstDifferentByteUnsigned) {
    Memory m;
    m.write_bytes(0x700, 0x20, bytes_of("apply\x01"));
    m.write_bytes(0x700, 0x40, bytes_of("apple\x01"));
    m.write_bytes(0x700, 0xFFFD, bytes_of("apple\x80"));  // "le\x80" at offsets 0 to 2
    struct Case {
        uint16_t a, b;
        uint32_t count;
        int sign;
    };
    // Four bytes compare equal because both texts begin with "appl". With six, "y" against "e"
    // decides, and the later 01h against 80h no longer counts.
    const Case cases[] = {
        {0x20, 0x40, 0, 0},    {0x20, 0x20, 6, 0},    {0x20, 0xFFFD, 4, 0},
        {0x20, 0xFFFD, 6, 1},  {0xFFFD, 0x20, 6, -1}, {0xFFFD, 0x40, 6, 1},  // 80h is above 01h
        {0x40, 0xFFFD, 6, -1},
    };
    for (const auto& c : cases) {
        const int result = m.compare_bytes({0x700, c.a}, {0x700, c.b}, c.count);
        // Reduces the result to -1, 0 or 1, since the test relies on its sign and not on its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << std::hex << c.a << " " << c.b << " " << c.count;
    }
}

TEST(MemoryBlocks, FindGivesThePositionOfTheFirstOccurrence) {
    Memory m;
    m.write_bytes(0x300, 0x100, bytes_of("abracadabra"));
    struct Case {
        const char* needle;
        uint32_t count;
        std::optional<uint32_t> expected;
    };
    // The answer counts from the start of the range. An empty needle is found at 0, and a match
    // must end within count: "bra" at position 1 needs four bytes, so a count of 3 gives none.
    const Case cases[] = {
        {"a", 11, 0},  {"bra", 11, 1},          {"cad", 11, 4},           {"abra", 11, 0},
        {"", 11, 0},   {"z", 11, std::nullopt}, {"bra", 3, std::nullopt}, {"abracadabrax", 11, std::nullopt},
        {"ra", 11, 2}, {"a", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.find_bytes({0x300, 0x100}, c.count, bytes_of(c.needle)), c.expected) << c.needle << " " << c.count;
    }
    // The range begins at the sixth character and reads "adabra", so the match is at 2 and not at
    // its offset in the segment.
    EXPECT_EQ(m.find_bytes({0x300, 0x105}, 6, bytes_of("abra")), 2u);

    // A needle that straddles the offset wrap is found in the segment's order.
    m.write_bytes(0x300, 0xFFFC, bytes_of("needle"));
    // FFF0h + 0Ch is FFFCh, where "need" begins; "le" follows at offsets 0 and 1.
    EXPECT_EQ(m.find_bytes({0x300, 0xFFF0}, 0x16, bytes_of("needle")), 0x0Cu);
}

// A device without storage: a read gives the low byte of the linear address, so the expected
// values follow from the address alone, and a write is just recorded.
class RecordingRegion : public MappedRegion {
public:
    uint8_t read(uint32_t linear) override {
        ++reads;
        return uint8_t(linear);
    }
    void write(uint32_t linear, uint8_t value) override {
        last_write = linear;
        last_value = value;
    }
    int reads = 0;
    uint32_t last_write = 0;
    uint8_t last_value = 0;
};

TEST(MemoryMapping, MappedRangeGoesToTheDevice) {
    Memory m;
    RecordingRegion region;
    // The end address is exclusive, so the device covers B8000h to BFFFFh.
    m.map(0xB8000, 0xC0000, region);
    m.write16(0xB800, 0x0010, 0x0741);
    // The device sees a word as two byte writes with the low byte first, so the last one is 07h at
    // B8011h.
    EXPECT_EQ(region.last_write, 0xB8011u);
    EXPECT_EQ(region.last_value, 0x07);
    EXPECT_EQ(m.read16(0xB800, 0x0002), 0x0302);
    EXPECT_EQ(region.reads, 2);

    // A word straddling the start of the region: one byte from RAM, one from the device.
    m.write8(0xB000, 0x7FFF, 0x99);
    // The low byte 99h comes from RAM at B7FFFh; the high byte is the device's 00h for B8000h.
    EXPECT_EQ(m.read16(0xB000, 0x7FFF), 0x0099);

    m.unmap(region);
    m.write8(0xB800, 0x0000, 0x42);
    EXPECT_EQ(m.read8(0xB800, 0x0000), 0x42);
    // Still the two reads of the first word and one of the straddling word: after unmap() the
    // access goes to RAM.
    EXPECT_EQ(region.reads, 3);
}

// The block operations hand every byte of a mapped region to the device.
TEST(MemoryMapping, BlockOperationsReachTheDevice) {
    Memory m;
    RecordingRegion region;
    m.map(0xB8000, 0xC0000, region);
    // B7F0h:00FEh is linear B7FFEh, two bytes below the start of the device.
    m.write_bytes(0xB7F0, 0x00FE, bytes_of("RAM!"));  // two bytes of RAM, two of the device
    EXPECT_EQ(m.read8(0xB7F0, 0x00FE), 'R');
    EXPECT_EQ(region.last_write, 0xB8001u);
    EXPECT_EQ(region.last_value, '!');

    m.fill(0xB800, 0x0010, 3, 0x20);
    EXPECT_EQ(region.last_write, 0xB8012u);

    EXPECT_EQ(m.read_vector(0xB800, 0x0004, 3), (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(m.compare_bytes({0xB800, 0x0041}, {0x1000, 0}, 0), 0);
    m.write_bytes(0x1000, 0, bytes_of("AB"));
    EXPECT_EQ(m.compare_bytes({0xB800, 0x0041}, {0x1000, 0}, 2), 0) << "the device reads 41h 42h there";
    // The search starts at linear B8100h, where the device reads 00h, so 30h 31h turns up 30h
    // bytes further on.
    EXPECT_EQ(m.find_bytes({0xB800, 0x0100}, 0x100, std::vector<uint8_t>{0x30, 0x31}), 0x30u);

    m.move_bytes({0x1000, 0}, {0xB800, 0x0061}, 2);
    EXPECT_EQ(m.read_vector(0x1000, 0, 2), bytes_of("ab"));
    const int reads_before = region.reads;
    m.read_vector(0x1000, 0, 0x100);
    EXPECT_EQ(region.reads, reads_before) << "RAM alone never asks the device";
}

TEST(MemoryMapping, WindowsStopAtMappedMemoryAndTheTopOfMemory) {
    Memory m;
    RecordingRegion region;
    const uint32_t before = m.layout_version();
    m.map(0xA0000, 0xC0000, region);
    EXPECT_NE(m.layout_version(), before);
    struct Case {
        uint16_t segment;
        uint32_t limit;
    };
    // The limit counts the bytes up to the mapped range or the top of memory. 9800h has 8000h
    // bytes before A0000h, 9000h ends exactly there and keeps its full 64 KB, and FFFFh has the
    // last 16 bytes without wrapping to address 0.
    const Case cases[] = {
        {0x1000, 0x10000}, {0x9000, 0x10000}, {0x9800, 0x8000},  {0xA000, 0},    {0xB800, 0},
        {0xBFFF, 0},       {0xC000, 0x10000}, {0xF000, 0x10000}, {0xFFFF, 0x10},
    };
    for (const auto& c : cases) {
        const SegmentWindow window = m.window(c.segment);
        EXPECT_EQ(window.limit, c.limit) << std::hex << c.segment;
        // An empty window has no last word to test, and limit - 2 would underflow.
        if (window.limit == 0) continue;
        // Writes the last word through the window and reads it back through Memory, which shows
        // that both reach the same bytes.
        window.store<uint16_t>(uint16_t(window.limit - 2), 0x1234);
        EXPECT_EQ(m.read16(c.segment, uint16_t(window.limit - 2)), 0x1234) << std::hex << c.segment;
    }
    // The size counts: two bytes at 7FFEh end exactly at the limit of 8000h, while at 7FFFh the
    // second one is past it.
    EXPECT_TRUE(m.window(0x9800).holds(0x7FFE, 2));
    EXPECT_FALSE(m.window(0x9800).holds(0x7FFF, 2));
    m.unmap(region);
    EXPECT_EQ(m.window(0xA000).limit, 0x10000u);
}

}  // namespace
