#include "platform/dos/file_handles.h"

#include <algorithm>
#include <cassert>
#include <system_error>

namespace basrun::platform {

namespace {

const char* open_mode(FileAccess access, OpenMode mode) {
    if (mode == OpenMode::Truncate) return "w+b";
    return access == FileAccess::Read ? "rb" : "r+b";
}

}  // namespace

Result<HostFile> HostFile::open(const std::filesystem::path& path, FileAccess access, OpenMode mode,
                                uint8_t drive) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return Failure{DosError::AccessDenied};
    std::FILE* file = std::fopen(path.c_str(), open_mode(access, mode));
    if (file == nullptr) return Failure{DosError::AccessDenied};
    return HostFile(file, path, access, drive);
}

uint32_t HostFile::size() {
    std::fflush(m_file.get());
    std::error_code error;
    const auto bytes = std::filesystem::file_size(m_path, error);
    return error ? 0 : uint32_t(bytes);
}

uint16_t HostFile::read(std::span<uint8_t> into) {
    if (std::fseek(m_file.get(), long(m_position), SEEK_SET) != 0) return 0;
    const size_t count = std::fread(into.data(), 1, into.size(), m_file.get());
    m_position += uint32_t(count);
    return uint16_t(count);
}

uint16_t HostFile::write(std::span<const uint8_t> bytes) {
    m_write_state = WriteState::Written;
    if (bytes.empty()) {
        std::fflush(m_file.get());
        std::error_code error;
        std::filesystem::resize_file(m_path, m_position, error);
        return 0;
    }
    if (std::fseek(m_file.get(), long(m_position), SEEK_SET) != 0) return 0;
    const size_t count = std::fwrite(bytes.data(), 1, bytes.size(), m_file.get());
    m_position += uint32_t(count);
    return uint16_t(count);
}

uint32_t HostFile::seek(int32_t offset, SeekOrigin origin) {
    const uint32_t base = origin == SeekOrigin::Start     ? 0
                          : origin == SeekOrigin::Current ? m_position
                                                          : size();
    m_position = base + uint32_t(offset);
    return m_position;
}

FileTable::Slot* FileTable::slot(uint8_t entry) {
    if (entry < FIRST_ENTRY || entry >= ENTRY_END) return nullptr;
    return &m_slots[entry - FIRST_ENTRY];
}

Result<uint8_t> FileTable::add(HostFile file) {
    auto free = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return !s.file; });
    if (free == m_slots.end()) return Failure{DosError::TooManyOpenFiles};
    free->file.emplace(std::move(file));
    free->references = 1;
    return uint8_t(FIRST_ENTRY + (free - m_slots.begin()));
}

HostFile* FileTable::file(uint8_t entry) {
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
    return size_t(std::count_if(m_slots.begin(), m_slots.end(),
                                [](const Slot& s) { return s.file.has_value(); }));
}

}  // namespace basrun::platform
