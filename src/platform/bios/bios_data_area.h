#pragma once
// Typed access to the BIOS data area at 0040:0000 (only the fields the BIOS parts use).
//
//   offset  size  field
//   00h     2x4   COM1-COM4 base I/O addresses, 0 when absent
//   08h     2x3   LPT1-LPT3 base I/O addresses, 0 when absent
//   10h     2     equipment word (below)
//   13h     2     conventional memory in KB
//   1Ah     2     keyboard buffer head: offset from 0040:0000 of the next key to read
//   1Ch     2     keyboard buffer tail: offset where the next key is stored (head = tail: empty)
//   1Eh     32    keyboard buffer of 16 words (default placement)
//   6Ch     4     timer ticks since midnight
//   70h     1     midnight flag: non-zero once the tick count wrapped past 24 hours
//   80h     2     keyboard buffer start offset
//   82h     2     keyboard buffer end offset (one past the last word)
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
    static constexpr uint16_t KEYBOARD_HEAD = 0x1A;
    static constexpr uint16_t KEYBOARD_TAIL = 0x1C;
    static constexpr uint16_t KEYBOARD_BUFFER = 0x1E;
    static constexpr uint16_t KEYBOARD_BUFFER_LIMIT = 0x3E;
    static constexpr uint16_t TICK_COUNT = 0x6C;
    static constexpr uint16_t MIDNIGHT_FLAG = 0x70;
    static constexpr uint16_t KEYBOARD_BUFFER_START = 0x80;
    static constexpr uint16_t KEYBOARD_BUFFER_END = 0x82;
    static constexpr uint16_t SIZE = 0x100;

    explicit BiosDataArea(Memory& memory) : m_memory(memory) {}

    // Clears the area and fills in what POST leaves there.
    void initialise(const BiosConfig& config);

    uint16_t serial_port(int index) const;
    void set_serial_port(int index, uint16_t base);
    uint16_t parallel_port(int index) const;
    void set_parallel_port(int index, uint16_t base);

    uint16_t equipment() const { return read16(EQUIPMENT); }
    void set_equipment(uint16_t value) { write16(EQUIPMENT, value); }
    void set_initial_video_mode(InitialVideoMode mode);

    uint16_t memory_size_kb() const { return read16(MEMORY_SIZE); }
    void set_memory_size_kb(uint16_t kb) { write16(MEMORY_SIZE, kb); }

    uint32_t tick_count() const { return m_memory.read32(BIOS_DATA_SEGMENT, TICK_COUNT); }
    void set_tick_count(uint32_t ticks) { m_memory.write32(BIOS_DATA_SEGMENT, TICK_COUNT, ticks); }
    uint8_t midnight_flag() const { return m_memory.read8(BIOS_DATA_SEGMENT, MIDNIGHT_FLAG); }
    void set_midnight_flag(uint8_t flag) {
        m_memory.write8(BIOS_DATA_SEGMENT, MIDNIGHT_FLAG, flag);
    }

    // Offsets relative to segment 0040h.
    uint16_t keyboard_head() const { return read16(KEYBOARD_HEAD); }
    void set_keyboard_head(uint16_t offset) { write16(KEYBOARD_HEAD, offset); }
    uint16_t keyboard_tail() const { return read16(KEYBOARD_TAIL); }
    void set_keyboard_tail(uint16_t offset) { write16(KEYBOARD_TAIL, offset); }
    uint16_t keyboard_buffer_start() const { return read16(KEYBOARD_BUFFER_START); }
    uint16_t keyboard_buffer_end() const { return read16(KEYBOARD_BUFFER_END); }

private:
    uint16_t read16(uint16_t offset) const { return m_memory.read16(BIOS_DATA_SEGMENT, offset); }
    void write16(uint16_t offset, uint16_t value) {
        m_memory.write16(BIOS_DATA_SEGMENT, offset, value);
    }

    Memory& m_memory;
};

}  // namespace basrun::platform
