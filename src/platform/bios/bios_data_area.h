#pragma once
// Typed access to the BIOS data area at 0040:0000 (only the fields the BIOS parts use).
//
//   offset  size  field
//   00h     2x4   COM1-COM4 base I/O addresses, 0 when absent
//   08h     2x3   LPT1-LPT3 base I/O addresses, 0 when absent
//   10h     2     equipment word (below)
//   13h     2     conventional memory in KB
//   17h     1     keyboard flags: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt down; bit 4
//                 Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 Insert on
//   18h     1     keyboard flags 2: bit 0 left Ctrl, 1 left Alt down, 3 pause in force, 4 Scroll
//                 Lock, 5 Num Lock, 6 Caps Lock, 7 Insert held down
//   19h     1     the character being typed as digits on the keypad with Alt held
//   1Ah     2     keyboard buffer head: offset from 0040:0000 of the next key to read
//   1Ch     2     keyboard buffer tail: offset where the next key is stored (head = tail: empty)
//   1Eh     32    keyboard buffer of 16 words (default placement)
//   49h     1     video mode
//   4Ah     2     text columns
//   4Ch     2     bytes per display page
//   4Eh     2     offset of the active page in video memory
//   50h     2x8   cursor position per page (column low, row high)
//   60h     2     cursor shape (end line low, start line high)
//   62h     1     active display page
//   63h     2     CRT controller index port (3B4h or 3D4h)
//   65h     1     last value written to the mode control register (3B8h/3D8h)
//   66h     1     last value written to the CGA colour select register (3D9h)
//   6Ch     4     timer ticks since midnight
//   70h     1     midnight flag: non-zero once the tick count wrapped past 24 hours
//   71h     1     bit 7: Ctrl-Break was pressed
//   78h     1x3   LPT1-LPT3 time-out, in units of the printer BIOS's wait (printer_bios.h)
//   80h     2     keyboard buffer start offset
//   82h     2     keyboard buffer end offset (one past the last word)
//   84h     1     text rows - 1 (EGA, VGA, MCGA)
//   85h     2     character height in scan lines
//   87h     1     EGA control: bit 7 memory kept at the last mode set, bit 3 adapter inactive,
//                 bit 1 monochrome display, bits 6-5 memory (0 64 KB ... 3 256 KB)
//   88h     1     EGA switches: bits 3-0 switch setting, bits 7-4 feature connector
//   89h     1     VGA control: bit 0 VGA active, bit 4 400 scan lines, bit 7 with bit 4 clear:
//                 200 lines
//   8Ah     1     index of the display combination
//   96h     1     keyboard flags 3: bit 0 last code E1h, 1 last code E0h, 2 right Ctrl, 3 right
//                 Alt down, 4 an enhanced (101-key) keyboard is installed
//   97h     1     keyboard LEDs: bit 0 Scroll Lock, 1 Num Lock, 2 Caps Lock
//
//   equipment word  bit 0 floppy drives present, bit 1 maths coprocessor,
//                   bits 5-4 initial video mode, bits 7-6 floppy drives - 1,
//                   bits 11-9 serial ports, bit 12 game port, bits 15-14 printers

#include <cstdint>

#include "platform/bios/bios_config.h"
#include "platform/memory.h"

