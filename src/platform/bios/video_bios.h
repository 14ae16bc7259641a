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
//   07h  scroll window down                11h  character generator (30h: font information)
//   08h  read character and attribute      12h  alternate select (BL 10h: EGA information)
//   09h  write character and attribute     1Ah  display combination (VGA, MCGA)
//   0Ah  write character only              1Bh  functionality and state (VGA, MCGA)
//   EFh  Hercules graphics driver: present, video memory (Hercules card only)
//
// The C++ API does the work; the interrupt shim in video_bios_interrupt.cpp only decodes
// registers.

#include <cstdint>
#include <optional>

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

constexpr uint8_t VIDEO_INTERRUPT = 0x10;

enum class ClearMemory : uint8_t { No, Yes };
enum class ScrollDirection : uint8_t { Up, Down };
enum class WithAttribute : uint8_t { No, Yes };
enum class PixelWrite : uint8_t { Set, Xor };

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
    uint8_t monochrome;  // 0 colour, 1 monochrome CRTC addresses
    uint8_t memory_code; // 0 64 KB, 1 128 KB, 2 192 KB, 3 256 KB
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

    const DisplayConfig& config() const { return m_config; }
    const VideoMode& mode() const { return *m_mode; }
    uint8_t rows() const { return m_rows; }

    // Mode and cursor.
    bool set_mode(uint8_t number, ClearMemory clear = ClearMemory::Yes);
    void set_cursor_shape(uint8_t start_line, uint8_t end_line);
    void set_cursor_position(uint8_t page, uint8_t row, uint8_t column);
    CursorState cursor(uint8_t page) const;
    bool set_active_page(uint8_t page);
    uint8_t active_page() const;

    // Text. Loading the 8x8 set gives 43 rows on a 350-line display and 50 on a 400-line one.
    bool load_text_font(uint8_t height);
    void scroll(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window);
    CharacterCell read_character(uint8_t page);
    void write_character(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                         WithAttribute with_attribute);
    void teletype(uint8_t character, uint8_t colour);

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
    std::optional<EgaInformation> ega_information() const;
    // Active and alternate display codes; nullopt where the BIOS has no such service.
    std::optional<uint16_t> display_combination() const;
    bool write_functionality_state(FarAddress buffer);
    std::optional<uint16_t> hercules_driver_answer() const;

    void interrupt_10h(Registers& regs);

private:
    void palette_interrupt(Registers& regs);

    // video_bios_hardware.cpp
    void program_hardware(const VideoMode& mode);
    void program_cga_family(const VideoMode& mode);
    void program_ega_vga(const VideoMode& mode);
    void load_default_palette(const VideoMode& mode);
    bool chained_planes(const VideoMode& mode) const;
    void write_crtc(uint8_t index, uint8_t value);
    void write_attribute(uint8_t index, uint8_t value);
    void clear_video_memory(const VideoMode& mode);

    // video_bios_text.cpp
    uint16_t text_offset(uint8_t page, uint8_t row, uint8_t column) const;
    void update_hardware_cursor();
    void scroll_text(ScrollDirection direction, uint8_t lines, uint8_t attribute, TextWindow window);
    void new_line(uint8_t page, uint8_t colour);

    // video_bios_graphics.cpp
    void scroll_graphics(ScrollDirection direction, uint8_t lines, uint8_t colour, TextWindow window);
    void fill_cell_rows(uint8_t row, TextWindow window, uint8_t colour);
    void copy_cell_rows(uint8_t to_row, uint8_t from_row, TextWindow window);
    void draw_glyph(uint8_t page, uint8_t row, uint8_t column, uint8_t character, uint8_t colour);
    std::optional<uint8_t> match_glyph(uint8_t page, uint8_t row, uint8_t column);
    uint8_t glyph_height() const;
    FarAddress glyph_table() const;

    bool is_ega_family() const { return has_ega_registers(m_config.adapter); }
    bool is_text_mode() const { return m_mode->layout == VideoLayout::Text; }
    uint16_t crtc_port() const;

    Memory& m_memory;
    PortBus& m_ports;
    BiosDataArea& m_data_area;
    DisplayConfig m_config;
    VideoRom m_rom;
    const VideoMode* m_mode;
    uint8_t m_rows = 25;  // text rows: the mode's, or more after loading a smaller font
};

}  // namespace basrun::platform
