#pragma once
// The video BIOS (INT 10h) over whichever display adapter the machine has. It programs the
// adapter through its ports and draws through video memory, as a ROM BIOS does, so what a
// program sees afterwards in the registers and the memory is the hardware's own state.
//
//   AH   service                          AH   service
//   00h  set mode (AL bit 7: keep memory)  0Bh  CGA palette / background
//   01h  cursor shape                      0Ch  write pixel (AL bit 7: XOR)
//   02h  cursor position                   0Dh  read pixel
//   03h  read cursor position and shape    0Eh  teletype output
//   05h  active display page               0Fh  current mode, columns, page
//   06h  scroll window up                  10h  palette registers and DAC
//   07h  scroll window down                11h  character generator (below)
//   08h  read character and attribute      12h  alternate select: BL 10h EGA information,
//   09h  write character and attribute          BL 30h scan lines of text modes (VGA)
//   0Ah  write character only              13h  write string
//   1Ah  display combination (VGA, MCGA)   1Bh  functionality and state (VGA, MCGA)
//   EFh  Hercules graphics driver: present, video memory (Hercules card only)
//
//   AH=11h AL  00h/10h user font, 01h/11h 8x14, 02h/12h 8x8, 04h/14h 8x16 into a block of
//              plane 2 (the 1xh forms also fit rows and character height to the font);
//              03h block specifier; 20h INT 1Fh font; 21h-24h INT 43h font for graphics
//              (user, 8x14, 8x8, 8x16) with the rows; 30h font information
//
// Mode 40h (the 640 x 400 hardware) draws characters 80h-FFh through the character-table
// descriptor whose far address the data words at 0040:0084h and 0040:0086h hold while the mode
// is set; on an EGA or VGA those bytes otherwise hold the rows, character height and control.
//
// The C++ API does the work; the interrupt shim in video_bios_interrupt.cpp only decodes
// registers.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/bios/video_bios_modes.h"
#include "platform/bios/video_bios_rom.h"
#include "platform/devices/video/display_config.h"
#include "platform/memory.h"

namespace basrun::platform {

class BiosDataArea;
class Cpu;
class NativeCodeArea;
class PortBus;
struct Registers;
class WorkMeter;

constexpr uint8_t VIDEO_INTERRUPT = 0x10;
// Font vectors: the glyphs of characters 80h-FFh in the 200-line CGA graphics modes, and the
// whole graphics-mode font elsewhere.
constexpr uint8_t FONT_UPPER_VECTOR = 0x1F;
constexpr uint8_t GRAPHICS_FONT_VECTOR = 0x43;

enum class ClearMemory : uint8_t { No, Yes };
enum class ScrollDirection : uint8_t { Up, Down };
enum class WithAttribute : uint8_t { No, Yes };
enum class PixelWrite : uint8_t { Set, Xor };
enum class FitRows : uint8_t { No, Yes };
enum class StringFormat : uint8_t { Characters, CharactersAndAttributes };
enum class CursorUpdate : uint8_t { Keep, Move };

struct CursorState {
    uint8_t row;
    uint8_t column;
    uint8_t start_line;
    uint8_t end_line;
};

struct TextWindow {
    uint8_t top;
    uint8_t left;
    uint8_t bottom;
    uint8_t right;
};

struct CharacterCell {
    uint8_t character;
    uint8_t attribute;
};

// Answers of INT 10h AH=12h BL=10h.
struct EgaInformation {
    uint8_t monochrome;   // 0 colour, 1 monochrome CRTC addresses
    uint8_t memory_code;  // 0 64 KB, 1 128 KB, 2 192 KB, 3 256 KB
    uint8_t feature_bits;
    uint8_t switch_setting;
};

// Display combination codes of INT 10h AH=1Ah.
namespace display_code {
constexpr uint8_t NONE = 0x00;
constexpr uint8_t MDA = 0x01;
constexpr uint8_t CGA = 0x02;
constexpr uint8_t EGA_COLOUR = 0x04;
constexpr uint8_t EGA_MONO = 0x05;
constexpr uint8_t VGA_MONO = 0x07;
constexpr uint8_t VGA_COLOUR = 0x08;
constexpr uint8_t MCGA_MONO = 0x0B;
constexpr uint8_t MCGA_COLOUR = 0x0C;
}  // namespace display_code

class VideoBios {
public:
    VideoBios(Memory& memory, PortBus& ports, BiosDataArea& data_area, const DisplayConfig& config);
    VideoBios(const VideoBios&) = delete;
    VideoBios& operator=(const VideoBios&) = delete;