namespace basrun::platform {

constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr int SERIAL_PORT_SLOTS = 4;
constexpr int PARALLEL_PORT_SLOTS = 3;
// What POST leaves in each printer's time-out byte.
constexpr uint8_t PRINTER_TIMEOUT_DEFAULT = 20;

namespace equipment {
constexpr uint16_t FLOPPY_PRESENT = 0x0001;
constexpr uint16_t COPROCESSOR = 0x0002;
constexpr int VIDEO_SHIFT = 4;
constexpr uint16_t VIDEO_MASK = 0x0030;
constexpr int FLOPPY_COUNT_SHIFT = 6;
constexpr int SERIAL_COUNT_SHIFT = 9;
constexpr uint16_t GAME_PORT = 0x1000;
constexpr int PRINTER_COUNT_SHIFT = 14;
}  // namespace equipment

// The equipment word POST would build for this configuration.
uint16_t equipment_word_for(const BiosConfig& config);

class BiosDataArea {
public:
    static constexpr uint16_t SERIAL_PORTS = 0x00;
    static constexpr uint16_t PARALLEL_PORTS = 0x08;
    static constexpr uint16_t EQUIPMENT = 0x10;
    static constexpr uint16_t MEMORY_SIZE = 0x13;
    static constexpr uint16_t KEYBOARD_FLAGS = 0x17;
    static constexpr uint16_t KEYBOARD_FLAGS_2 = 0x18;
    static constexpr uint16_t ALT_KEYPAD_ENTRY = 0x19;
    static constexpr uint16_t KEYBOARD_HEAD = 0x1A;
    static constexpr uint16_t KEYBOARD_TAIL = 0x1C;
    static constexpr uint16_t KEYBOARD_BUFFER = 0x1E;
    static constexpr uint16_t KEYBOARD_BUFFER_LIMIT = 0x3E;
    static constexpr uint16_t TICK_COUNT = 0x6C;
    static constexpr uint16_t MIDNIGHT_FLAG = 0x70;
    static constexpr uint16_t BREAK_FLAG = 0x71;
    static constexpr uint16_t PRINTER_TIMEOUTS = 0x78;
    static constexpr uint16_t KEYBOARD_BUFFER_START = 0x80;
    static constexpr uint16_t KEYBOARD_BUFFER_END = 0x82;
    static constexpr uint16_t VIDEO_MODE = 0x49;
    static constexpr uint16_t VIDEO_COLUMNS = 0x4A;
    static constexpr uint16_t VIDEO_PAGE_SIZE = 0x4C;
    static constexpr uint16_t VIDEO_PAGE_OFFSET = 0x4E;
    static constexpr uint16_t CURSOR_POSITIONS = 0x50;
    static constexpr uint16_t CURSOR_SHAPE = 0x60;
    static constexpr uint16_t ACTIVE_PAGE = 0x62;
    static constexpr uint16_t CRTC_PORT = 0x63;
    static constexpr uint16_t MODE_CONTROL = 0x65;
    static constexpr uint16_t CGA_PALETTE = 0x66;
    static constexpr uint16_t VIDEO_ROWS_MINUS_1 = 0x84;
    static constexpr uint16_t CHARACTER_HEIGHT = 0x85;
    static constexpr uint16_t EGA_CONTROL = 0x87;
    static constexpr uint16_t EGA_SWITCHES = 0x88;
    static constexpr uint16_t VGA_CONTROL = 0x89;
    static constexpr uint16_t DISPLAY_COMBINATION_INDEX = 0x8A;
    static constexpr uint16_t KEYBOARD_FLAGS_3 = 0x96;
    static constexpr uint16_t KEYBOARD_LEDS = 0x97;
    static constexpr int VIDEO_PAGE_SLOTS = 8;
    static constexpr uint16_t SIZE = 0x100;

    explicit BiosDataArea(Memory& memory) : m_memory(memory) {}

    // Clears the area and fills in what POST leaves there.
    void initialise(const BiosConfig& config);

    uint16_t serial_port(int index) const;
    void set_serial_port(int index, uint16_t base);
    uint16_t parallel_port(int index) const;
    void set_parallel_port(int index, uint16_t base);
    uint8_t printer_timeout(int index) const;
    void set_printer_timeout(int index, uint8_t units);

    uint16_t equipment() const { return read16(EQUIPMENT); }
    void set_equipment(uint16_t value) { write16(EQUIPMENT, value); }
    void set_initial_video_mode(InitialVideoMode mode);

    uint16_t memory_size_kb() const { return read16(MEMORY_SIZE); }
    void set_memory_size_kb(uint16_t kb) { write16(MEMORY_SIZE, kb); }

    uint32_t tick_count() const { return m_memory.read32(BIOS_DATA_SEGMENT, TICK_COUNT); }
    void set_tick_count(uint32_t ticks) { m_memory.write32(BIOS_DATA_SEGMENT, TICK_COUNT, ticks); }
    uint8_t midnight_flag() const { return m_memory.read8(BIOS_DATA_SEGMENT, MIDNIGHT_FLAG); }
    void set_midnight_flag(uint8_t flag) { m_memory.write8(BIOS_DATA_SEGMENT, MIDNIGHT_FLAG, flag); }

