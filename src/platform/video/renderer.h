#pragma once
// The renderer: an adapter's video memory and registers, turned into the picture its monitor
// would show. Geometry, layout and colours come from the registers, never from the BIOS data
// area, so a program that programs the hardware itself is shown as it would be.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/video/frame.h"
#include "platform/video/text_cells.h"

namespace basrun::platform {

class VideoAdapter;
class ColourGraphicsAdapter;
class MonochromeAdapter;
class EgaVgaAdapter;

// Frames since power-on: the blink phase of cursor and attributes.
constexpr uint64_t frame_number_at(Clocks now) { return now / (TIMER_INPUT_HZ / 60); }

Frame render_display(const VideoAdapter& adapter, Clocks now);

Frame render_cga(const ColourGraphicsAdapter& adapter, Clocks now);
Frame render_monochrome(const MonochromeAdapter& adapter, Clocks now);
Frame render_ega_vga(const EgaVgaAdapter& adapter, Clocks now);

// The displayed text page's cells, whichever adapter shows them; nothing in graphics modes.
std::optional<TextScreen> text_screen_of(const VideoAdapter& adapter);

// The characters of the displayed text page, one line per row, each ended by '\n'; bytes as
// they are in video memory (code page 437). Empty when the adapter shows graphics.
std::string text_dump(const VideoAdapter& adapter);

}  // namespace basrun::platform
