// The EGA and VGA picture, from the registers: text through the attribute palette with the
// glyphs of the font in plane 2, planar 16-colour graphics, the banked layouts (CGA's two
// banks, the four of the 640 x 400 mode), and the 256-colour mode.

#include <algorithm>
#include <optional>

#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/video/renderer.h"
#include "platform/video/text_cells.h"

namespace basrun::platform {

namespace {

// These two bits work inverted: a clear bit turns the bank on, so geometry_of tests them against
// zero.
constexpr uint8_t CRTC_MODE_NO_BANK_13 = 0x01;  // 17h bit 0 clear: row scan bit 0 -> address bit 13
constexpr uint8_t CRTC_MODE_NO_BANK_14 = 0x02;  // 17h bit 1 clear: row scan bit 1 -> address bit 14
constexpr uint8_t CRTC_MODE_BYTE = 0x40;
constexpr uint8_t CRTC_UNDERLINE_DOUBLEWORD = 0x40;
constexpr uint8_t CRTC_DOUBLE_SCAN = 0x80;
constexpr uint32_t BANK_13 = 0x2000;
constexpr uint32_t BANK_14 = 0x4000;
constexpr int MAX_CELL_HEIGHT = 32;

// Repeating the top two bits at the bottom stretches 0-63 over the full 0-255: 63 becomes 255 and
// 42 becomes 170, where a bare shift would stop at 252.
uint8_t level_from_6_bits(uint8_t value) { return uint8_t(value << 2 | value >> 4); }

// How a colour value from the attribute controller is shown.
class ColourOutput {
public:
    // The monochrome choice is fixed here, while the DAC is looked up at each call. Copies share
    // the reference to the adapter, which must outlive them.
    explicit ColourOutput(const EgaVgaAdapter& adapter)
        : m_adapter(adapter), m_monochrome((adapter.misc_output() & EgaVgaAdapter::MISC_COLOUR_ADDRESSES) == 0) {}

