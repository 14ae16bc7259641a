#pragma once
// A FileRecord in emulated memory (abi/file_record.h has its layout): typed reads and writes of
// its fields, and of its buffer within the room its block gives it. Every value comes from
// emulated memory and is untrusted: a record length or index that would reach past the block
// raises error 0 ("String space corrupt"), which ends the program as fatal, never a host fault.

#include <cstdint>
#include <string>

#include "abi/file_record.h"
#include "core/runtime.h"
#include "platform/memory.h"

namespace basrun::files {

using abi::DeviceCode;
using abi::OpenMode;
namespace file_flag = abi::file_flag;
namespace field = abi::file_record;

class FileRecord {
public:
    // `room`: the bytes of the block's data area, which the record must stay inside.
    FileRecord(core::Runtime& runtime, uint16_t offset, uint16_t room, uint8_t number)
        : m_runtime(&runtime),
          m_memory(&runtime.memory()),
          m_segment(runtime.state().segment()),
          m_offset(offset),
          m_room(room),
          m_number(number) {
        need(field::SHORT_BYTES);
    }

    uint16_t offset() const { return m_offset; }
    uint8_t number() const { return m_number; }
    uint16_t room() const { return m_room; }

    OpenMode mode() const { return OpenMode(byte(field::MODE)); }
    void set_mode(OpenMode mode) const { set_byte(field::MODE, uint8_t(mode)); }
    uint16_t handle() const { return word(field::HANDLE); }
    void set_handle(uint16_t handle) const { set_word(field::HANDLE, handle); }
    DeviceCode device() const { return DeviceCode(int8_t(byte(field::DEVICE))); }
    void set_device(DeviceCode device) const { set_byte(field::DEVICE, uint8_t(int8_t(device))); }
    uint8_t width() const { return byte(field::WIDTH); }
    void set_width(uint8_t width) const { set_byte(field::WIDTH, width); }
    uint8_t flags() const { return byte(field::FLAGS); }
    void set_flags(uint8_t flags) const { set_byte(field::FLAGS, flags); }
    bool has(uint8_t flag) const { return (flags() & flag) != 0; }
    void set_flag(uint8_t flag, bool on) const { set_flags(uint8_t(on ? flags() | flag : flags() & ~flag)); }

    // The fields of a record with a buffer; a short record has none of them.
    bool has_buffer() const { return m_room >= field::BUFFER; }
    uint16_t record_length() const { return checked_word(field::RECORD_LENGTH); }
    void set_record_length(uint16_t length) const;
    uint32_t device_words() const { return checked_long(field::DEVICE_WORDS); }
    void set_device_words(uint32_t value) const { set_long(field::DEVICE_WORDS, value); }
    uint32_t position() const { return checked_long(field::POSITION); }
    void set_position(uint32_t position) const { set_long(field::POSITION, position); }
    // Sequential input's count of valid bytes in the buffer: the position's low word.
    uint16_t fill_count() const { return checked_word(field::POSITION); }
    void set_fill_count(uint16_t count) const { set_long(field::POSITION, count); }
    uint16_t buffer_index() const { return checked_word(field::BUFFER_INDEX); }
    void set_buffer_index(uint16_t index) const { set_word(field::BUFFER_INDEX, index); }
    uint8_t column() const { return checked_byte(field::COLUMN); }
    void set_column(uint8_t column) const { set_byte(field::COLUMN, column); }

    // The buffer: record-length bytes from field::BUFFER.
    uint16_t buffer() const { return uint16_t(m_offset + field::BUFFER); }
    uint8_t buffer_byte(uint16_t index) const;
    // Error 0 unless the whole buffer lies inside the record's room.
    void check_buffer() const {
        if (uint32_t(field::BUFFER) + record_length() > m_room) damaged();
    }
    void set_buffer_byte(uint16_t index, uint8_t value) const;
    // The path after the buffer (disk records).
    std::string path() const;

private:
    // Every character of PRINT # and INPUT # passes here: the accesses are inline.
    uint8_t byte(uint16_t at) const { return m_memory->read8(m_segment, uint16_t(m_offset + at)); }
    uint16_t word(uint16_t at) const { return m_memory->read16(m_segment, uint16_t(m_offset + at)); }
    void set_byte(uint16_t at, uint8_t value) const {
        need(uint16_t(at + 1));
        m_memory->write8(m_segment, uint16_t(m_offset + at), value);
    }
    void set_word(uint16_t at, uint16_t value) const {
        need(uint16_t(at + 2));
        m_memory->write16(m_segment, uint16_t(m_offset + at), value);
    }
    void set_long(uint16_t at, uint32_t value) const {
        need(uint16_t(at + 4));
        m_memory->write32(m_segment, uint16_t(m_offset + at), value);
    }
    uint8_t checked_byte(uint16_t at) const {
        need(uint16_t(at + 1));
        return byte(at);
    }
    uint16_t checked_word(uint16_t at) const {
        need(uint16_t(at + 2));
        return word(at);
    }
    uint32_t checked_long(uint16_t at) const {
        need(uint16_t(at + 4));
        return m_memory->read32(m_segment, uint16_t(m_offset + at));
    }
    // A field that lies outside the record's room: the record is damaged.
    void need(uint16_t end) const {
        if (end > m_room) damaged();
    }
    [[noreturn]] void damaged() const;

    core::Runtime* m_runtime;
    platform::Memory* m_memory;
    uint16_t m_segment;
    uint16_t m_offset;
    uint16_t m_room;
    uint8_t m_number;
};

}  // namespace basrun::files
