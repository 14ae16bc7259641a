/*
 * Holds the constant descriptions of the screen modes and the palettes they start with. A Record
 * value picks a row of the mode table, that row names a Palette, and register_palette turns the
 * name into sixteen register values. Records with the VGA colour palette are served by
 * vga_colour_table instead, which is built from the platform's default colours. The lookups are
 * plain array indexing, so the tables and their enums have to change together.
 */
#include "graphics/mode_records.h"

#include "platform/bios/video_bios_modes.h"

namespace basrun::graphics {

namespace {

// Shared by the colour text records and the graphics records for SCREEN 1, 2 and 4.
constexpr uint16_t TEXT_SEGMENT = 0xB800;
// Used by the monochrome text record and by SCREEN 3.
constexpr uint16_t MONO_SEGMENT = 0xB000;
// Segment of the planar modes and of SCREEN 13, whose pixels take a whole byte each.
constexpr uint16_t GRAPHICS_SEGMENT = 0xA000;
constexpr uint8_t TEXT_FOREGROUND = 0x07;

using K = RecordKind;
using P = Palette;
using N = PageCount;

// Text records carry no pixel layout; their pixel fields stay 0.
constexpr ModeDescription text_record(uint8_t columns, uint16_t segment, uint8_t max_colour, uint8_t page_kb,
                                      uint16_t paragraphs, uint8_t max_page, Palette palette) {
    // The braces matter: fields not assigned below keep their initial values rather than garbage,
    // and a constant expression could not read them otherwise.
    ModeDescription record{};
    record.kind = K::Text;
    record.columns = columns;
    record.rows = 25;
    record.page0_segment = segment;
    record.max_attribute = 15;
    record.max_colour = max_colour;
    record.page_kb = page_kb;
    // A paragraph is 16 bytes, so this has to agree with page_kb: 0x080 is 2 KB, enough for 40 x
    // 25 cells of two bytes (2000), and 0x100 is 4 KB for the 4000 bytes of 80 columns.
    record.page_paragraphs = paragraphs;
    // Fixed goes with a max_page stated in the record; the records with another kind of count hold
    // 0 there. Pages 0-7 of 2 KB and pages 0-3 of 4 KB both fill 16 KB.
    record.page_count = N::Fixed;
    record.max_page = max_page;
    record.foreground = TEXT_FOREGROUND;
    record.palette = palette;
    return record;
}

// KEEP IN ORDER of Record.
// One record a row, its fields in the order of ModeDescription.
// clang-format off
constexpr std::array<ModeDescription, RECORD_COUNT> RECORDS = {{
    text_record(40, TEXT_SEGMENT, 63, 2, 0x080, 7, P::P16),
    text_record(80, TEXT_SEGMENT, 63, 4, 0x100, 3, P::P16),
    text_record(80, MONO_SEGMENT, 2, 4, 0x100, 0, P::PMono),
    // kind, SCREEN, BIOS, cols, rows, x, y, segment, attr, colour, page KB, paragraphs, count,
    // max page, foreground, flags, palette, text colour, bpp, planes, row bytes, left mask,
    // pixel mask, pixels per byte, x shift, x mask, aspect, inverse
    {K::Graphics, 1, 0x04, 40, 25, 320, 200, TEXT_SEGMENT, 3, 15, 16, 0x400, N::Fixed, 0, 3, 0,
     P::Screen1, 3, 2, 1, 80, 0xC0, 0x03, 4, 2, 0x03, 213, 307},
    {K::Graphics, 2, 0x06, 80, 25, 640, 200, TEXT_SEGMENT, 1, 15, 16, 0x400, N::Fixed, 0, 1, 0,
     P::Screen2, 1, 1, 1, 80, 0x80, 0x01, 8, 3, 0x07, 107, 614},
    {K::Graphics, 3, 0x08, 80, 25, 720, 348, MONO_SEGMENT, 1, MAX_COLOUR_VGA, 32, 0x800, N::Fixed, 1, 1, 0,
     P::None, 1, 1, 1, 90, 0x80, 0x01, 8, 3, 0x07, 165, 397},
    {K::Graphics, 4, 0x40, 80, 25, 640, 400, TEXT_SEGMENT, 1, 15, 32, 0x800, N::Fixed, 0, 1, 0,
     P::Screen2, 1, 1, 1, 80, 0x80, 0x01, 8, 3, 0x07, 213, 307},
    {K::Graphics, 7, 0x0D, 40, 25, 320, 200, GRAPHICS_SEGMENT, 15, 15, 32, 0x200, N::FromMemory, 0, 15,
     mode_flag::WRITE_MODE_2, P::P16, 15, 1, 4, 40, 0x80, 0x01, 8, 3, 0x07, 213, 307},
    {K::Graphics, 8, 0x0E, 80, 25, 640, 200, GRAPHICS_SEGMENT, 15, 15, 64, 0x400, N::FromMemory, 0, 15,
     mode_flag::WRITE_MODE_2, P::P16, 15, 1, 4, 80, 0x80, 0x01, 8, 3, 0x07, 107, 614},
    {K::Graphics, 9, 0x10, 80, 25, 640, 350, GRAPHICS_SEGMENT, 15, 63, 128, 0x800, N::FromMemory, 0, 15,
     mode_flag::WRITE_MODE_2, P::P64, 15, 1, 4, 80, 0x80, 0x01, 8, 3, 0x07, 187, 351},
    {K::Graphics, 9, 0x10, 80, 25, 640, 350, GRAPHICS_SEGMENT, 3, 63, 64, 0x800, N::FromMemory, 0, 3,
     mode_flag::WRITE_MODE_2_ODD_EVEN, P::P9Low, 15, 1, 2, 80, 0x80, 0x01, 8, 3, 0x07, 187, 351},
    {K::Graphics, 10, 0x0F, 80, 25, 640, 350, GRAPHICS_SEGMENT, 3, 8, 64, 0x800, N::FromHalfMemory, 0, 3,
     mode_flag::WRITE_MODE_2, P::P10, 5, 1, 2, 80, 0x80, 0x01, 8, 3, 0x07, 187, 351},
    {K::Graphics, 10, 0x0F, 80, 25, 640, 350, GRAPHICS_SEGMENT, 3, 8, 64, 0x800, N::FromHalfMemory, 0, 3,
     mode_flag::WRITE_MODE_2_ODD_EVEN, P::P10, 5, 1, 2, 80, 0x80, 0x01, 8, 3, 0x07, 187, 351},
    {K::Graphics, 11, 0x11, 80, 30, 640, 480, GRAPHICS_SEGMENT, 1, MAX_COLOUR_VGA, 64, 0x1000, N::Fixed, 0, 1,
     mode_flag::WRITE_MODE_2, P::VgaColours, 1, 1, 1, 80, 0x80, 0x01, 8, 3, 0x07, 256, 256},
    {K::Graphics, 12, 0x12, 80, 30, 640, 480, GRAPHICS_SEGMENT, 15, MAX_COLOUR_VGA, 64, 0x1000, N::Fixed, 0, 15,
     mode_flag::WRITE_MODE_2, P::VgaColours, 15, 1, 4, 80, 0x80, 0x01, 8, 3, 0x07, 256, 256},
    {K::Graphics, 13, 0x13, 40, 25, 320, 200, GRAPHICS_SEGMENT, 255, MAX_COLOUR_VGA, 64, 0x1000, N::Fixed, 0, 15,
     0, P::VgaColours, 15, 8, 1, 320, 0xFF, 0xFF, 1, 0, 0x00, 213, 307},
}};

// Serves both as the table's first row and as the answer for VgaColours, so it needs static
// storage: register_palette returns a view of it.
constexpr std::array<uint8_t, REGISTER_PALETTE_BYTES> NO_PALETTE{};

// KEEP IN ORDER of Palette, up to VgaColours.
constexpr std::array<std::array<uint8_t, REGISTER_PALETTE_BYTES>, PALETTE_COUNT - 1> REGISTER_PALETTES = {{
    NO_PALETTE,
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F},
    {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18},
    {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00},
    // The chained 2-plane memory shows only registers 0, 1, 4 and 5.
    {0x00, 0x3B, 0x00, 0x00, 0x3D, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x3B, 0x3D, 0x3F},
    {0x00, 0x3F},
}};
// clang-format on

}  // namespace

