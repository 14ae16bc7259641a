// Frames per second of the renderer: a full text screen and the graphics layouts, each from
// a machine whose screen is filled once. Run by hand; nothing here is a test.

#include <benchmark/benchmark.h>

#include "platform/bios/video_bios.h"
#include "platform/devices/video/video_adapter.h"
#include "platform/machine.h"
#include "platform/video/renderer.h"

using namespace basrun::platform;

namespace {

MachineConfig display(DisplayAdapter adapter, Monitor monitor) {
    MachineConfig config;
    config.display = {adapter, monitor, 256};
    return config;
}

// Gives each row its own character and attribute, with one call repeating the character across all
// columns: row 0 gets '!' with attribute 1, row 24 gets '9' with attribute 169.
void fill_text(VideoBios& bios) {
    for (uint8_t row = 0; row < bios.mode().rows; ++row) {
        bios.set_cursor_position(0, row, 0);
        bios.write_character(0, uint8_t('!' + row), uint8_t(row * 7 + 1), bios.mode().columns, WithAttribute::Yes);
    }
}

// Sets a sparse grid, every fifth pixel of every third row, in colours that vary with position: x
// = 300, y = 6 gives 298, cut to 42 by the cast. The mode must be set first, as its width and
// height bound the loops.
void fill_graphics(VideoBios& bios) {
    for (uint16_t y = 0; y < bios.mode().height; y += 3)
        for (uint16_t x = 0; x < bios.mode().width; x += 5) bios.write_pixel(0, x, y, uint8_t(x ^ y));
}

void render_frames(benchmark::State& state, DisplayAdapter adapter, Monitor monitor, uint8_t mode) {
    Machine machine(display(adapter, monitor));
    VideoBios& bios = machine.video_bios();
    // Has to come before the fill, because the layout and dimensions read below are those of the
    // mode now set.
    bios.set_mode(mode);
    if (bios.mode().layout == VideoLayout::Text)
        fill_text(bios);
    else
        fill_graphics(bios);
    Clocks now = 0;
    for (auto _ : state) {
        Frame frame = render_display(machine.video(), now);
        benchmark::DoNotOptimize(frame.pixels.data());
        // Moves the emulated time on by a sixtieth of a second per frame, whatever the host's
        // speed. Only the time passed to the renderer changes; the screen is not written again.
        now += TIMER_INPUT_HZ / 60;
    }
    // Divides the frames rendered by the measured time, so this is the host's rendering speed and
    // not the 60 per second of the emulated clock.
    state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(render_frames, vga_text_80x25, DisplayAdapter::Vga, Monitor::AnalogColour, uint8_t(0x03));
BENCHMARK_CAPTURE(render_frames, cga_text_40x25, DisplayAdapter::Cga, Monitor::Colour, uint8_t(0x01));
BENCHMARK_CAPTURE(render_frames, mda_text, DisplayAdapter::Mda, Monitor::Mono, uint8_t(0x07));
BENCHMARK_CAPTURE(render_frames, cga_320x200x4, DisplayAdapter::Cga, Monitor::Colour, uint8_t(0x04));
BENCHMARK_CAPTURE(render_frames, hercules_720x348, DisplayAdapter::Hercules, Monitor::Mono, uint8_t(0x08));
BENCHMARK_CAPTURE(render_frames, ega_640x350x16, DisplayAdapter::Ega, Monitor::Enhanced, uint8_t(0x10));
BENCHMARK_CAPTURE(render_frames, vga_640x480x16, DisplayAdapter::Vga, Monitor::AnalogColour, uint8_t(0x12));
BENCHMARK_CAPTURE(render_frames, vga_320x200x256, DisplayAdapter::Vga, Monitor::AnalogColour, uint8_t(0x13));

BENCHMARK_MAIN();
