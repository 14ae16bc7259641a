/*
 * Answers from constant tables what a BIOS video mode looks like and whether a given adapter and
 * monitor can show it. A mode number is looked up in one table, while the display configuration
 * selects a bit mask of offered numbers; an ordinary mode must pass both, and ALT400_MODE has a
 * check of its own. Page count and character height are then worked out from the table entry and
 * the configuration. The remaining code builds the default VGA colours from EGA palette values,
 * greys and a hue ring. Nothing here keeps state, so calls may come in any order.
 */
#include "platform/bios/video_bios_modes.h"

#include <algorithm>

namespace basrun::platform {

namespace {

constexpr uint16_t TEXT_COLOUR_SEGMENT = 0xB800;
constexpr uint16_t TEXT_MONO_SEGMENT = 0xB000;
constexpr uint16_t GRAPHICS_SEGMENT = 0xA000;

// Numbers 09h-0Ch are missing, so entries are found by search and not by position. The page size
// can exceed the visible bytes: an 80 x 25 text page shows 4000 bytes but takes 1000h, and mode
// 12h shows 9600h bytes per plane but takes A000h.
constexpr std::array<VideoMode, 17> MODES = {{
    {0x00, VideoLayout::Text, 40, 25, 320, 200, TEXT_COLOUR_SEGMENT, 0x0800, 4, false},
    {0x01, VideoLayout::Text, 40, 25, 320, 200, TEXT_COLOUR_SEGMENT, 0x0800, 4, false},
    {0x02, VideoLayout::Text, 80, 25, 640, 200, TEXT_COLOUR_SEGMENT, 0x1000, 4, false},
    {0x03, VideoLayout::Text, 80, 25, 640, 200, TEXT_COLOUR_SEGMENT, 0x1000, 4, false},
    {0x04, VideoLayout::CgaGraphics, 40, 25, 320, 200, TEXT_COLOUR_SEGMENT, 0x4000, 2, false},
    {0x05, VideoLayout::CgaGraphics, 40, 25, 320, 200, TEXT_COLOUR_SEGMENT, 0x4000, 2, false},
    {0x06, VideoLayout::CgaGraphics, 80, 25, 640, 200, TEXT_COLOUR_SEGMENT, 0x4000, 1, false},
    {0x07, VideoLayout::Text, 80, 25, 720, 350, TEXT_MONO_SEGMENT, 0x1000, 4, true},
    {0x08, VideoLayout::FourBank, 90, 25, 720, 348, TEXT_MONO_SEGMENT, 0x8000, 1, true},
    {0x0D, VideoLayout::Planar, 40, 25, 320, 200, GRAPHICS_SEGMENT, 0x2000, 4, false},
    {0x0E, VideoLayout::Planar, 80, 25, 640, 200, GRAPHICS_SEGMENT, 0x4000, 4, false},
    {0x0F, VideoLayout::Planar, 80, 25, 640, 350, GRAPHICS_SEGMENT, 0x8000, 2, true},
    {0x10, VideoLayout::Planar, 80, 25, 640, 350, GRAPHICS_SEGMENT, 0x8000, 4, false},
    {0x11, VideoLayout::Planar, 80, 30, 640, 480, GRAPHICS_SEGMENT, 0xA000, 1, false},
    {0x12, VideoLayout::Planar, 80, 30, 640, 480, GRAPHICS_SEGMENT, 0xA000, 4, false},
    {0x13, VideoLayout::Linear256, 40, 25, 320, 200, GRAPHICS_SEGMENT, 0xFA00, 8, false},
    {ALT400_MODE, VideoLayout::FourBank, 80, 25, 640, 400, TEXT_COLOUR_SEGMENT, 0x8000, 1, false},
}};

// Bit n: mode n (0-13h) is offered by the adapter.
constexpr uint32_t modes_bits(std::initializer_list<int> numbers) {
    // Numbers must lie in 0-31 to fit the mask; {0x0D, 0x0E} gives 6000h.
    uint32_t bits = 0;
    for (const int number : numbers) bits |= 1u << number;
    return bits;
}

constexpr uint32_t CGA_MODES = modes_bits({0, 1, 2, 3, 4, 5, 6});
constexpr uint32_t EGA_COLOUR_MODES = CGA_MODES | modes_bits({0x0D, 0x0E});
constexpr uint32_t EGA_ENHANCED_MODES = EGA_COLOUR_MODES | modes_bits({0x10});
constexpr uint32_t MONO_MODES = modes_bits({7});
constexpr uint32_t EGA_MONO_MODES = MONO_MODES | modes_bits({0x0F});
// The VGA takes in both the colour and the monochrome EGA sets, whatever the monitor. Mode 08h
// stays out, as it is added for the Hercules alone.
constexpr uint32_t VGA_MODES = EGA_ENHANCED_MODES | EGA_MONO_MODES | modes_bits({0x11, 0x12, 0x13});
// Of the modes above 06h, the MCGA gets 11h and 13h but not the 16-colour planar ones.
constexpr uint32_t MCGA_MODES = CGA_MODES | modes_bits({0x11, 0x13});

// The monitor matters only for the EGA. The final return gives an empty mask for a value outside
// the enumeration.
uint32_t supported_modes(const DisplayConfig& config) {
    switch (config.adapter) {
        case DisplayAdapter::Mda: return MONO_MODES;
        case DisplayAdapter::Hercules: return MONO_MODES | modes_bits({HERCULES_GRAPHICS_MODE});
        case DisplayAdapter::Cga: return CGA_MODES;
        case DisplayAdapter::Ega:
            if (config.monitor == Monitor::Mono || config.monitor == Monitor::AnalogMono) return EGA_MONO_MODES;
            // Mode 10h needs more than the plain colour monitor, so Monitor::Colour is the one
            // non-monochrome case without it.
            return config.monitor == Monitor::Colour ? EGA_COLOUR_MODES : EGA_ENHANCED_MODES;
        case DisplayAdapter::Vga: return VGA_MODES;
        case DisplayAdapter::Mcga: return MCGA_MODES;
    }
    return 0;
}

// One intensity and saturation of the VGA hue ring: five levels from the weakest to the
// strongest component.
using HueLevels = std::array<uint8_t, 5>;
// Row order fixes the DAC numbering: three intensities (peaks 3Fh, 1Ch, 10h), each with three
// saturations from full to pale. A higher first level means a paler hue.
constexpr std::array<HueLevels, 9> HUE_LEVELS = {{
    {0x00, 0x10, 0x1F, 0x2F, 0x3F},
    {0x1F, 0x27, 0x2F, 0x37, 0x3F},
    {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C},
    {0x0E, 0x11, 0x15, 0x18, 0x1C},
    {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10},
    {0x08, 0x0A, 0x0C, 0x0E, 0x10},
    {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
}};
// The ring from blue through magenta, red, yellow, green and cyan: level index per component.
struct HueStep {
    // Each component is an index 0-4 into a HueLevels row, not a colour value.
    uint8_t red, green, blue;
};
// Neighbouring steps differ by one level in one component, and the last leads back to the first.
constexpr std::array<HueStep, 24> HUE_RING = {{
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
}};
constexpr std::array<uint8_t, 16> GREYS = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                           0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// The 16 text colours as EGA palette values: brown is dark yellow with the green halved.
constexpr std::array<uint8_t, 16> STANDARD_EGA_PALETTE = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace

const VideoMode* find_video_mode(uint8_t number) {
    const auto found =
        std::find_if(MODES.begin(), MODES.end(), [number](const VideoMode& mode) { return mode.number == number; });
    // The pointer refers to the constant table, so it stays valid for the whole run and callers
    // must not free it.
    return found == MODES.end() ? nullptr : &*found;
}

bool video_mode_supported(uint8_t number, const DisplayConfig& config) {
    // 40h does not fit the 32-bit mask, so this mode has to be decided before the general test.
    if (number == ALT400_MODE) return alt400_available(config);
    // The range test must come first, because shifting a 32-bit value by 32 or more is undefined.
    return number < 32 && find_video_mode(number) != nullptr && (supported_modes(config) >> number & 1) != 0;
}

uint8_t video_page_count(const VideoMode& mode, const DisplayConfig& config) {
    const uint32_t kb = video_memory_kb(config);
    switch (config.adapter) {
        case DisplayAdapter::Mda: return 1;
        case DisplayAdapter::Hercules: return mode.layout == VideoLayout::FourBank ? 2 : 1;
        // The CGA's 16 KB hold eight 40-column pages (4000h / 0800h) or four 80-column pages
        // (4000h / 1000h); graphics fills it with one.
        case DisplayAdapter::Cga: return uint8_t(mode.layout == VideoLayout::Text ? 0x4000 / mode.page_bytes : 1);
        default: break;
    }
    if (mode.layout == VideoLayout::Text) return 8;
    if (mode.layout != VideoLayout::Planar) return 1;
    // Memory is shared by four planes. With 256 KB each has 65536 bytes, giving 8 pages in mode
    // 0Dh, 2 in mode 10h and 1 in mode 12h. With 64 KB mode 10h divides to 0, which the clamp
    // raises to 1.
    const uint32_t plane_bytes = kb * 1024 / 4;
    // Chained modes on a 64 KB EGA split every plane pair's memory in two.
    return uint8_t(std::clamp<uint32_t>(plane_bytes / mode.page_bytes, 1, 8));
}

ScanLines default_text_scan_lines(const DisplayConfig& config) {
    switch (config.adapter) {
        case DisplayAdapter::Cga: return ScanLines::Lines200;
        case DisplayAdapter::Mda:
        case DisplayAdapter::Hercules: return ScanLines::Lines350;
        case DisplayAdapter::Ega: return config.monitor == Monitor::Colour ? ScanLines::Lines200 : ScanLines::Lines350;
        case DisplayAdapter::Vga:
        case DisplayAdapter::Mcga: return ScanLines::Lines400;
    }
    return ScanLines::Lines200;
}

// `text_lines` counts only for text modes on the VGA and MCGA; the other cases return before it is
// looked at.
uint8_t character_height_for(const VideoMode& mode, const DisplayConfig& config, ScanLines text_lines) {
    // In graphics the pixel height decides: 400 and 480 lines give 16, 348 and 350 give 14, and
    // 200 gives 8.
    if (mode.layout != VideoLayout::Text) return mode.height >= 400 ? 16 : mode.height >= 348 ? 14 : 8;
    switch (config.adapter) {
        case DisplayAdapter::Mda:
        case DisplayAdapter::Hercules: return 14;
        case DisplayAdapter::Cga: return 8;
        case DisplayAdapter::Ega: return config.monitor == Monitor::Colour && !mode.monochrome ? 8 : 14;
        case DisplayAdapter::Vga:
        case DisplayAdapter::Mcga: break;
    }
    // The monochrome mode keeps its 14-line characters where 200 lines were chosen.
    switch (text_lines) {
        case ScanLines::Lines200: return mode.monochrome ? 14 : 8;
        case ScanLines::Lines350: return 14;
        case ScanLines::Lines400: return 16;
    }
    return 16;
}

Rgb6 ega_colour(uint8_t value) {
    // Primary and secondary bits add up to at most 3Fh, the 6-bit maximum. Value 14h has bits 2
    // and 4 set, so red is 2Ah, green 15h and blue 0, which is brown.
    const auto level = [value](int primary, int secondary) {
        return uint8_t(((value >> primary & 1) != 0 ? 0x2A : 0) + ((value >> secondary & 1) != 0 ? 0x15 : 0));
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

std::array<Rgb6, 256> vga_default_colours() {
    std::array<Rgb6, 256> colours{};
    for (int index = 0; index < 16; ++index) colours[index] = ega_colour(STANDARD_EGA_PALETTE[index]);
    for (int index = 0; index < 16; ++index) colours[16 + index] = {GREYS[index], GREYS[index], GREYS[index]};
    // Nine level rows of 24 hues fill entries 32-247. Entry 32 is pure blue {0, 0, 3Fh}, and entry
    // 56 starts the next saturation with {1Fh, 1Fh, 3Fh}.
    int next = 32;
    for (const HueLevels& levels : HUE_LEVELS) {
        for (const HueStep& step : HUE_RING)
            colours[next++] = {levels[step.red], levels[step.green], levels[step.blue]};
    }
    return colours;  // the last 8 stay black
}

}  // namespace basrun::platform
