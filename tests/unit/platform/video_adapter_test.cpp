/*
 * Drives the display adapters through their ports and memory alone, without a BIOS or a CPU, and
 * checks the results in the adapters' own state or by reading back. Each test builds a bench that
 * joins one adapter to a scheduler, a memory and a port bus. Time stands still unless a test
 * advances the scheduler, so status bits can be sampled at exact points of a frame. A read of FFh
 * stands for an address or port that nothing answers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/devices/video/monochrome_adapter.h"
#include "platform/memory.h"
#include "platform/ports.h"

using namespace basrun::platform;

namespace {

// One adapter on its own bus and memory, as the machine wires it.
template <typename Adapter>
struct AdapterBench {
    // The arguments after the scheduler go to the adapter as they are: none for the CGA, MDA and
    // Hercules, the adapter kind and its memory in KB for the EGA and VGA.
    template <typename... Args>
    explicit AdapterBench(Args... args) : adapter(scheduler, args...) {
        adapter.attach(memory, ports);
    }
    // The data port is the one after the index port: 3D4h selects the register and 3D5h takes the
    // value.
    void crtc(uint16_t index_port, uint8_t index, uint8_t value) {
        ports.out8(index_port, index);
        ports.out8(uint16_t(index_port + 1), value);
    }
    // Selects the register again before reading, so the result does not depend on which index was
    // written last.
    uint8_t crtc_read(uint16_t index_port, uint8_t index) {
        ports.out8(index_port, index);
        return ports.in8(uint16_t(index_port + 1));
    }

    // The order matters: members are built from the top down, so the scheduler exists before the
    // adapter that is constructed with it, and the adapter is destroyed before the scheduler,
    // memory and ports it was joined to.
    Scheduler scheduler;
    Memory memory;
    PortBus ports;
    Adapter adapter;
};

}  // namespace

TEST(VideoCrtc, A6845ReadsBackOnlyTheCursorWhileTheVgaReadsEverything) {
    AdapterBench<ColourGraphicsAdapter> cga;
    AdapterBench<EgaVgaAdapter> vga(DisplayAdapter::Vga, uint16_t(256));
    struct Case {
        uint8_t index;
        bool readable_on_6845;
    };
    for (const Case& c :
         {Case{0x01, false}, Case{0x0A, false}, Case{0x0C, false}, Case{0x0E, true}, Case{0x0F, true}}) {
        // 15h differs from FFh, so a register that reads back cannot be mistaken for one that does
        // not.
        cga.crtc(0x3D4, c.index, 0x15);
        vga.crtc(0x3D4, c.index, 0x15);
        EXPECT_EQ(cga.crtc_read(0x3D4, c.index), c.readable_on_6845 ? 0x15 : 0xFF) << int(c.index);
        EXPECT_EQ(vga.crtc_read(0x3D4, c.index), 0x15) << int(c.index);
    }
    // The 6845's index/data pair repeats through the 8-port block.
    cga.crtc(0x3D0, 0x0E, 0x12);
    // Only the high byte is compared here, because register 0Fh still holds 15h from the loop: the
    // location is 1215h until the next write makes it 1234h.
    EXPECT_EQ(cga.adapter.crtc().cursor_location() >> 8, 0x12);
    cga.crtc(0x3D2, 0x0F, 0x34);
    EXPECT_EQ(cga.adapter.crtc().cursor_location(), 0x1234);
}

TEST(VideoMemoryDecoding, EachAdapterAnswersOnlyWhereItsMemoryIsDecoded) {
    AdapterBench<MonochromeAdapter> mda;
    mda.memory.write8(0xB000, 0x0010, 0x41);
    // Offset 1010h is 1000h past the byte written, one whole 4 KB copy on. B700:0010 below is
    // offset 7010h, which comes down to 0010h in the same way.
    EXPECT_EQ(mda.memory.read8(0xB000, 0x1010), 0x41);  // 4 KB mirrored up to B7FFFh
    EXPECT_EQ(mda.memory.read8(0xB700, 0x0010), 0x41);
    EXPECT_EQ(mda.memory.read8(0xB800, 0x0010), 0xFF);  // nothing at B800h

    AdapterBench<ColourGraphicsAdapter> cga;
    cga.memory.write8(0xB800, 0x0123, 0x5A);
    // BC00:0123 lies 4123h into the adapter's range; without the 16 KB repeat that is 0123h.
    EXPECT_EQ(cga.memory.read8(0xBC00, 0x0123), 0x5A);  // 16 KB repeated at BC000h
    EXPECT_EQ(cga.adapter.video_byte(0x0123), 0x5A);
    EXPECT_EQ(cga.memory.read8(0xB000, 0x0123), 0x00);  // plain RAM below: not the adapter's
}

TEST(VideoHercules, GraphicsAndThePageOneMemoryWaitForTheConfigurationSwitch) {
    AdapterBench<HerculesAdapter> herc;
    herc.memory.write8(0xB800, 0x0000, 0x77);
    EXPECT_EQ(herc.memory.read8(0xB800, 0x0000), 0xFF);  // page 1 not mapped yet
    // 8Ah has bit 1 for graphics and bit 7 for page 1. Until port 3BFh allows them neither takes
    // effect, so the display stays in text at offset 0.
    herc.ports.out8(0x3B8, 0x8A);
    EXPECT_FALSE(herc.adapter.graphics_mode());
    EXPECT_EQ(herc.adapter.display_page_offset(), 0u);

    // Bit 0 permits graphics and bit 1 permits page 1, so the same 8Ah now has its full effect
    // when it is sent again.
    herc.ports.out8(0x3BF, 0x03);
    herc.ports.out8(0x3B8, 0x8A);
    EXPECT_TRUE(herc.adapter.graphics_mode());
    EXPECT_EQ(herc.adapter.display_page_offset(), 0x8000u);
    // The byte has to be written again, since the first write went to an address that was not
    // mapped.
    herc.memory.write8(0xB800, 0x0000, 0x77);
    EXPECT_EQ(herc.memory.read8(0xB800, 0x0000), 0x77);
    EXPECT_EQ(herc.adapter.video_byte(0x8000), 0x77);
    herc.memory.write8(0xB000, 0x7FFF, 0x11);  // page 0 is 32 KB, not mirrored
    EXPECT_EQ(herc.adapter.video_byte(0x7FFF), 0x11);
    // Were the page still mirrored every 4 KB, the byte written at 7FFFh would also show at 0FFFh.
    EXPECT_EQ(herc.adapter.video_byte(0x0FFF), 0x00);
}

TEST(VideoRetrace, TheCgaStatusBitsFollowTheFrameOnTheVirtualClock) {
    AdapterBench<ColourGraphicsAdapter> cga;
    const FrameTiming& timing = CGA_TIMING;
    std::vector<bool> retrace;
    std::vector<bool> inactive;
    // Sample once per line for two frames.
    for (int line = 0; line < 2 * timing.total_lines; ++line) {
        // The sample is taken before the clock moves, so entry n of both vectors belongs to the
        // start of line n. Bit 3 is vertical retrace; bit 0 is set whenever no picture is being
        // shown.
        const uint8_t status = cga.ports.in8(0x3DA);
        retrace.push_back((status & 0x08) != 0);
        inactive.push_back((status & 0x01) != 0);
        cga.scheduler.advance_by(timing.line_clocks);
    }
    for (int frame = 0; frame < 2; ++frame) {
        const int base = frame * timing.total_lines;
        // The checks take the lines on both sides of each edge: retrace covers retrace_first_line
        // up to, but not including, retrace_first_line + retrace_lines. The second frame shows
        // that the pattern repeats.
        EXPECT_FALSE(retrace[base + 0]);
        EXPECT_FALSE(retrace[base + timing.retrace_first_line - 1]);
        EXPECT_TRUE(retrace[base + timing.retrace_first_line]);
        EXPECT_TRUE(retrace[base + timing.retrace_first_line + timing.retrace_lines - 1]);
        EXPECT_FALSE(retrace[base + timing.retrace_first_line + timing.retrace_lines]);
        EXPECT_FALSE(inactive[base + 10]);  // sampled at the start of a shown line
        EXPECT_TRUE(inactive[base + timing.visible_lines]);
    }
    // Within a shown line the horizontal blanking comes at its end.
    cga.scheduler.advance_by(timing.line_active_clocks);
    EXPECT_TRUE((cga.ports.in8(0x3DA) & 0x01) != 0);
    EXPECT_GT(cga.scheduler.pending_count(), 0u);
}

TEST(VideoRetrace, NoFrameEventsUntilAProgramLooksAtTheStatus) {
    AdapterBench<ColourGraphicsAdapter> cga;
    // Attaching the adapter schedules nothing; the first status read is what starts the frame
    // events, and it leaves exactly one pending.
    EXPECT_EQ(cga.scheduler.pending_count(), 0u);
    cga.ports.in8(0x3DA);
    EXPECT_EQ(cga.scheduler.pending_count(), 1u);
}

TEST(VideoAttributeController, TheFlipFlopAlternatesAndTheStatusReadResetsIt) {
    AdapterBench<EgaVgaAdapter> vga(DisplayAdapter::Vga, uint16_t(256));
    // Index and data share port 3C0h, so the status read comes first to put the flip-flop in a
    // known state.
    vga.ports.in8(0x3DA);
    vga.ports.out8(0x3C0, 0x05);
    vga.ports.out8(0x3C0, 0x3C);
    EXPECT_EQ(vga.adapter.attributes().reg(0x05), 0x3C);
    vga.ports.out8(0x3C0, 0x06);  // an index again: the flip-flop is back at index
    vga.ports.in8(0x3DA);         // reset while expecting data
    // Without the reset, 31h would be taken as data for register 06h, which is why that register
    // is checked for 00h. As an index, its low five bits give 11h and bit 5 turns the display on.
    vga.ports.out8(0x3C0, 0x31);  // index 11h with the palette source bit
    vga.ports.out8(0x3C0, 0x04);
    EXPECT_EQ(vga.adapter.attributes().reg(0x11), 0x04);
    EXPECT_EQ(vga.adapter.attributes().reg(0x06), 0x00);
    EXPECT_TRUE(vga.adapter.attributes().display_enabled());
    vga.ports.out8(0x3C0, 0x05);
    EXPECT_EQ(vga.ports.in8(0x3C1), 0x3C);
    EXPECT_EQ(vga.ports.in8(0x3C0), 0x05);
}

TEST(VideoAttributeController, ColourValuesComeThroughPlaneEnableAndColourSelect) {
    AttributeController attributes;
    for (uint8_t index = 0; index < 16; ++index) attributes.set_reg(index, uint8_t(0x30 + index));
    attributes.set_reg(AttributeController::PLANE_ENABLE, 0x0F);
    // The pixel value is masked by plane enable and then picks a palette register: 0Ah & 0Fh is
    // register 0Ah, which holds 3Ah. With mask 03h it becomes register 2, which holds 32h.
    EXPECT_EQ(attributes.colour_for(0x0A), 0x3A);
    attributes.set_reg(AttributeController::PLANE_ENABLE, 0x03);
    EXPECT_EQ(attributes.colour_for(0x0A), 0x32);  // bits 3-2 masked off
    attributes.set_reg(AttributeController::PLANE_ENABLE, 0x0F);
    // 0Eh is 1110 in binary: its upper two bits give C0h, and C0h with 3Ah is FAh. With P54
    // select, its lower two bits also replace palette bits 5-4, giving C0h + 20h + 0Ah = EAh.
    attributes.set_reg(AttributeController::COLOUR_SELECT, 0x0E);
    EXPECT_EQ(attributes.colour_for(0x0A), 0xFA);  // bits 7-6 from colour select
    attributes.set_reg(AttributeController::MODE_CONTROL, AttributeController::MODE_P54_SELECT);
    EXPECT_EQ(attributes.colour_for(0x0A), 0xEA);  // bits 5-4 as well
}

TEST(VideoDac, IndexesAdvanceAfterBlueAndTheStateShowsTheLastIndexWritten) {
    AdapterBench<EgaVgaAdapter> vga(DisplayAdapter::Vga, uint16_t(256));
    vga.ports.out8(0x3C8, 0xFF);
    // Each entry takes three writes, red, green and blue, so six values fill entries FFh and 00h.
    // 43h is kept as 03h.
    for (uint8_t value : {0x01, 0x02, 0x43, 0x04, 0x05, 0x06}) vga.ports.out8(0x3C9, value);
    EXPECT_EQ(vga.adapter.dac().entry(0xFF), (DacColour{0x01, 0x02, 0x03}));  // 6 bits kept
    EXPECT_EQ(vga.adapter.dac().entry(0x00), (DacColour{0x04, 0x05, 0x06}));  // wrapped to 0
    EXPECT_EQ(vga.ports.in8(0x3C7), VgaDac::STATE_WRITING);
    // Two entries were completed from FFh, so the index has gone to 00h and on to 01h.
    EXPECT_EQ(vga.ports.in8(0x3C8), 0x01);
    vga.ports.out8(0x3C7, 0xFF);
    EXPECT_EQ(vga.ports.in8(0x3C7), VgaDac::STATE_READING);
    std::vector<uint8_t> read;
    // The fourth read is the red of entry 00h, showing that reads step to the next entry and wrap
    // just as writes do.
    for (int i = 0; i < 4; ++i) read.push_back(vga.ports.in8(0x3C9));
    EXPECT_EQ(read, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04}));
    // The pixel mask is applied before the lookup: F0h & 0Fh is 0.
    vga.ports.out8(0x3C6, 0x0F);
    EXPECT_EQ(vga.adapter.dac().lookup(0xF0), vga.adapter.dac().entry(0x00));
}

TEST(VideoEgaVga, TheMiscellaneousOutputMovesTheCrtcBetweenMonoAndColourPorts) {
    AdapterBench<EgaVgaAdapter> vga(DisplayAdapter::Vga, uint16_t(256));
    vga.crtc(0x3D4, 0x0E, 0x07);
    EXPECT_EQ(vga.adapter.crtc().reg(0x0E), 0x07);
    EXPECT_EQ(vga.ports.in8(0x3B5), 0xFF);  // nothing at the mono ports
    // Bit 0 of 66h is clear, which moves the CRTC from 3D4h/3D5h to 3B4h/3B5h. The register keeps
    // its place in the adapter; only its ports change.
    vga.ports.out8(0x3C2, 0x66);
    EXPECT_EQ(vga.ports.in8(0x3CC), 0x66);
    vga.crtc(0x3B4, 0x0E, 0x09);
    EXPECT_EQ(vga.adapter.crtc().reg(0x0E), 0x09);
    EXPECT_EQ(vga.ports.in8(0x3D5), 0xFF);
    EXPECT_EQ(vga.ports.in8(0x3DA), 0xFF);
    vga.ports.in8(0x3BA);  // input status 1 follows the CRTC
    EXPECT_FALSE(vga.adapter.attributes().expects_data());
}

TEST(VideoEgaVga, TheEgaHasNoDacAndNoMiscellaneousReadBack) {
    AdapterBench<EgaVgaAdapter> ega(DisplayAdapter::Ega, uint16_t(64));
    EXPECT_EQ(ega.ports.in8(0x3C9), 0xFF);
    EXPECT_EQ(ega.ports.in8(0x3CC), 0xFF);
    // 64 KB shared among four planes is 16 KB each.
    EXPECT_EQ(ega.adapter.planes().plane_size(), 0x4000u);
}
