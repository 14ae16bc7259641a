/*
 * Carries out the INT 10h services for modes, cursor, display pages, scan lines and adapter
 * information, keeping three records in step: this object's members, the BIOS data area that
 * programs read, and the adapter's registers. Control starts at install, which fills the ROM,
 * vectors and control bytes and then calls set_mode, which depends on them. set_mode rebuilds the
 * rest from one mode table entry, and the cursor and page functions then change parts of it. The
 * information functions change no display state; they answer from the configuration, the members
 * and the data area.
 */
#include "platform/bios/video_bios.h"
#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"

#include <algorithm>

#include "platform/bios/bios_data_area.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native.h"
#include "platform/ports.h"
#include "platform/work_meter.h"

namespace basrun::platform {

namespace {

// Bits of the EGA control byte in the data area. Two bits from bit 5 up hold the memory size in 64
// KB steps less one, so 256 KB gives 3 and adds 60h.
constexpr uint8_t EGA_CONTROL_KEEP_MEMORY = 0x80;
constexpr uint8_t EGA_CONTROL_MONOCHROME = 0x02;
constexpr int EGA_CONTROL_MEMORY_SHIFT = 5;
constexpr uint8_t VGA_CONTROL_ACTIVE = 0x01;
// With neither this bit nor the 200-line bit set, text modes have 350 lines.
constexpr uint8_t VGA_CONTROL_400_LINES = 0x10;
constexpr uint8_t VGA_CONTROL_200_LINES = 0x80;

uint8_t start_up_mode(const DisplayConfig& config) { return is_monochrome_display(config) ? 0x07 : 0x03; }

// The EGA's configuration switches for its monitor: 9 enhanced, 11 monochrome, 8 colour.
uint8_t ega_switch_setting(const DisplayConfig& config) {
    switch (config.monitor) {
        case Monitor::Enhanced: return 0x09;
        case Monitor::Mono:
        case Monitor::AnalogMono: return 0x0B;
        case Monitor::Colour:
        case Monitor::AnalogColour: return 0x08;
    }
    // A monitor value matching none of the cases counts as enhanced.
    return 0x09;
}

}  // namespace

// Touches no hardware and only gives the members a valid start; the mode takes effect in install.
// m_page_bytes is read through m_mode, so m_mode has to stay declared before it in the class.
VideoBios::VideoBios(Memory& memory, PortBus& ports, BiosDataArea& data_area, const DisplayConfig& config)
    : m_memory(memory),
      m_ports(ports),
      m_data_area(data_area),
      m_config(config),
      m_rom(memory),
      m_mode(find_video_mode(start_up_mode(config))),
      m_page_bytes(m_mode->page_bytes) {}

// The order matters: set_mode comes last because it reads the control bytes written here, the EGA
// byte to update its keep-memory bit and the VGA byte to find the text scan lines.
void VideoBios::install(NativeCodeArea& code_area) {
    m_rom.install(m_config);
    // A vector is a four-byte far address, hence the multiplication by 4. The bound handler
    // captures this object, which must therefore live as long as INT 10h can be called.
    m_memory.write_far(0, VIDEO_INTERRUPT * 4,
                       code_area.bind_interrupt("int 10h video", [this](Cpu& cpu) { interrupt_10h(cpu.regs()); }));
    m_memory.write_far(0, FONT_UPPER_VECTOR * 4, {VIDEO_ROM_SEGMENT, FONT_8X8_UPPER_OFFSET});
    m_memory.write_far(0, GRAPHICS_FONT_VECTOR * 4, VideoRom::font(8));

    if (is_ega_family()) {
        const uint8_t memory_code = uint8_t(video_memory_kb(m_config) / 64 - 1);
        // A 256 KB card gives memory code 3 and control 60h, or 62h on a monochrome display.
        // Larger sizes are held at 3, since the field has two bits.
        uint8_t control = uint8_t(std::min<uint8_t>(memory_code, 3) << EGA_CONTROL_MEMORY_SHIFT);
        if (is_monochrome_display(m_config)) control |= EGA_CONTROL_MONOCHROME;
        m_data_area.set_ega_control(control);
        m_data_area.set_ega_switches(ega_switch_setting(m_config));
    }
    if (m_config.adapter == DisplayAdapter::Vga || m_config.adapter == DisplayAdapter::Mcga)
        m_data_area.set_vga_control(VGA_CONTROL_ACTIVE | VGA_CONTROL_400_LINES);
    set_mode(start_up_mode(m_config));
}

void VideoBios::charge_steps(uint64_t steps) {
    if (m_work) m_work->charge_bytes(steps * BYTES_PER_INSTRUCTION);
}

// An unsupported mode returns false before anything changes, so the old mode stays whole.
// Otherwise the steps build on each other: the helpers below look at m_mode, and memory is cleared
// only once the adapter is programmed for the new mode.
bool VideoBios::set_mode(uint8_t number, ClearMemory clear) {
    if (!video_mode_supported(number, m_config)) return false;
    const VideoMode& mode = *find_video_mode(number);
    // Leaving mode 40h: the descriptor address has been covering the EGA control byte, so the
    // saved value goes back before it is read and updated below. Without this, part of an address
    // would be taken for control bits.
    if (m_covered_ega_control) m_data_area.set_ega_control(*m_covered_ega_control);
    m_covered_ega_control.reset();
    m_mode = &mode;
    program_hardware(mode);
    if (clear == ClearMemory::Yes) clear_video_memory(mode);
    const uint8_t cell = character_height_for(mode, m_config, text_scan_lines());
    // Text glyphs are displayed from plane 2, which graphics modes use for pixels, so the font is
    // loaded again at each text mode set, even when memory is kept.
    if (is_text_mode() && is_ega_family()) write_font_plane(0, VideoRom::font(cell), cell, 0, 256);

    m_data_area.set_video_mode(number);
    m_data_area.set_video_columns(mode.columns);
    m_data_area.set_video_page_offset(0);
    for (int page = 0; page < BiosDataArea::VIDEO_PAGE_SLOTS; ++page) m_data_area.set_cursor_position(page, 0);
    m_data_area.set_active_page(0);
    m_data_area.set_crtc_port(crtc_port());
    if (is_ega_family()) {
        // Bit 7 records whether this mode set kept the memory; the other control bits carry over.
        const uint8_t keep = clear == ClearMemory::No ? EGA_CONTROL_KEEP_MEMORY : 0;
        m_data_area.set_ega_control(uint8_t((m_data_area.ega_control() & ~EGA_CONTROL_KEEP_MEMORY) | keep));
    }
    record_text_geometry(mode.rows, cell);
    m_page_bytes = mode.page_bytes;
    m_data_area.set_video_page_size(mode.page_bytes);
    // Must follow the control and geometry updates above: the far address overwrites the bytes
    // that hold rows, character height and control. The finished control byte is saved first so
    // the next mode set can restore it.
    if (uses_character_table()) {
        if (is_ega_family()) m_covered_ega_control = m_data_area.ega_control();
        m_memory.write_far(BIOS_DATA_SEGMENT, BiosDataArea::VIDEO_ROWS_MINUS_1, VideoRom::character_table());
    }
    // Only a 40-column text mode is recorded as 40x25; colour graphics modes count as 80x25 even
    // when they have 40 columns.
    const uint16_t initial = mode.monochrome ? uint16_t(InitialVideoMode::Monochrome80x25)
                             : mode.columns == 40 && mode.layout == VideoLayout::Text
                                 ? uint16_t(InitialVideoMode::Colour40x25)
                                 : uint16_t(InitialVideoMode::Colour80x25);
    m_data_area.set_equipment(
        uint16_t((m_data_area.equipment() & ~equipment::VIDEO_MASK) | initial << equipment::VIDEO_SHIFT));
    m_memory.write_far(0, GRAPHICS_FONT_VECTOR * 4, VideoRom::font(is_text_mode() ? 8 : cell));
    // The cursor takes the last two lines of the cell: 14 and 15 for a 16-line character, 6 and 7
    // for an 8-line one.
    if (is_text_mode())
        set_cursor_shape(uint8_t(cell - 2), uint8_t(cell - 1));
    else
        m_data_area.set_cursor_shape(0);
    update_hardware_cursor();
    return true;
}

// The rows and the character height, where the BIOS keeps them and where programs read them.
void VideoBios::record_text_geometry(uint8_t rows, uint8_t height) {
    // The members are updated on every adapter, but the data area only where it has these fields.
    // In mode 40h the descriptor address occupies them, and writing rows there would corrupt it.
    m_rows = rows;
    m_character_height = height;
    if (!is_ega_family() || uses_character_table()) return;
    m_data_area.set_video_rows_minus_1(uint8_t(rows - 1));
    m_data_area.set_character_height(height);
}

// Only a VGA can choose; other adapters get the configuration's default. If both line bits are
// set, 400 wins.
ScanLines VideoBios::text_scan_lines() const {
    if (m_config.adapter != DisplayAdapter::Vga) return default_text_scan_lines(m_config);
    const uint8_t control = m_data_area.vga_control();
    if ((control & VGA_CONTROL_400_LINES) != 0) return ScanLines::Lines400;
    return (control & VGA_CONTROL_200_LINES) != 0 ? ScanLines::Lines200 : ScanLines::Lines350;
}

// Only stores the choice; set_mode picks it up through text_scan_lines. Both bits are cleared
// first because 350 lines is expressed by having neither.
bool VideoBios::select_scan_lines(ScanLines lines) {
    if (m_config.adapter != DisplayAdapter::Vga) return false;
    uint8_t control = uint8_t(m_data_area.vga_control() & ~(VGA_CONTROL_400_LINES | VGA_CONTROL_200_LINES));
    if (lines == ScanLines::Lines400) control |= VGA_CONTROL_400_LINES;
    if (lines == ScanLines::Lines200) control |= VGA_CONTROL_200_LINES;
    m_data_area.set_vga_control(control);
    return true;
}

FarAddress VideoBios::character_table() const {
    // Read from memory on each call, so a descriptor address that a program stores there itself is
    // followed.
    return m_memory.read_far(BIOS_DATA_SEGMENT, BiosDataArea::VIDEO_ROWS_MINUS_1);
}

void VideoBios::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    m_data_area.set_cursor_shape(uint16_t(start_line << 8 | end_line));
    write_crtc(0x0A, start_line);
    write_crtc(0x0B, end_line);
}

