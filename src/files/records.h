#pragma once
// GET and PUT of RANDOM records and BINARY bytes, and LOCK and UNLOCK of their ranges.
//
// A RANDOM GET or PUT moves the record buffer, or a variable's bytes in place of it; a
// variable-length string travels as its length word and its characters, two pieces of one
// record. A BINARY GET or PUT moves a variable's bytes at a byte place: LEN(v) of them.

#include <cstdint>
#include <optional>

#include "files/device.h"
#include "files/file_record.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class Strings;
}

namespace basrun::files {

class FileTable;

// What compiled code passes for v: the size of its storage and its far address, or size 0
// and the far address of a variable-length string's descriptor.
struct RecordVariable {
    uint16_t size;
    platform::FarAddress address;
};

// LOCK's flags word.
namespace lock_flag {
constexpr uint16_t UNLOCK = 0x0001;
constexpr uint16_t RANGE = 0x0002;
}  // namespace lock_flag

class Records {
public:
    Records(core::Runtime& runtime, strings::Strings& strings, FileTable& table, DeviceTable& devices)
        : m_runtime(runtime), m_strings(strings), m_table(table), m_devices(devices) {}
    void bind_routines();

    // `position`: r, counted from 1; none for the next record or byte.
    void get_put(bool put, int16_t number, std::optional<int32_t> position, std::optional<RecordVariable> variable);
    // LOCK and UNLOCK: the whole file, or records (bytes of a BINARY file) first to last.
    void lock(int16_t number, uint16_t flags, int32_t first, int32_t last);

private:
    // A variable-length string on a RANDOM file: its length word, then its characters.
    void string_record(const FileRecord& record, BlockTransfer transfer, uint16_t descriptor);
    // 59 for more bytes than the record holds, 56 once FIELD has bound the buffer.
    void check_fits(const FileRecord& record, uint32_t bytes);

    core::Runtime& m_runtime;
    strings::Strings& m_strings;
    FileTable& m_table;
    DeviceTable& m_devices;
};

}  // namespace basrun::files