// The index is not checked, and the reference stays valid for the whole run. In the graphics rows,
// page_paragraphs is the segment step between pages and covers one plane, while page_kb counts all
// planes. The four-plane SCREEN 9 record needs 80 x 350 = 28000 bytes a plane, steps by 0x800
// paragraphs (32 KB) and so takes 128 KB a page; page 1 starts at segment A800h.
const ModeDescription& mode_description(Record record) { return RECORDS[size_t(record)]; }

std::span<const uint8_t, REGISTER_PALETTE_BYTES> register_palette(Palette palette) {
    // The VGA colour table is no register palette: its records load the registers 0-15.
    if (palette == Palette::VgaColours) return NO_PALETTE;
    // VgaColours has no row in this table, so the test above also keeps the index in bounds. Rows
    // written with fewer than sixteen values are filled up with 0.
    return REGISTER_PALETTES[size_t(palette)];
}

// Flattens the colours to three bytes each, in the order red, green, blue, so colour 2 occupies
// bytes 6 to 8. The table is built anew on each call and handed over by value.
std::array<uint8_t, VGA_COLOUR_TABLE_BYTES> vga_colour_table() {
    std::array<uint8_t, VGA_COLOUR_TABLE_BYTES> table{};
    const auto colours = platform::vga_default_colours();
    // The loop follows the source's size, so VGA_COLOUR_TABLE_BYTES must be at least three times
    // that; bytes beyond the last colour stay 0.
    for (size_t i = 0; i < colours.size(); ++i) {
        table[i * 3] = colours[i].red;
        table[i * 3 + 1] = colours[i].green;
        table[i * 3 + 2] = colours[i].blue;
    }
    return table;
}

}  // namespace basrun::graphics