// Each page keeps its own position, row in the high byte: row 12, column 40 is 0C28h. For a page
// not on display only the stored position changes, and a page without a slot is ignored.
void VideoBios::set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
    if (page >= BiosDataArea::VIDEO_PAGE_SLOTS) return;
    m_data_area.set_cursor_position(page, uint16_t(row << 8 | column));
    if (page == active_page()) update_hardware_cursor();
}

CursorState VideoBios::cursor(uint8_t page) const {
    // A page number past the last slot is answered with the last slot's position.
    const uint16_t position = m_data_area.cursor_position(std::min<uint8_t>(page, BiosDataArea::VIDEO_PAGE_SLOTS - 1));
    const uint16_t shape = m_data_area.cursor_shape();
    return {uint8_t(position >> 8), uint8_t(position), uint8_t(shape >> 8), uint8_t(shape)};
}

uint8_t VideoBios::active_page() const { return m_data_area.active_page(); }

bool VideoBios::set_active_page(uint8_t page) {
    if (page >= video_page_count(*m_mode, m_config)) return false;
    // With pages of 4096 bytes, page 1 of a text mode has byte offset 1000h and start address
    // 0800h, written as 08h and 00h.
    const uint16_t offset = uint16_t(page * m_page_bytes);
    m_data_area.set_active_page(page);
    m_data_area.set_video_page_offset(offset);
    // Text memory is addressed in words by the CRT controller, planar memory in bytes.
    const uint16_t start = m_mode->layout == VideoLayout::Text ? uint16_t(offset / 2) : offset;
    // Hercules graphics pages are switched by bit 7 of the mode control port, not by the start
    // address. The port cannot be read back, so the data area keeps a copy.
    if (m_config.adapter == DisplayAdapter::Hercules && m_mode->layout == VideoLayout::FourBank) {
        const uint8_t control = uint8_t(page == 0 ? 0x0A : 0x8A);
        m_ports.out8(MonochromeAdapter::MODE_CONTROL_PORT, control);
        m_data_area.set_mode_control(control);
    } else {
        write_crtc(0x0C, uint8_t(start >> 8));
        write_crtc(0x0D, uint8_t(start));
    }
    update_hardware_cursor();
    return true;
}