    uint32_t operator()(uint8_t value) const {
        if (m_adapter.has_dac()) {
            const DacColour& colour = m_adapter.dac().lookup(value);
            if (m_monochrome) {
                // The weights add up to 100, so the grey stays within the 6 bits that
                // level_from_6_bits expects: full red gives 63 * 30 / 100 = 18.
                const uint8_t grey =
                    level_from_6_bits(uint8_t((colour.red * 30 + colour.green * 59 + colour.blue * 11) / 100));
                return rgb(grey, grey, grey);
            }
            return rgb(level_from_6_bits(colour.red), level_from_6_bits(colour.green), level_from_6_bits(colour.blue));
        }
        if (m_monochrome) {
            // A monochrome monitor on the EGA: bit 3 is the video dot, bit 4 the intensity.
            const uint8_t level = uint8_t(((value >> 3 & 1) != 0 ? 0xAA : 0) + ((value >> 4 & 1) != 0 ? 0x55 : 0));
            return rgb(level, level, level);
        }
        // Without a DAC the value itself holds two bits per component, the primary worth AAh and
        // the secondary 55h. Value 14h has bits 2 and 4 set, giving red AAh and green 55h, which
        // is brown.
        const auto component = [value](int primary, int secondary) {
            return uint8_t(((value >> primary & 1) != 0 ? 0xAA : 0) + ((value >> secondary & 1) != 0 ? 0x55 : 0));
        };
        return rgb(component(2, 5), component(1, 4), component(0, 3));
    }

private:
    const EgaVgaAdapter& m_adapter;
    bool m_monochrome;
};

struct Geometry {
    int columns;     // character clocks
    int scan_lines;  // lines shown, before double scan
    int row_scans;   // scan lines per character row
    bool double_scan;
    bool bank_13;     // row scan bit 0 selects address bit 13
    bool bank_14;     // row scan bit 1 selects address bit 14
    uint32_t stride;  // CPU-view bytes per row
    uint32_t start;   // CPU-view bytes
};

// Turns the raw CRTC registers into counts and byte addresses, so that the text and graphics paths
// share one reading of them.
Geometry geometry_of(const EgaVgaAdapter& adapter) {
    const CrtController& crtc = adapter.crtc();
    const uint8_t overflow = crtc.reg(CrtController::OVERFLOW);
    // The display end is wider than its register, and the overflow register holds the upper bits:
    // bit 1 is bit 8 and, except on the EGA, bit 6 is bit 9. A register of 8Fh with overflow bit 1
    // set is 18Fh, or 400 lines once the 1 is added.
    int display_end = crtc.reg(CrtController::VERTICAL_DISPLAY_END) | (overflow >> 1 & 1) << 8;
    if (adapter.kind() != DisplayAdapter::Ega) display_end |= (overflow >> 6 & 1) << 9;
    const uint8_t mode = crtc.reg(CrtController::MODE_CONTROL);
    const bool doubleword = (crtc.reg(0x14) & CRTC_UNDERLINE_DOUBLEWORD) != 0;
    // The CRTC counts in units of 4, 1 or 2 bytes, and doubleword addressing wins over the byte
    // bit. The offset register counts pairs of units, so 40 means a stride of 160 bytes in word
    // mode and 80 in byte mode.
    const uint32_t unit = doubleword ? 4u : (mode & CRTC_MODE_BYTE) != 0 ? 1u : 2u;
    const uint8_t max_scan = crtc.reg(CrtController::MAX_SCAN_LINE);
    return {crtc.reg(CrtController::HORIZONTAL_DISPLAYED) + 1,
            display_end + 1,
            (max_scan & 0x1F) + 1,
            adapter.kind() != DisplayAdapter::Ega && (max_scan & CRTC_DOUBLE_SCAN) != 0,
            (mode & CRTC_MODE_NO_BANK_13) == 0,
            (mode & CRTC_MODE_NO_BANK_14) == 0,
            uint32_t(crtc.reg(CrtController::OFFSET)) * 2 * unit,
            uint32_t(crtc.start_address()) * unit};
}

// A byte as the CPU sees it through odd/even addressing (the text and CGA layouts).
uint8_t odd_even_byte(const PlanarMemory& planes, uint32_t address) {
    // The low address bit picks plane 0 or 1 and is then cleared, so address 5 is plane 1 at
    // offset 4.
    return planes.plane_byte(int(address & 1), address & ~1u);
}

}  // namespace

// Gives nothing in graphics mode. The callbacks in the result hold references into the adapter, so
// the adapter must outlive the screen, and memory, fonts and palette are read when a callback
// runs.
std::optional<TextScreen> text_screen_of(const EgaVgaAdapter& adapter) {
    if ((adapter.attributes().mode_control() & AttributeController::MODE_GRAPHICS) != 0) return std::nullopt;
    const Geometry geometry = geometry_of(adapter);
    const CrtController& crtc = adapter.crtc();
    const AttributeController& attributes = adapter.attributes();
    const ColourOutput output(adapter);
    const int cell_height = std::clamp(geometry.row_scans, 1, MAX_CELL_HEIGHT);
    const int lines = geometry.scan_lines / (geometry.double_scan ? 2 : 1);
    // 400 lines with 16-line cells give 25 rows; the lower bound keeps one row when the cell is
    // taller than the display.
    const int rows = std::max(1, lines / cell_height);
    const bool nine_dots = !adapter.sequencer().eight_dot();
    const bool blink = attributes.blink();
    const uint32_t start_word = geometry.start / 2;
    const int cursor = crtc.cursor_disabled() ? -1 : int(crtc.cursor_location()) - int(start_word);
    const PlanarMemory& planes = adapter.planes();
    const uint32_t stride_words = geometry.stride / 2;
    const int columns = geometry.columns;
    const Sequencer& sequencer = adapter.sequencer();
    const TextScreen screen{columns,
                            rows,
                            nine_dots ? 9 : 8,
                            cell_height,
                            [&planes, start_word, stride_words, columns](int index) {
        // Row and column are split because the stride may be wider than the visible columns. With
        // 80 columns and a stride of 100 words, cell 85 is row 1, column 5, at word 105 from the
        // start.
        const uint32_t word = start_word + uint32_t(index / columns) * stride_words + uint32_t(index % columns);
        // Character and attribute share one even offset, in planes 0 and 1.
        return TextCell{planes.plane_byte(0, word * 2), planes.plane_byte(1, word * 2)};
                            },
                            [&planes, &sequencer](TextCell cell, int line) {
        // The attribute takes part in choosing the font block, so cells on one screen can use
        // different character sets.
        const uint32_t block = Sequencer::font_block_offset(sequencer.font_block(cell.attribute));
        return planes.plane_byte(Sequencer::FONT_PLANE,
                                 block + cell.character * Sequencer::FONT_GLYPH_BYTES + uint32_t(line));
    },
        [&attributes, output, blink](uint8_t attribute) {
        // Blinking takes attribute bit 7 away from the background here as on the CGA, but both
        // colours then pass through the attribute palette before output.
        const uint8_t background = blink ? (attribute >> 4 & 7) : (attribute >> 4);
        return CellColours{output(attributes.colour_for(attribute & 0x0F)), output(attributes.colour_for(background)),
                           false, blink && (attribute & 0x80) != 0};
        }, (attributes.mode_control() & AttributeController::MODE_LINE_GRAPHICS) != 0, cursor, crtc.cursor_start(),
        std::min<int>(crtc.cursor_end(), cell_height - 1), cell_height - 1};
    return screen;
}

namespace {

void render_graphics(const EgaVgaAdapter& adapter, const Geometry& geometry, Frame& frame) {
    const GraphicsController& graphics = adapter.graphics();
    const AttributeController& attributes = adapter.attributes();
    const PlanarMemory& planes = adapter.planes();
    const ColourOutput output(adapter);
    const bool colour_256 = (attributes.mode_control() & AttributeController::MODE_8_BIT) != 0;
    const bool cga_shift = graphics.cga_shift();
    // The CGA shift has priority over odd/even chaining, so at most one of the two flags is set
    // for the dot loop.
    const bool chained = graphics.chain_odd_even() && !cga_shift;
    // Banked layouts address every scan line of a character row; the others repeat a row's
    // memory on all its scan lines.
    const bool banked = geometry.bank_13 || geometry.bank_14;
    int lines = geometry.scan_lines / (geometry.double_scan ? 2 : 1);
    // One picture line stands for each distinct row of memory: 400 scan lines with 2 per row
    // become 200.
    if (!banked) lines /= geometry.row_scans;
    // A 256-colour dot lasts two dot clocks, so 80 character clocks give 320 dots instead of 640.
    const int width = colour_256 ? geometry.columns * 4 : geometry.columns * 8;
    frame.resize(uint16_t(width), uint16_t(std::max(lines, 1)));
    for (int y = 0; y < frame.height; ++y) {
        uint32_t row = geometry.start + uint32_t(y) * geometry.stride;
        if (banked) {
            const int scan = y % geometry.row_scans;
            row = geometry.start + uint32_t(y / geometry.row_scans) * geometry.stride +
                  ((scan & 1) != 0 && geometry.bank_13 ? BANK_13 : 0) +
                  ((scan & 2) != 0 && geometry.bank_14 ? BANK_14 : 0);
        }
        for (int x = 0; x < width; ++x) {
            uint8_t value = 0;
            if (colour_256) {
                const uint32_t address = row + uint32_t(x);
                // The low two address bits pick the plane, so address 6 is plane 2 at offset 4.
                // The byte goes straight to the output, without the attribute palette.
                value = planes.plane_byte(int(address & 3), address & ~3u);
                frame.at(x, y) = output(value);
                continue;
            }
            if (chained) {
                // Planes in pairs: the byte's parity picks 0/2 or 1/3, giving attribute bits 0 and 2.
                const uint32_t address = row + uint32_t(x / 8);
                const uint32_t offset = planes.odd_even_offset(address);
                const int odd = int(address & 1);
                const int shift = 7 - x % 8;
                // Attribute bits 1 and 3 stay clear, so the possible values are 0, 1, 4 and 5.
                value = uint8_t((planes.plane_byte(odd, offset) >> shift & 1) |
                                (planes.plane_byte(2 | odd, offset) >> shift & 1) << 2);
            } else if (cga_shift) {
                value = odd_even_byte(planes, row + uint32_t(x / 4)) >> ((3 - x % 4) * 2) & 3;
            } else {
                const uint32_t address = row + uint32_t(x / 8);
                const int shift = 7 - x % 8;
                // Plane n supplies bit n of the value: a dot set in planes 0 and 3 alone is colour
                // 9.
                for (int plane = 0; plane < PLANE_COUNT; ++plane)
                    value |= uint8_t((planes.plane_byte(plane, address) >> shift & 1) << plane);
            }
            frame.at(x, y) = output(attributes.colour_for(value));
        }
    }
}

}  // namespace

Frame render_ega_vga(const EgaVgaAdapter& adapter, Clocks now) {
    Frame frame;
    const Geometry geometry = geometry_of(adapter);
    // A blanked display shows the overscan colour over the whole frame. That register goes to the
    // output directly, without a palette lookup.
    if (!adapter.attributes().display_enabled() ||
        (adapter.sequencer().reg(Sequencer::CLOCKING_MODE) & Sequencer::CLOCK_SCREEN_OFF) != 0) {
        frame.resize(uint16_t(geometry.columns * 8), uint16_t(std::max(geometry.scan_lines, 1)));
        const uint32_t border = ColourOutput(adapter)(adapter.attributes().reg(AttributeController::OVERSCAN));
        std::fill(frame.pixels.begin(), frame.pixels.end(), border);
        return frame;
    }
    // The text test comes first, and its empty result is what sends the frame to the graphics
    // path; the time matters to text alone, for blinking.
    if (const auto screen = text_screen_of(adapter))
        draw_text_screen(*screen, blink_phase(frame_number_at(now)), frame);
    else
        render_graphics(adapter, geometry, frame);
    return frame;
}

}  // namespace basrun::platform
