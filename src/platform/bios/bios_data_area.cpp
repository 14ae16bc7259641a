/*
 * Turns a BiosConfig into the starting contents of segment 0040h and gives indexed access to the
 * port, printer time-out and cursor tables there. Nothing is cached: the accessors go straight to
 * emulated memory, so a value a program pokes is what the next read returns. initialise has to run
 * before KeyboardBios::install, because it zeroes the whole area, including the keyboard flags
 * that install sets.
 */
#include "platform/bios/bios_data_area.h"

#include <algorithm>
#include <cassert>

namespace basrun::platform {

namespace {

// Counts non-zero entries wherever they stand, so the count matches the filled slots from the
// first one up only if the list has no gaps.
template <size_t N>
uint16_t present_count(const std::array<uint16_t, N>& bases) {
    return uint16_t(std::count_if(bases.begin(), bases.end(), [](uint16_t b) { return b != 0; }));
}

}  // namespace

// The default configuration gives 5402h: 0002h coprocessor, 0400h two serial ports, 1000h game
// port and 4000h one printer.
uint16_t equipment_word_for(const BiosConfig& config) {
    uint16_t word = 0;
    // With no drives the count field must stay 0, since -1 masked to two bits would read as four
    // drives.
    if (config.floppy_drives > 0) {
        word |= equipment::FLOPPY_PRESENT;
        // Two bits hold one to four drives as 0 to 3; the mask keeps a larger number out of the
        // bits above.
        word |= uint16_t(((config.floppy_drives - 1) & 3) << equipment::FLOPPY_COUNT_SHIFT);
    }
    if (config.math_coprocessor) word |= equipment::COPROCESSOR;
    word |= uint16_t(uint16_t(config.initial_video_mode) << equipment::VIDEO_SHIFT);
    word |= uint16_t(present_count(config.serial_ports) << equipment::SERIAL_COUNT_SHIFT);
    if (config.game_port) word |= equipment::GAME_PORT;
    word |= uint16_t(present_count(config.parallel_ports) << equipment::PRINTER_COUNT_SHIFT);
    return word;
}

void BiosDataArea::initialise(const BiosConfig& config) {
    m_memory.fill(BIOS_DATA_SEGMENT, 0, SIZE, 0);
    for (int index = 0; index < SERIAL_PORT_SLOTS; ++index) {
        set_serial_port(index, config.serial_ports[index]);
    }
    for (int index = 0; index < PARALLEL_PORT_SLOTS; ++index) {
        set_parallel_port(index, config.parallel_ports[index]);
        set_printer_timeout(index, PRINTER_TIMEOUT_DEFAULT);
    }
    set_equipment(equipment_word_for(config));
    set_memory_size_kb(config.memory_kb);
    // Equal head and tail mean an empty buffer; both must lie between the start and end offsets
    // written below.
    set_keyboard_head(KEYBOARD_BUFFER);
    set_keyboard_tail(KEYBOARD_BUFFER);
    write16(KEYBOARD_BUFFER_START, KEYBOARD_BUFFER);
    write16(KEYBOARD_BUFFER_END, KEYBOARD_BUFFER_LIMIT);
}

uint16_t BiosDataArea::serial_port(int index) const {
    assert(index >= 0 && index < SERIAL_PORT_SLOTS);
    return read16(uint16_t(SERIAL_PORTS + 2 * index));
}

void BiosDataArea::set_serial_port(int index, uint16_t base) {
    assert(index >= 0 && index < SERIAL_PORT_SLOTS);
    write16(uint16_t(SERIAL_PORTS + 2 * index), base);
}

uint16_t BiosDataArea::parallel_port(int index) const {
    assert(index >= 0 && index < PARALLEL_PORT_SLOTS);
    return read16(uint16_t(PARALLEL_PORTS + 2 * index));
}

void BiosDataArea::set_parallel_port(int index, uint16_t base) {
    assert(index >= 0 && index < PARALLEL_PORT_SLOTS);
    write16(uint16_t(PARALLEL_PORTS + 2 * index), base);
}

uint8_t BiosDataArea::printer_timeout(int index) const {
    assert(index >= 0 && index < PARALLEL_PORT_SLOTS);
    return read8(uint16_t(PRINTER_TIMEOUTS + index));
}

void BiosDataArea::set_printer_timeout(int index, uint8_t units) {
    assert(index >= 0 && index < PARALLEL_PORT_SLOTS);
    write8(uint16_t(PRINTER_TIMEOUTS + index), units);
}

uint16_t BiosDataArea::cursor_position(int page) const {
    assert(page >= 0 && page < VIDEO_PAGE_SLOTS);
    return read16(uint16_t(CURSOR_POSITIONS + 2 * page));
}

void BiosDataArea::set_cursor_position(int page, uint16_t row_column) {
    assert(page >= 0 && page < VIDEO_PAGE_SLOTS);
    write16(uint16_t(CURSOR_POSITIONS + 2 * page), row_column);
}

// Replaces bits 5-4 and keeps the rest: 5402h with Monochrome80x25 becomes 5432h. Before :: only
// namespaces and types are looked up, so equipment:: is the namespace even though the member
// function equipment() is in scope.
void BiosDataArea::set_initial_video_mode(InitialVideoMode mode) {
    const uint16_t others = uint16_t(equipment() & ~equipment::VIDEO_MASK);
    set_equipment(uint16_t(others | uint16_t(mode) << equipment::VIDEO_SHIFT));
}

}  // namespace basrun::platform