FarAddress VideoBios::font_address(uint8_t which) const {
    // Numbers 0 and 1 read the live vectors and so return a font a program has installed; 2 to 7
    // point into the ROM whatever the vectors hold. Unknown numbers give 0000:0000.
    switch (which) {
        case 0: return m_memory.read_far(0, FONT_UPPER_VECTOR * 4);
        case 1: return m_memory.read_far(0, GRAPHICS_FONT_VECTOR * 4);
        case 2: return VideoRom::font(14);
        case 3: return VideoRom::font(8);
        case 4: return {VIDEO_ROM_SEGMENT, FONT_8X8_UPPER_OFFSET};
        case 5: return VideoRom::alternate_glyphs();
        case 6: return VideoRom::font(16);
        case 7: return VideoRom::alternate_glyphs();
        default: return {0, 0};
    }
}

std::optional<EgaInformation> VideoBios::ega_information() const {
    if (!is_ega_family() || m_config.adapter == DisplayAdapter::Mcga) return std::nullopt;
    return EgaInformation{uint8_t(is_monochrome_display(m_config) ? 1 : 0),
                          uint8_t(std::min(video_memory_kb(m_config) / 64 - 1, 3)), 0x00, ega_switch_setting(m_config)};
}

// The active display's code is in the low byte and the alternate's in the high byte, which stays 0
// here. write_functionality_state also uses an empty answer as its sign that the service does not
// exist.
std::optional<uint16_t> VideoBios::display_combination() const {
    const bool mono = is_monochrome_display(m_config);
    switch (m_config.adapter) {
        case DisplayAdapter::Vga: return mono ? display_code::VGA_MONO : display_code::VGA_COLOUR;
        case DisplayAdapter::Mcga: return mono ? display_code::MCGA_MONO : display_code::MCGA_COLOUR;
        default: return std::nullopt;
    }
}

