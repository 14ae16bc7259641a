#pragma once
// A whole machine with a chosen display, for the video BIOS and renderer tests: INT 10h is
// called through the vector table as a program would, and the BIOS data area, the CRT
// controller and the picture are read back.

#include <cstdint>
#include <string>

#include "platform/bios/video_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/video/display_config.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video/renderer.h"

namespace basrun::platform::testing {

struct VideoMachine {
    explicit VideoMachine(DisplayAdapter adapter, Monitor monitor = Monitor::AnalogColour, uint16_t ega_kb = 256,
                          Alt400 alt400 = Alt400::Absent)
        : VideoMachine(DisplayConfig{adapter, monitor, ega_kb, alt400}) {}
    explicit VideoMachine(const DisplayConfig& display) : machine(config(display)) {
        machine.cpu().regs().ss() = 0x2000;
        machine.cpu().regs().sp() = 0x0800;
    }
    static MachineConfig config(const DisplayConfig& display) {
        MachineConfig result;
        result.display = display;
        return result;
    }
    Registers& call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers& regs = machine.cpu().regs();
        regs.ax() = ax;
        regs.bx() = bx;
        regs.cx() = cx;
        regs.dx() = dx;
        machine.cpu().run_interrupt_nested(VIDEO_INTERRUPT);
        return regs;
    }
    // A call that passes a buffer in ES:BP.
    Registers& call_with_buffer(FarAddress buffer, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        machine.cpu().regs().es() = buffer.segment;
        machine.cpu().regs().bp() = buffer.offset;
        return call(ax, bx, cx, dx);
    }
    uint8_t bda8(uint16_t offset) { return machine.memory().read8(0x40, offset); }
    uint16_t bda16(uint16_t offset) { return machine.memory().read16(0x40, offset); }
    uint8_t crtc(uint8_t index) {
        const uint16_t port = bda16(0x63);
        machine.ports().out8(port, index);
        return machine.ports().in8(uint16_t(port + 1));
    }
    Frame render(Clocks now = 0) { return render_display(machine.video(), now); }
    std::string dump() { return text_dump(machine.video()); }

    Machine machine;
};

// The characters of one text row as they are in memory.
inline std::string row_text(Memory& memory, uint16_t segment, int row, int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column)
        text += char(memory.read8(segment, uint16_t((row * columns + column) * 2)));
    return text;
}

}  // namespace basrun::platform::testing
