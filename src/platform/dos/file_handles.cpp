/*
 * Keeps open disk files: a DiskFile moves its own position through reads, writes and seeks, and
 * FileTable holds the files in reference-counted slots. A new entry starts with one reference, and
 * the release that brings the count to 0 frees its slot for reuse. Entry numbers are slot indexes
 * shifted by FIRST_ENTRY.
 */
#include "platform/dos/file_handles.h"

#include <algorithm>
#include <cassert>

namespace basrun::platform {

uint16_t DiskFile::read(std::span<uint8_t> into) {
    const size_t count = m_file->read(m_position, into);
    m_position += uint32_t(count);
    return uint16_t(count);
}

uint16_t DiskFile::write(std::span<const uint8_t> bytes) {
    m_write_state = WriteState::Written;
    // An empty write resizes the file to the position; past the limit it leaves the size alone and
    // still returns 0.
    if (bytes.empty()) {
        if (m_position <= FILE_SIZE_LIMIT) m_file->resize(m_position);
        return 0;
    }
    // Past the limit the disk is full, as a FAT disk is, rather than the host file growing
    // towards 4 GB after a seek before the start.
    const uint32_t room = m_position < FILE_SIZE_LIMIT ? FILE_SIZE_LIMIT - m_position : 0;
    // With 10 bytes of room a 16-byte write passes on 10; with none, an empty span.
    const size_t count = m_file->write(m_position, bytes.first(std::min<size_t>(bytes.size(), room)));
    m_position += uint32_t(count);
    return uint16_t(count);
}

uint32_t DiskFile::seek(int32_t offset, SeekOrigin origin) {
    const uint32_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::Current ? m_position : size();
    // Unsigned addition wraps: offset -1 at position 5 gives 4, and from the start 0xFFFFFFFF.
    m_position = base + uint32_t(offset);
    return m_position;
}

FileTable::Slot* FileTable::slot(uint8_t entry) {
    if (entry < FIRST_ENTRY || entry >= ENTRY_END) return nullptr;
    return &m_slots[entry - FIRST_ENTRY];
}

Result<uint8_t> FileTable::add(DiskFile file) {
    auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.file; });
    if (free == m_slots.end()) return Failure{DosError::TooManyOpenFiles};
    free->file.emplace(std::move(file));
    free->references = 1;
    return uint8_t(FIRST_ENTRY + (free - m_slots.begin()));
}

// The pointer is good only until the entry's last reference is released.
DiskFile* FileTable::file(uint8_t entry) {
    Slot* s = slot(entry);
    return s != nullptr && s->file ? &*s->file : nullptr;
}

void FileTable::add_reference(uint8_t entry) {
    Slot* s = slot(entry);
    assert(s != nullptr && s->file);
    ++s->references;
}

void FileTable::release(uint8_t entry) {
    Slot* s = slot(entry);
    assert(s != nullptr && s->file);
    if (--s->references == 0) s->file.reset();
}

size_t FileTable::open_count() const {
    return size_t(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.file.has_value(); }));
}

}  // namespace basrun::platform