std::optional<uint16_t> VideoBios::hercules_driver_answer() const {
    if (m_config.adapter != DisplayAdapter::Hercules) return std::nullopt;
    return uint16_t(0x0100);  // DH 1: 64 KB; DL 0: a Hercules card
}

bool VideoBios::write_functionality_state(FarAddress buffer) {
    const auto combination = display_combination();
    if (!combination) return false;
    const uint16_t s = buffer.segment;
    const uint16_t o = buffer.offset;
    // Clears the whole 64-byte table, so fields not written below read as 0. Nothing is written
    // before the adapter check above.
    m_memory.fill(s, o, 0x40, 0);
    m_memory.write_far(s, o, VideoRom::static_functionality());
    m_memory.write8(s, uint16_t(o + 0x04), m_data_area.video_mode());
    m_memory.write16(s, uint16_t(o + 0x05), m_data_area.video_columns());
    m_memory.write16(s, uint16_t(o + 0x07), m_data_area.video_page_size());
    m_memory.write16(s, uint16_t(o + 0x09), m_data_area.video_page_offset());
    for (int page = 0; page < BiosDataArea::VIDEO_PAGE_SLOTS; ++page)
        m_memory.write16(s, uint16_t(o + 0x0B + 2 * page), m_data_area.cursor_position(page));
    m_memory.write16(s, uint16_t(o + 0x1B), m_data_area.cursor_shape());
    m_memory.write8(s, uint16_t(o + 0x1D), m_data_area.active_page());
    m_memory.write16(s, uint16_t(o + 0x1E), m_data_area.crtc_port());
    m_memory.write8(s, uint16_t(o + 0x20), m_data_area.mode_control());
    m_memory.write8(s, uint16_t(o + 0x21), m_data_area.cga_palette());
    // Rows and height come from the members, because in mode 40h the data area holds an address in
    // their place.
    m_memory.write8(s, uint16_t(o + 0x22), m_rows);
    m_memory.write16(s, uint16_t(o + 0x23), m_character_height);
    m_memory.write8(s, uint16_t(o + 0x25), uint8_t(*combination));
    m_memory.write8(s, uint16_t(o + 0x26), display_code::NONE);
    // Text counts as 4 bits, so 16 colours; a graphics mode with 2 bits per pixel gives 4.
    // Monochrome modes report 0.
    const uint16_t colours = m_mode->monochrome ? 0
                             : m_mode->layout == VideoLayout::Linear256
                                 ? 256
                                 : uint16_t(1u << (m_mode->layout == VideoLayout::Text ? 4 : m_mode->bits_per_pixel));
    m_memory.write16(s, uint16_t(o + 0x27), colours);
    m_memory.write8(s, uint16_t(o + 0x29), video_page_count(*m_mode, m_config));
    const uint16_t lines = is_text_mode() ? scan_line_count(text_scan_lines()) : m_mode->height;
    // Codes rise with the line count: 200 gives 0, 350 gives 1, 400 gives 2 and 480 gives 3.
    const uint8_t scan_code = lines <= 200 ? 0 : lines <= 350 ? 1 : lines <= 400 ? 2 : 3;
    m_memory.write8(s, uint16_t(o + 0x2A), scan_code);
    m_memory.write8(s, uint16_t(o + 0x31), uint8_t(std::min(video_memory_kb(m_config) / 64 - 1, 3)));
    return true;
}

}  // namespace basrun::platform
