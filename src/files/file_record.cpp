/*
 * Guards the buffer of a file record, whose length is read back from emulated memory and so is
 * checked again at each byte access.
 */
#include "files/file_record.h"

#include "core/basic_error.h"
#include "core/runtime.h"

namespace basrun::files {

void FileRecord::damaged() const { core::raise_error(*m_runtime, abi::error::STRING_SPACE_CORRUPT); }

void FileRecord::set_record_length(uint16_t length) const {
    // The sum is taken in 32 bits, since a length near 65535 would wrap in 16 bits and pass the
    // test.
    if (uint32_t(field::BUFFER) + length > m_room) damaged();
    set_word(field::RECORD_LENGTH, length);
}

uint8_t FileRecord::buffer_byte(uint16_t index) const {
    const uint16_t length = record_length();
    if (index >= length || uint32_t(field::BUFFER) + length > m_room) damaged();
    return byte(uint16_t(field::BUFFER + index));
}

void FileRecord::set_buffer_byte(uint16_t index, uint8_t value) const {
    const uint16_t length = record_length();
    if (index >= length || uint32_t(field::BUFFER) + length > m_room) damaged();
    m_memory->write8(m_segment, uint16_t(m_offset + field::BUFFER + index), value);
}

std::string FileRecord::path() const {
    std::string text;
    const uint32_t start = uint32_t(field::BUFFER) + record_length();
    // A record length that places the start beyond the room gives an empty path.
    for (uint32_t at = start; at < m_room; ++at) {
        const uint8_t c = byte(uint16_t(at));
        if (c == 0) return text;
        text.push_back(char(c));
    }
    return text;
}

}  // namespace basrun::files
