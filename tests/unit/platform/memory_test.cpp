#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace basrun::platform;

namespace {

struct LinearCase {
    uint16_t segment;
    uint16_t offset;
    uint32_t linear;
};

TEST(MemoryAddressing, LinearAddressWrapsAtOneMegabyte) {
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
    m.write8(0x1000, 0x0010, 0xAB);
    EXPECT_EQ(m.read8(0x1001, 0x0000), 0xAB);
}

TEST(MemoryValues, LittleEndianWords) {
    Memory m;
    m.write32(0x2000, 0x0100, 0x11223344);
    EXPECT_EQ(m.read8(0x2000, 0x0100), 0x44);
    EXPECT_EQ(m.read8(0x2000, 0x0103), 0x11);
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
    EXPECT_EQ(m.read8(0x4000, 0x0000), 0x00) << "must not spill into the next segment";

    m.write32(0x3000, 0xFFFE, 0xA1B2C3D4);
    EXPECT_EQ(m.read16(0x3000, 0xFFFE), 0xC3D4);
    EXPECT_EQ(m.read16(0x3000, 0x0000), 0xA1B2);
    EXPECT_EQ(m.read32(0x3000, 0xFFFE), 0xA1B2C3D4u);

    m.write64(0x3000, 0xFFFB, 0x8877665544332211ull);
    EXPECT_EQ(m.read64(0x3000, 0xFFFB), 0x8877665544332211ull);
    EXPECT_EQ(m.read8(0x3000, 0x0002), 0x88);
}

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

    m.write_extended(0x100, 0x20, 1.0L);
    EXPECT_EQ(m.read64(0x100, 0x20), 0x8000000000000000ull) << "explicit integer bit";
    EXPECT_EQ(m.read16(0x100, 0x28), 0x3FFF);
    EXPECT_EQ(m.read8(0x100, 0x2A), 0x00) << "only ten bytes are written";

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
    EXPECT_EQ(m.read8(0x1600, 0x0000), 0x00);
}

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
    m.map(0xB8000, 0xC0000, region);
    m.write16(0xB800, 0x0010, 0x0741);
    EXPECT_EQ(region.last_write, 0xB8011u);
    EXPECT_EQ(region.last_value, 0x07);
    EXPECT_EQ(m.read16(0xB800, 0x0002), 0x0302);
    EXPECT_EQ(region.reads, 2);

    // A word straddling the start of the region: one byte from RAM, one from the device.
    m.write8(0xB000, 0x7FFF, 0x99);
    EXPECT_EQ(m.read16(0xB000, 0x7FFF), 0x0099);

    m.unmap(region);
    m.write8(0xB800, 0x0000, 0x42);
    EXPECT_EQ(m.read8(0xB800, 0x0000), 0x42);
    EXPECT_EQ(region.reads, 3);
}

}  // namespace
