#pragma once
// The file table: the FileRecords in BLOCK_FILE blocks of the block heap, each block carrying
// its file number; the lookups by number and by the current file; the records' allocation and
// release; FREEFILE. The record PRINT #, INPUT # and their relatives work on is current_file
// (an offset in the RuntimeState, 0 for none), which the heap moves along with its block; it
// may also name LPRINT's printer_record, which lies in the RuntimeState itself.

#include <cstdint>
#include <functional>
#include <optional>

#include "files/file_record.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class BlockHeap;
}

namespace basrun::files {

class FileTable {
public:
    FileTable(core::Runtime& runtime, strings::BlockHeap& heap) : m_runtime(runtime), m_heap(heap) {}

    // The record open under the number's low byte.
    std::optional<FileRecord> file_lookup(int16_t number);
    // Error 52 when no file is open under the number.
    FileRecord open_file(int16_t number);
    // A zero-filled record of `bytes` for the number; error 7 when the heap has no room.
    FileRecord allocate(uint8_t number, uint16_t bytes);
    // Frees the block; a FIELD variable bound to its buffer becomes empty.
    void free_record(const FileRecord& record);
    // The smallest positive number no file is open under.
    int16_t freefile();
    // Every record, from the top of the heap down.
    void for_each_record(const std::function<void(const FileRecord&)>& visit);
    std::optional<FileRecord> first_record();

    // The DOS handle and the record a DOS error must release while an operation is under way
    // (nothing: none), and their release, which the critical-error handler calls too.
    void guard(std::optional<uint16_t> handle, std::optional<FileRecord> record);
    void abandon_file();

    // The FieldList pseudo-descriptor of the record's block: it lies just past the data area.
    uint16_t field_list(const FileRecord& record) const { return uint16_t(record.offset() + record.room()); }

    // The record current_file names, null for none; error 0 when it names no record (the state
    // is damaged). Valid until the table or the heap changes.
    const FileRecord* current();
    void set_current(const std::optional<FileRecord>& record);
    // The record whose data lies at `offset`, as current_file or abandon_record name it.
    std::optional<FileRecord> record_at(uint16_t offset);
    // LPRINT's record: fixed in the RuntimeState, under no file number.
    FileRecord printer_record();

private:
    core::Runtime& m_runtime;
    strings::BlockHeap& m_heap;
    // The record current_file last named, so that each character need not find it again. A
    // record that moves changes current_file, which then names another place.
    std::optional<FileRecord> m_current;
};

}  // namespace basrun::files
