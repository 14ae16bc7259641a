/*
 * Drives the VGA's planar memory as a program does, with register writes through the ports and
 * bytes through CPU memory, then looks into the planes and latches directly to see where the data
 * went. The tests cover latch loading, the write and read modes, the addressing schemes and the
 * choice of memory window. Block copies are run on two equally prepared machines, one using
 * copy_bytes and one a byte loop, and the results must agree. The last test makes the same
 * comparison in ordinary memory without a video adapter.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/memory.h"
#include "platform/ports.h"

using namespace basrun::platform;

namespace {

// A VGA in planar graphics addressing (A000h, 64 KB window, sequential planes).
struct PlanarBench {
    // The adapter has to be attached first, because the register writes after it travel over the
    // port bus. They enable all four planes, choose sequential addressing and the A000h window,
    // and open the bit mask fully, so a test sets only what it wants different.
    PlanarBench() {
        vga.attach(memory, ports);
        sequencer(0x02, 0x0F);
        sequencer(0x04, 0x06);
        graphics(0x06, 0x05);
        graphics(0x08, 0xFF);
    }
    // Index and data go to a pair of ports: the first write selects the register that the second
    // one fills.
    void sequencer(uint8_t index, uint8_t value) {
        ports.out8(0x3C4, index);
        ports.out8(0x3C5, value);
    }
    void graphics(uint8_t index, uint8_t value) {
        ports.out8(0x3CE, index);
        ports.out8(0x3CF, value);
    }
    // Fills one offset in the four planes through the plane accessor rather than by CPU writes, so
    // a test can prepare contents that differ per plane.
    void set_planes(uint16_t offset, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
        const uint8_t values[] = {p0, p1, p2, p3};
        for (int plane = 0; plane < 4; ++plane) vga.planes().set_plane_byte(plane, offset, values[plane]);
    }
    uint8_t plane(int index, uint16_t offset) const { return vga.planes().plane_byte(index, offset); }

    // The order matters: vga is constructed from scheduler, and being declared last it is
    // destroyed before the memory and ports it was attached to.
    Scheduler scheduler;
    Memory memory;
    PortBus ports;
    EgaVgaAdapter vga{scheduler, DisplayAdapter::Vga, 256};
};

}  // namespace

TEST(VideoPlanar, ReadsLoadAllFourLatchesAndAnswerFromTheReadMap) {
    PlanarBench bench;
    bench.set_planes(0x10, 0x11, 0x22, 0x33, 0x44);
    // Plane n holds 11h * (n + 1), so a wrong plane shows in the value: read map 2 must answer
    // 33h. The latches checked afterwards come from the last of these reads, and hold all four
    // planes although the CPU saw just one.
    for (uint8_t map = 0; map < 4; ++map) {
        bench.graphics(0x04, map);
        EXPECT_EQ(bench.memory.read8(0xA000, 0x10), 0x11 * (map + 1));
    }
    for (int plane = 0; plane < 4; ++plane) EXPECT_EQ(bench.vga.planes().latch(plane), 0x11 * (plane + 1));
}

TEST(VideoPlanar, WriteModesCombineCpuDataSetResetAndLatchesUnderTheBitMask) {
    struct Case {
        const char* name;
        uint8_t write_mode;
        uint8_t rotate;  // graphics controller 03h
        uint8_t set_reset;
        uint8_t enable;
        uint8_t bit_mask;
        uint8_t map_mask;
        uint8_t cpu;
        uint8_t expected[4];
    };
    // Latches: plane 0 F0h, 1 0Fh, 2 AAh, 3 00h.
    const Case cases[] = {
        {"mode 0 plain", 0, 0x00, 0x0, 0x0, 0xFF, 0x0F, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
        {"mode 0 bit mask keeps latches", 0, 0x00, 0x0, 0x0, 0x0F, 0x0F, 0x5A, {0xFA, 0x0A, 0xAA, 0x0A}},
        {"mode 0 rotate by 4", 0, 0x04, 0x0, 0x0, 0xFF, 0x0F, 0x5A, {0xA5, 0xA5, 0xA5, 0xA5}},
        {"mode 0 set/reset on planes 0,1", 0, 0x00, 0x1, 0x3, 0xFF, 0x0F, 0x5A, {0xFF, 0x00, 0x5A, 0x5A}},
        {"mode 0 AND", 0, 0x08, 0x0, 0x0, 0xFF, 0x0F, 0x3C, {0x30, 0x0C, 0x28, 0x00}},
        {"mode 0 OR", 0, 0x10, 0x0, 0x0, 0xFF, 0x0F, 0x3C, {0xFC, 0x3F, 0xBE, 0x3C}},
        {"mode 0 XOR", 0, 0x18, 0x0, 0x0, 0xFF, 0x0F, 0x3C, {0xCC, 0x33, 0x96, 0x3C}},
        {"mode 0 map mask", 0, 0x00, 0x0, 0x0, 0xFF, 0x05, 0x5A, {0x5A, 0x0F, 0x5A, 0x00}},
        {"mode 1 copies latches", 1, 0x00, 0x0, 0x0, 0x00, 0x0F, 0x00, {0xF0, 0x0F, 0xAA, 0x00}},
        {"mode 2 colour 1001b", 2, 0x00, 0x0, 0x0, 0x81, 0x0F, 0x09, {0xF1, 0x0E, 0x2A, 0x81}},
        {"mode 3 set/reset through rotated data and mask",
         3,
         0x00,
         0x5,
         0x0,
         0xF0,
         0x0F,
         0x3C,
         {0xF0, 0x0F, 0xBA, 0x00}},
    };
    for (const Case& c : cases) {
        // A new bench for each case keeps registers and latches of the previous case out of the
        // result.
        PlanarBench bench;
        bench.set_planes(0x20, 0xF0, 0x0F, 0xAA, 0x00);
        // This must come before the write under test, which takes the kept bits from the latches.
        bench.memory.read8(0xA000, 0x20);  // load the latches
        bench.graphics(0x05, c.write_mode);
        bench.graphics(0x03, c.rotate);
        bench.graphics(0x00, c.set_reset);
        bench.graphics(0x01, c.enable);
        bench.graphics(0x08, c.bit_mask);
        bench.sequencer(0x02, c.map_mask);
        bench.memory.write8(0xA000, 0x20, c.cpu);
        // A plane left out of the map mask keeps its old byte: with mask 05h, planes 1 and 3 still
        // hold 0Fh and 00h.
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(bench.plane(plane, 0x20), c.expected[plane]) << c.name << " plane " << plane;
    }
}

TEST(VideoPlanar, ReadMode1ComparesEveryCaredPlaneWithTheColour) {
    PlanarBench bench;
    bench.set_planes(0x00, 0b1100'0011, 0b1010'0101, 0b0000'0000, 0b1111'1111);
    // Bit 3 of the mode register turns on colour compare; the read then returns a 1 for each
    // matching pixel instead of a plane's byte.
    bench.graphics(0x05, 0x08);
    bench.graphics(0x02, 0x09);  // colour 1001b
    bench.graphics(0x07, 0x0F);
    // Pixels of colour 9: plane 0 set, 1 clear, 2 clear, 3 set.
    EXPECT_EQ(bench.memory.read8(0xA000, 0x00), 0b0100'0010);
    bench.graphics(0x07, 0x01);  // only plane 0 matters
    // With planes 1 to 3 ignored, the answer is plane 0 itself, since bit 0 of the colour is 1.
    EXPECT_EQ(bench.memory.read8(0xA000, 0x00), 0b1100'0011);
}

TEST(VideoPlanar, OddEvenAddressingSplitsCharactersAndAttributes) {
    PlanarBench bench;
    bench.sequencer(0x02, 0x03);
    bench.sequencer(0x04, 0x02);  // odd/even on
    bench.graphics(0x05, 0x10);
    bench.graphics(0x06, 0x0E);  // B800h, chained
    bench.memory.write8(0xB800, 0x0100, 'A');
    bench.memory.write8(0xB800, 0x0101, 0x1E);
    EXPECT_EQ(bench.plane(0, 0x0100), 'A');
    EXPECT_EQ(bench.plane(1, 0x0100), 0x1E);
    // The low address bit picks the plane and is dropped from the offset, so address 0101h landed
    // in plane 1 at 0100h and this byte stays untouched.
    EXPECT_EQ(bench.plane(0, 0x0101), 0x00);
    EXPECT_EQ(bench.memory.read8(0xB800, 0x0100), 'A');
    EXPECT_EQ(bench.memory.read8(0xB800, 0x0101), 0x1E);
    EXPECT_EQ(bench.memory.read8(0xA000, 0x0000), 0xFF);  // outside the B800h window
}

TEST(VideoPlanar, ChainFourPicksThePlaneFromTheLowAddressBits) {
    PlanarBench bench;
    bench.sequencer(0x04, 0x0E);
    for (uint16_t address = 0; address < 8; ++address) bench.memory.write8(0xA000, address, uint8_t(0x10 + address));
    // The two low address bits select the plane and are cleared in the offset: address 5 is plane
    // 1, offset 4. Offset 1 of plane 0 therefore stays zero.
    EXPECT_EQ(bench.plane(0, 0), 0x10);
    EXPECT_EQ(bench.plane(3, 0), 0x13);
    EXPECT_EQ(bench.plane(1, 4), 0x15);
    EXPECT_EQ(bench.plane(0, 1), 0x00);
    for (uint16_t address = 0; address < 8; ++address) EXPECT_EQ(bench.memory.read8(0xA000, address), 0x10 + address);
}

TEST(VideoPlanar, TheMemoryMapChoosesTheWindow) {
    struct Case {
        uint8_t map;
        uint16_t answering_segment;
        uint16_t silent_segment;
    };
    // Map 0 spans A000h to BFFFh, so no segment of the video area is silent; C000h in that row
    // only marks that the second check is skipped.
    for (const Case& c :
         {Case{0, 0xB800, 0xC000}, Case{1, 0xA000, 0xB000}, Case{2, 0xB000, 0xB800}, Case{3, 0xB800, 0xA000}}) {
        PlanarBench bench;
        // The map field sits in bits 2 and 3, above the graphics bit: map 3 gives 0Dh.
        bench.graphics(0x06, uint8_t(0x01 | c.map << 2));
        bench.memory.write8(c.answering_segment, 0x0004, 0x42);
        EXPECT_EQ(bench.memory.read8(c.answering_segment, 0x0004), 0x42) << int(c.map);
        if (c.silent_segment != 0xC000) {
            bench.memory.write8(c.silent_segment, 0x0004, 0x24);
            // Reading FFh rather than 24h shows that the write was not taken and that nothing
            // answers there.
            EXPECT_EQ(bench.memory.read8(c.silent_segment, 0x0004), 0xFF) << int(c.map);
        }
    }
}

// A block copy inside video memory ends exactly as the same bytes read and written one by one,
// whatever the addressing and the data path: text odd/even at B800h (the scroll's case), planar
// graphics, and odd/even with a write mode or bit mask that the quick path must leave alone.
TEST(VideoPlanar, BlockCopiesEndAsByteByByteCopiesWould) {
    struct Case {
        const char* name;
        uint8_t memory_mode;    // sequencer 04h
        uint8_t graphics_mode;  // graphics controller 05h
        uint8_t miscellaneous;  // graphics controller 06h
        uint8_t bit_mask;       // graphics controller 08h
        uint16_t segment;
        uint16_t to = 0x0000, from = 0x00A0, count = 0x0F00;
    };
    // The default ranges are a one-line scroll of an 80x25 text page: A0h is one row of 160 bytes,
    // and F00h is the other 24 rows. In the repeated cases the target lies two bytes past the
    // source, so each cell copied becomes the source of the next; 9Eh bytes fill 79 cells.
    const Case cases[] = {
        {"text odd/even", 0x02, 0x10, 0x0E, 0xFF, 0xB800},
        {"planar graphics", 0x06, 0x00, 0x05, 0xFF, 0xA000},
        {"odd/even, write mode 1", 0x02, 0x11, 0x0E, 0xFF, 0xB800},
        {"odd/even, bit mask", 0x02, 0x10, 0x0E, 0x3C, 0xB800},
        // A copy onto itself one cell on repeats the first cell: a scroll's blank row.
        {"odd/even, one cell repeated", 0x02, 0x10, 0x0E, 0xFF, 0xB800, 0x0102, 0x0100, 0x009E},
        {"odd/even, one cell repeated from an odd address", 0x02, 0x10, 0x0E, 0xFF, 0xB800, 0x0103, 0x0101, 0x0F01},
        {"odd/even, one cell repeated under a bit mask", 0x02, 0x10, 0x0E, 0x3C, 0xB800, 0x0102, 0x0100, 0x009E},
        {"planar, one cell repeated", 0x06, 0x00, 0x05, 0xFF, 0xA000, 0x0102, 0x0100, 0x009E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanarBench quick, slow;
        // Both machines need the same registers and the same pattern. The pattern changes with
        // offset and plane, so a byte taken from the wrong place is likely to show.
        for (PlanarBench* bench : {&quick, &slow}) {
            bench->sequencer(0x04, c.memory_mode);
            bench->sequencer(0x02, 0x0F);
            bench->graphics(0x05, c.graphics_mode);
            bench->graphics(0x06, c.miscellaneous);
            bench->graphics(0x08, c.bit_mask);
            for (int plane = 0; plane < 4; ++plane)
                for (uint16_t offset = 0; offset < 0x400; ++offset)
                    bench->vga.planes().set_plane_byte(plane, offset, uint8_t(offset * 7 + plane * 31));
        }
        quick.memory.copy_bytes(c.segment, c.to, c.from, c.count);
        // Each read reloads the latches that the following write may draw on, so reads and writes
        // must alternate byte by byte; reading the whole block first would give another result.
        for (uint16_t i = 0; i < c.count; ++i)
            slow.memory.write8(c.segment, uint16_t(c.to + i), slow.memory.read8(c.segment, uint16_t(c.from + i)));
        for (int plane = 0; plane < 4; ++plane) {
            for (uint16_t offset = 0; offset < 0x1000; ++offset)
                ASSERT_EQ(quick.plane(plane, offset), slow.plane(plane, offset))
                    << "plane " << plane << " at " << offset;
            // The latches are part of the outcome too, because a later masked or mode 1 write
            // would use them.
            EXPECT_EQ(quick.vga.planes().latch(plane), slow.vga.planes().latch(plane));
        }
    }
}

TEST(Memory, CopyBytesInPlainMemoryMatchesAByteLoopEvenWhenTheRangesOverlap) {
    Memory quick, slow;
    for (uint16_t i = 0; i < 64; ++i) quick.write8(0x1000, i, uint8_t(i)), slow.write8(0x1000, i, uint8_t(i));
    // Upward into its own source: a byte loop repeats the first bytes.
    quick.copy_bytes(0x1000, 4, 0, 32);
    for (uint16_t i = 0; i < 32; ++i) slow.write8(0x1000, uint16_t(4 + i), slow.read8(0x1000, i));
    for (uint16_t i = 0; i < 64; ++i) EXPECT_EQ(quick.read8(0x1000, i), slow.read8(0x1000, i)) << i;
    // Downward it is a plain move.
    quick.copy_bytes(0x1000, 0, 8, 40);
    for (uint16_t i = 0; i < 40; ++i) slow.write8(0x1000, i, slow.read8(0x1000, uint16_t(8 + i)));
    // Going to 64 also checks that the bytes beyond the copied range are unchanged.
    for (uint16_t i = 0; i < 64; ++i) EXPECT_EQ(quick.read8(0x1000, i), slow.read8(0x1000, i)) << i;
}