    // Writes the ROM (fonts, functionality table), binds INT 10h (and the font vectors
    // 1Fh and 43h) and sets the start-up mode: 7 on a monochrome display, 3 otherwise.
    void install(NativeCodeArea& code_area);
    // Where the services charge their work, an instruction for each text cell, pixel, byte of
    // video memory cleared or moved, glyph line of a plane, font byte, or palette or DAC
    // register: about what the loops of a ROM BIOS spend on one. None: uncharged (the start-up
    // mode set).
    void set_work_meter(WorkMeter* meter) { m_work = meter; }

    const DisplayConfig& config() const { return m_config; }
    const VideoMode& mode() const { return *m_mode; }
    uint8_t rows() const { return m_rows; }
    uint8_t character_height() const { return m_character_height; }

    // Mode and cursor.
    bool set_mode(uint8_t number, ClearMemory clear = ClearMemory::Yes);
    void set_cursor_shape(uint8_t start_line, uint8_t end_line);
    void set_cursor_position(uint8_t page, uint8_t row, uint8_t column);
    CursorState cursor(uint8_t page) const;
    bool set_active_page(uint8_t page);
    uint8_t active_page() const;

    // Text.
    void scroll(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window);
    CharacterCell read_character(uint8_t page);
    void write_character(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                         WithAttribute with_attribute);
    void teletype(uint8_t character, uint8_t colour);
    // Writes `text` (characters, or character and attribute pairs) from (row, column) on,
    // carriage return, line feed, backspace and bell acting as in teletype output; the cursor
    // stays where it was unless moved.
    void write_string(uint8_t page, uint8_t row, uint8_t column, std::span<const uint8_t> text, StringFormat format,
                      uint8_t attribute, CursorUpdate update);

    // Fonts (EGA, VGA, MCGA; false elsewhere or out of range). Text fonts go to a block of
    // plane 2; fitting the rows after loading the 8x8 set gives 43 rows on a 350-line display
    // and 50 on a 400-line one.
    bool load_font(uint8_t block, FarAddress glyphs, uint8_t height, uint16_t first, uint16_t count, FitRows fit);
    bool load_rom_font(uint8_t block, uint8_t height, FitRows fit);
    bool load_text_font(uint8_t height) { return load_rom_font(0, height, FitRows::Yes); }
    bool select_font_blocks(uint8_t specifier);
    void set_upper_graphics_font(FarAddress glyphs);
    // The font of graphics-mode text and, in a graphics mode, its rows (0: as many as the
    // mode's lines hold).
    bool set_graphics_font(FarAddress glyphs, uint8_t height, uint8_t rows);
    // Scan lines of the next text mode set (VGA only).
    bool select_scan_lines(ScanLines lines);
    ScanLines text_scan_lines() const;

    // Graphics.
    void write_pixel(uint8_t page, uint16_t x, uint16_t y, uint8_t colour);
    uint8_t read_pixel(uint8_t page, uint16_t x, uint16_t y);