    // Offsets relative to segment 0040h.
    uint16_t keyboard_head() const { return read16(KEYBOARD_HEAD); }
    void set_keyboard_head(uint16_t offset) { write16(KEYBOARD_HEAD, offset); }
    uint16_t keyboard_tail() const { return read16(KEYBOARD_TAIL); }
    void set_keyboard_tail(uint16_t offset) { write16(KEYBOARD_TAIL, offset); }
    uint16_t keyboard_buffer_start() const { return read16(KEYBOARD_BUFFER_START); }
    uint16_t keyboard_buffer_end() const { return read16(KEYBOARD_BUFFER_END); }
    uint16_t keyboard_word(uint16_t offset) const { return read16(offset); }
    void set_keyboard_word(uint16_t offset, uint16_t key) { write16(offset, key); }
    uint8_t keyboard_flags() const { return read8(KEYBOARD_FLAGS); }
    void set_keyboard_flags(uint8_t flags) { write8(KEYBOARD_FLAGS, flags); }
    uint8_t keyboard_flags_2() const { return read8(KEYBOARD_FLAGS_2); }
    void set_keyboard_flags_2(uint8_t flags) { write8(KEYBOARD_FLAGS_2, flags); }
    uint8_t keyboard_flags_3() const { return read8(KEYBOARD_FLAGS_3); }
    void set_keyboard_flags_3(uint8_t flags) { write8(KEYBOARD_FLAGS_3, flags); }
    uint8_t keyboard_leds() const { return read8(KEYBOARD_LEDS); }
    void set_keyboard_leds(uint8_t leds) { write8(KEYBOARD_LEDS, leds); }
    uint8_t alt_keypad_entry() const { return read8(ALT_KEYPAD_ENTRY); }
    void set_alt_keypad_entry(uint8_t value) { write8(ALT_KEYPAD_ENTRY, value); }
    // Sets or clears `bits` of one of the keyboard's flag bytes (KEYBOARD_FLAGS, _2, _3).
    void set_keyboard_flag_bits(uint16_t field, uint8_t bits, bool on) {
        const uint8_t value = read8(field);
        write8(field, on ? uint8_t(value | bits) : uint8_t(value & ~bits));
    }
    uint8_t break_flag() const { return read8(BREAK_FLAG); }
    void set_break_flag(uint8_t flag) { write8(BREAK_FLAG, flag); }

    // Video fields, written by the video BIOS; programs PEEK them.
    uint8_t video_mode() const { return read8(VIDEO_MODE); }
    void set_video_mode(uint8_t mode) { write8(VIDEO_MODE, mode); }
    uint16_t video_columns() const { return read16(VIDEO_COLUMNS); }
    void set_video_columns(uint16_t columns) { write16(VIDEO_COLUMNS, columns); }
    uint16_t video_page_size() const { return read16(VIDEO_PAGE_SIZE); }
    void set_video_page_size(uint16_t bytes) { write16(VIDEO_PAGE_SIZE, bytes); }
    uint16_t video_page_offset() const { return read16(VIDEO_PAGE_OFFSET); }
    void set_video_page_offset(uint16_t offset) { write16(VIDEO_PAGE_OFFSET, offset); }
    // Row in the high byte, column in the low byte.
    uint16_t cursor_position(int page) const;
    void set_cursor_position(int page, uint16_t row_column);
    uint16_t cursor_shape() const { return read16(CURSOR_SHAPE); }
    void set_cursor_shape(uint16_t start_end) { write16(CURSOR_SHAPE, start_end); }
    uint8_t active_page() const { return read8(ACTIVE_PAGE); }
    void set_active_page(uint8_t page) { write8(ACTIVE_PAGE, page); }
    uint16_t crtc_port() const { return read16(CRTC_PORT); }
    void set_crtc_port(uint16_t port) { write16(CRTC_PORT, port); }
    uint8_t mode_control() const { return read8(MODE_CONTROL); }
    void set_mode_control(uint8_t value) { write8(MODE_CONTROL, value); }
    uint8_t cga_palette() const { return read8(CGA_PALETTE); }
    void set_cga_palette(uint8_t value) { write8(CGA_PALETTE, value); }
    uint8_t video_rows_minus_1() const { return read8(VIDEO_ROWS_MINUS_1); }
    void set_video_rows_minus_1(uint8_t rows) { write8(VIDEO_ROWS_MINUS_1, rows); }
    uint16_t character_height() const { return read16(CHARACTER_HEIGHT); }
    void set_character_height(uint16_t lines) { write16(CHARACTER_HEIGHT, lines); }
    uint8_t ega_control() const { return read8(EGA_CONTROL); }
    void set_ega_control(uint8_t value) { write8(EGA_CONTROL, value); }
    uint8_t ega_switches() const { return read8(EGA_SWITCHES); }
    void set_ega_switches(uint8_t value) { write8(EGA_SWITCHES, value); }
    uint8_t vga_control() const { return read8(VGA_CONTROL); }
    void set_vga_control(uint8_t value) { write8(VGA_CONTROL, value); }
    uint8_t display_combination_index() const { return read8(DISPLAY_COMBINATION_INDEX); }
    void set_display_combination_index(uint8_t index) { write8(DISPLAY_COMBINATION_INDEX, index); }

private:
    uint8_t read8(uint16_t offset) const { return m_memory.read8(BIOS_DATA_SEGMENT, offset); }
    void write8(uint16_t offset, uint8_t value) { m_memory.write8(BIOS_DATA_SEGMENT, offset, value); }
    uint16_t read16(uint16_t offset) const { return m_memory.read16(BIOS_DATA_SEGMENT, offset); }
    void write16(uint16_t offset, uint16_t value) { m_memory.write16(BIOS_DATA_SEGMENT, offset, value); }

    Memory& m_memory;
};

}  // namespace basrun::platform
