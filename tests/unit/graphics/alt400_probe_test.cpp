// The adapter probe on machines with the 640 x 400 hardware: it finds the hardware from what
// the machine's ROMs carry, and SCREEN 4 becomes selectable.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/runtime.h"
#include "display_machine.h"
#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/bios/video_bios.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;
using namespace basrun::graphics;
using namespace basrun::testing;
using platform::Alt400;
using platform::DisplayAdapter;
using platform::DisplayConfig;
using platform::Monitor;

namespace {

std::string describe(const DisplayConfig& d) {
    return fmt::format("adapter {} monitor {} {} KB alt400 {}", int(d.adapter), int(d.monitor), d.ega_memory_kb,
                       int(d.alt400));
}

}  // namespace

TEST(Alt400Probe, TheProbeFindsTheHardwareAndScreen4FollowsIt) {
    using namespace adapter_kind;
    struct Case {
        DisplayConfig display;
        uint8_t adapter;
        uint16_t video_kb;
    };
    const Case cases[] = {
        {{DisplayAdapter::Cga, Monitor::Colour, 256, Alt400::Present}, CGA | ALT400, 32},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 128, Alt400::Present}, EGA | ALT400, 128},
        {{DisplayAdapter::Vga, Monitor::AnalogColour, 256, Alt400::Present}, VGA | ALT400, 256},
        {{DisplayAdapter::Ega, Monitor::Enhanced, 64, Alt400::Present}, EGA, 64},
        {{DisplayAdapter::Mda, Monitor::Mono, 256, Alt400::Present}, MDA, 4},
        {{DisplayAdapter::Cga, Monitor::Colour, 256, Alt400::Absent}, CGA, 16},
        {{DisplayAdapter::Vga, Monitor::AnalogColour, 256, Alt400::Absent}, VGA, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.display));
        DisplayMachine machine(c.display);
        const ProbeResult found = machine.probe();
        EXPECT_EQ(found.adapter, c.adapter);
        EXPECT_EQ(found.video_kb, c.video_kb);
        const bool alt400 = (c.adapter & ALT400) != 0;
        ASSERT_EQ(machine.modes().mode_select(4, 0, 80, 25), alt400);
        if (!alt400) continue;
        EXPECT_EQ(machine.field8(mode_field::HARDWARE_MODE), 0x40);
        // The record's BIOS mode is one the machine's BIOS sets.
        auto& bios = machine.machine().video_bios();
        ASSERT_TRUE(bios.set_mode(0x40));
        EXPECT_EQ(bios.mode().width, 640);
        EXPECT_EQ(bios.mode().height, 400);
    }
}

TEST(Alt400Probe, OnACardWithItsOwnRomTheOptionRomMustVouchForTheHardware) {
    DisplayMachine machine({DisplayAdapter::Vga, Monitor::AnalogColour, 256, Alt400::Present});
    auto& memory = machine.machine().memory();
    ASSERT_EQ(memory.read16(0xC000, 0x0000), 0xAA55);
    ASSERT_NE(machine.probe().adapter & adapter_kind::ALT400, 0);
    // The option ROM's word at 3Ch is what accepts this card; without it the check looks
    // for the other signatures and finds none.
    const uint16_t word = memory.read16(0xC000, 0x003C);
    memory.write16(0xC000, 0x003C, 0x0000);
    EXPECT_EQ(machine.probe().adapter, adapter_kind::VGA);
    memory.write16(0xC000, 0x003C, word);
    memory.write8(0xFC00, 0x0053, 0x00);  // the machine ROM's signature broken
    EXPECT_EQ(machine.probe().adapter, adapter_kind::VGA);
}
