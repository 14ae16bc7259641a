#pragma once
// The mode records: one per display mode SCREEN can select, and the default palettes they
// name. The table here is the source; mode_select copies a record into the RuntimeState in
// the byte layout below, where every mode-dependent routine reads it.
//
//   offset  width  field                  offset  width  field
//   00h     1      screen_mode            39h     1      graphics_text_colour (graphics only)
//   01h     1      hardware_mode          3Ah     1      bits_per_pixel
//   02h     1      burst                  3Bh     1      planes
//   03h     1+1    columns, rows          3Ch     2      row_bytes
//   05h     2+2    x/y_resolution         3Eh     1      left_pixel_mask
//   09h     2      page0_segment          3Fh     1      pixel_mask
//   0Bh     1      max_attribute          40h     2      pixels_per_byte
//   0Ch     1      max_colour             42h     1      x_shift
//   0Dh     1      page_kb                43h     2      x_mask
//   0Eh     2      page_paragraphs        45h     2      aspect
//   10h     1      max_page               47h     2      inverse_aspect
//   11h     1      text_attribute         49h     23x4   DrawOps
//   12h     1+1    foreground, background
//   14h     1      flags
//   15h     4      default_palette (far)
//   19h     8x4    ModeRoutines           a text record ends at 39h

#include <array>
#include <cstdint>
#include <span>

namespace basrun::graphics {

namespace mode_field {
constexpr uint16_t SCREEN_MODE = 0x00;
constexpr uint16_t HARDWARE_MODE = 0x01;
constexpr uint16_t BURST = 0x02;
constexpr uint16_t COLUMNS = 0x03;
constexpr uint16_t ROWS = 0x04;
constexpr uint16_t X_RESOLUTION = 0x05;
constexpr uint16_t Y_RESOLUTION = 0x07;
constexpr uint16_t PAGE0_SEGMENT = 0x09;
constexpr uint16_t MAX_ATTRIBUTE = 0x0B;
constexpr uint16_t MAX_COLOUR = 0x0C;
constexpr uint16_t PAGE_KB = 0x0D;
constexpr uint16_t PAGE_PARAGRAPHS = 0x0E;
constexpr uint16_t MAX_PAGE = 0x10;
constexpr uint16_t TEXT_ATTRIBUTE = 0x11;
constexpr uint16_t FOREGROUND = 0x12;
constexpr uint16_t BACKGROUND = 0x13;
constexpr uint16_t FLAGS = 0x14;
constexpr uint16_t DEFAULT_PALETTE = 0x15;
constexpr uint16_t MODE_ROUTINES = 0x19;
constexpr uint16_t TEXT_RECORD_END = 0x39;
constexpr uint16_t GRAPHICS_TEXT_COLOUR = 0x39;
constexpr uint16_t BITS_PER_PIXEL = 0x3A;
constexpr uint16_t PLANES = 0x3B;
constexpr uint16_t ROW_BYTES = 0x3C;
constexpr uint16_t LEFT_PIXEL_MASK = 0x3E;
constexpr uint16_t PIXEL_MASK = 0x3F;
constexpr uint16_t PIXELS_PER_BYTE = 0x40;
constexpr uint16_t X_SHIFT = 0x42;
constexpr uint16_t X_MASK = 0x43;
constexpr uint16_t ASPECT = 0x45;
constexpr uint16_t INVERSE_ASPECT = 0x47;
constexpr uint16_t DRAW_OPS = 0x49;
constexpr uint16_t RECORD_END = 0xA5;
}  // namespace mode_field

constexpr uint16_t MODE_ROUTINE_COUNT = 8;
constexpr uint16_t DRAW_OP_COUNT = 23;
static_assert(mode_field::MODE_ROUTINES + MODE_ROUTINE_COUNT * 4 == mode_field::TEXT_RECORD_END);
static_assert(mode_field::DRAW_OPS + DRAW_OP_COUNT * 4 == mode_field::RECORD_END);

// The DrawOps slots other components call by name.
namespace draw_op {
constexpr uint16_t SET_COLOUR = 6;
constexpr uint16_t FILL_RUN = 18;
}  // namespace draw_op

// ModeRoutines slots, in record order.
enum class ModeRoutine : uint8_t {
    WidthRule,
    SetMode,
    SetPages,
    PaletteInit,
    PaletteSet,
    ColourCheck,
    PaletteArray,
    Colour,
};

// flags: the graphics controller's mode value the drawing operations use.
namespace mode_flag {
constexpr uint8_t WRITE_MODE_2 = 0x02;
constexpr uint8_t WRITE_MODE_2_ODD_EVEN = 0x12;
}  // namespace mode_flag

constexpr uint8_t MAX_COLOUR_VGA = 0xFF;

enum class Palette : uint8_t { None, P16, P64, PMono, P10, P9Low, Screen1, Screen2, VgaColours };
constexpr size_t PALETTE_COUNT = 9;

// The highest page: the record's own value, or counted from video memory.
enum class PageCount : uint8_t { Fixed, FromMemory, FromHalfMemory };

enum class RecordKind : uint8_t { Text, Graphics };

struct ModeDescription {
    RecordKind kind;
    uint8_t screen_mode;
    uint8_t hardware_mode;  // text records: completed at selection
    uint8_t columns, rows;
    uint16_t x_resolution, y_resolution;
    uint16_t page0_segment;
    uint8_t max_attribute, max_colour;
    uint8_t page_kb;
    uint16_t page_paragraphs;
    PageCount page_count;
    uint8_t max_page;
    uint8_t foreground;
    uint8_t flags;
    Palette palette;
    uint8_t graphics_text_colour;
    uint8_t bits_per_pixel, planes;
    uint16_t row_bytes;
    uint8_t left_pixel_mask, pixel_mask;
    uint16_t pixels_per_byte;
    uint8_t x_shift;
    uint16_t x_mask;
    uint16_t aspect, inverse_aspect;
};

// The records, by name for the setters.
enum class Record : uint8_t {
    Text40,
    Text80,
    TextMono,
    Screen1,
    Screen2,
    Screen3,
    Screen4,
    Screen7,
    Screen8,
    Screen9Large,
    Screen9Small,
    Screen10Large,
    Screen10Small,
    Screen11,
    Screen12,
    Screen13,
};
constexpr size_t RECORD_COUNT = 16;

const ModeDescription& mode_description(Record record);

constexpr uint16_t REGISTER_PALETTE_BYTES = 16;
constexpr uint16_t VGA_COLOUR_TABLE_BYTES = 768;
// The 16 palette register values of a palette (registers it does not name are 0).
std::span<const uint8_t, REGISTER_PALETTE_BYTES> register_palette(Palette palette);
// The VGA colour table: 256 entries of 6-bit red, green and blue.
std::array<uint8_t, VGA_COLOUR_TABLE_BYTES> vga_colour_table();

}  // namespace basrun::graphics