    // Palettes.
    void set_cga_background(uint8_t colour);
    void set_cga_palette(uint8_t palette);
    void set_palette_register(uint8_t index, uint8_t value);
    std::optional<uint8_t> palette_register(uint8_t index);
    void set_blink(bool blink);
    void set_dac_register(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    Rgb6 dac_register(uint8_t index);

    // Information.
    FarAddress font_address(uint8_t which) const;
    // The mode 40h character-table descriptor in use (the data words at 0040:0084h).
    FarAddress character_table() const;
    std::optional<EgaInformation> ega_information() const;
    // Active and alternate display codes; nullopt where the BIOS has no such service.
    std::optional<uint16_t> display_combination() const;
    bool write_functionality_state(FarAddress buffer);
    std::optional<uint16_t> hercules_driver_answer() const;

    void interrupt_10h(Registers& regs);

private:
    void palette_interrupt(Registers& regs);
    void font_interrupt(Registers& regs);
    void record_text_geometry(uint8_t rows, uint8_t height);

    // video_bios_hardware.cpp
    void program_hardware(const VideoMode& mode);
    void program_cga_family(const VideoMode& mode);
    void program_ega_vga(const VideoMode& mode);
    void program_memory_access(const VideoMode& mode);
    void program_text_lines(uint8_t rows, uint8_t height);
    bool double_scanned(const VideoMode& mode) const;
    void load_default_palette(const VideoMode& mode);
    bool chained_planes(const VideoMode& mode) const;
    void write_crtc(uint8_t index, uint8_t value);
    void write_attribute(uint8_t index, uint8_t value);
    void write_graphics(uint8_t index, uint8_t value);
    void write_map_mask(uint8_t planes);
    void clear_video_memory(const VideoMode& mode);

    // video_bios_text.cpp
    uint16_t text_offset(uint8_t page, uint8_t row, uint8_t column) const;
    void update_hardware_cursor();
    void scroll_page(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window);
    void scroll_text(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window);
    // `cells` text cells one after another from `offset` take the character and attribute.
    void fill_text_cells(uint16_t offset, uint32_t cells, uint8_t character, uint8_t attribute);
    void new_line(uint8_t page);
    void put_character(uint8_t page, uint8_t character, uint8_t attribute, WithAttribute with_attribute);

    // video_bios_graphics.cpp
    void scroll_graphics(uint8_t page, ScrollDirection direction, uint8_t lines, uint8_t colour, TextWindow window);
    std::optional<uint16_t> cell_line_bytes() const;
    uint16_t scan_line_offset(uint8_t page, uint16_t y) const;
    void set_planar_data_path(uint8_t write_mode, uint8_t set_reset, uint8_t enable_set_reset);
    void fill_cell_rows(uint8_t page, uint8_t row, TextWindow window, uint8_t colour);
    void copy_cell_rows(uint8_t page, uint8_t to_row, uint8_t from_row, TextWindow window);
    void draw_glyph(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t colour);
    void draw_planar_glyph(uint16_t offset, uint8_t lines, FarAddress glyph, uint8_t colour, bool exclusive);
    std::optional<uint8_t> match_glyph(uint8_t page, uint8_t row, uint8_t column);
    FarAddress glyph_address(uint8_t character) const;

    // video_bios_fonts.cpp
    void write_font_plane(uint8_t block, FarAddress glyphs, uint8_t height, uint16_t first, uint16_t count);
    bool uses_character_table() const { return m_mode->number == ALT400_MODE; }

    void charge_steps(uint64_t steps);

    bool is_ega_family() const { return has_ega_registers(m_config.adapter); }
    bool is_text_mode() const { return m_mode->layout == VideoLayout::Text; }
    uint16_t crtc_port() const;

    Memory& m_memory;
    PortBus& m_ports;
    WorkMeter* m_work = nullptr;
    BiosDataArea& m_data_area;
    DisplayConfig m_config;
    VideoRom m_rom;
    const VideoMode* m_mode;
    uint8_t m_rows = 25;             // text rows: the mode's, or more after loading a smaller font
    uint8_t m_character_height = 8;  // scan lines per character row
    uint16_t m_page_bytes = 0;       // distance between display pages
    // The EGA control byte, kept aside while mode 40h's descriptor address covers it.
    std::optional<uint8_t> m_covered_ega_control;
};

}  // namespace basrun::platform
