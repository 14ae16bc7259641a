/*
 * Finds and manages file records by walking the heap's file blocks, so the heap itself is the list
 * of open files. Lookups hand out FileRecord values that hold an offset and a room, and these go
 * stale once the block moves or is freed. The current record is an offset in the runtime state
 * with a cached copy beside it, which current() rebuilds when the two offsets differ.
 */
#include "files/file_table.h"

#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/dos/dos_kernel.h"
#include "strings/block_heap.h"

namespace basrun::files {

namespace {
constexpr int16_t LAST_FILE_NUMBER = 255;
}

// The records are copied before the first visit, so a visitor must not move or free a block still
// to be visited.
void FileTable::for_each_record(const std::function<void(const FileRecord&)>& visit) {
    std::vector<FileRecord> records;
    m_heap.for_each_block([&](const strings::HeapBlock& block) {
        if (block.type() != strings::BLOCK_FILE) return;
        records.emplace_back(m_runtime, block.data(), uint16_t(block.data_end() - block.data()), block.file_number());
    });
    for (const FileRecord& record : records) visit(record);
}

std::optional<FileRecord> FileTable::first_record() {
    std::optional<FileRecord> first;
    m_heap.for_each_block([&](const strings::HeapBlock& block) {
        if (!first && block.type() == strings::BLOCK_FILE)
            first.emplace(m_runtime, block.data(), uint16_t(block.data_end() - block.data()), block.file_number());
    });
    return first;
}

std::optional<FileRecord> FileTable::file_lookup(int16_t number) {
    std::optional<FileRecord> found;
    m_heap.for_each_block([&](const strings::HeapBlock& block) {
        // The low byte alone is compared, so 257 finds file 1; callers that need 1 to 255 test the
        // range themselves.
        if (!found && block.type() == strings::BLOCK_FILE && block.file_number() == uint8_t(number))
            found.emplace(m_runtime, block.data(), uint16_t(block.data_end() - block.data()), block.file_number());
    });
    return found;
}

FileRecord FileTable::open_file(int16_t number) {
    auto record = file_lookup(number);
    if (!record) core::raise_error(m_runtime, abi::error::BAD_FILE_NAME_OR_NUMBER);
    return *record;
}

FileRecord FileTable::allocate(uint8_t number, uint16_t bytes) {
    // A new block may take the place of an earlier one, and current() compares offsets alone, so
    // an old copy with another room could pass for the new record.
    m_current.reset();
    const uint16_t data = m_heap.heap_alloc(strings::BLOCK_FILE, bytes, number);
    auto record = record_at(data);
    if (!record) core::raise_error(m_runtime, abi::error::STRING_SPACE_CORRUPT);
    return *record;
}

void FileTable::free_record(const FileRecord& record) {
    // `record` may be the current record itself, which the reset ends.
    const uint16_t offset = record.offset();
    m_current.reset();
    if (m_runtime.state().current_file() == offset) m_runtime.state().set_current_file(0);
    m_heap.heap_free(offset);
}

int16_t FileTable::freefile() {
    // With files 1, 2 and 4 open the result is 3; with all 255 taken it is 256, which OPEN
    // refuses.
    int16_t n = 1;
    while (n <= LAST_FILE_NUMBER && file_lookup(n)) ++n;
    return n;
}

void FileTable::guard(std::optional<uint16_t> handle, std::optional<FileRecord> record) {
    auto& s = m_runtime.state();
    s.set_abandon_handle(handle.value_or(0));
    s.set_abandon_record(record ? record->offset() : 0);
}

void FileTable::abandon_file() {
    auto& s = m_runtime.state();
    const uint16_t handle = s.abandon_handle(), offset = s.abandon_record();
    // Cleared before the release, so an error during the close cannot release the same handle and
    // record twice.
    guard(std::nullopt, std::nullopt);
    if (handle != 0) (void)m_runtime.dos().close_handle(handle);
    if (offset == 0) return;
    if (auto record = record_at(offset)) free_record(*record);
}

FileRecord FileTable::printer_record() {
    return FileRecord(m_runtime, core::state::printer_record, field::SHORT_BYTES, 0);
}

std::optional<FileRecord> FileTable::record_at(uint16_t offset) {
    // Tested first, because the walk below meets heap blocks only.
    if (offset == core::state::printer_record) return printer_record();
    std::optional<FileRecord> found;
    m_heap.for_each_block([&](const strings::HeapBlock& block) {
        if (!found && block.type() == strings::BLOCK_FILE && block.data() == offset)
            found.emplace(m_runtime, block.data(), uint16_t(block.data_end() - block.data()), block.file_number());
    });
    return found;
}

// Every character of PRINT # asks: the block is found from its own size words, not by a walk.
const FileRecord* FileTable::current() {
    const uint16_t offset = m_runtime.state().current_file();
    if (offset == 0) return nullptr;
    if (!m_current || m_current->offset() != offset) {
        m_current.reset();
        const auto block = m_heap.file_block_at(offset);
        if (!block) core::raise_error(m_runtime, abi::error::STRING_SPACE_CORRUPT);
        m_current.emplace(m_runtime, offset, uint16_t(block->data_end() - block->data()), block->file_number());
    }
    return &*m_current;
}

void FileTable::set_current(const std::optional<FileRecord>& record) {
    m_runtime.state().set_current_file(record ? record->offset() : 0);
    // For the printer's record, which no heap block holds, this copy is what current() returns.
    m_current = record;
}

}  // namespace basrun::files
