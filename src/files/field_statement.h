#pragma once
// FIELD: string variables bound to the bytes of a RANDOM file's record buffer. A statement is a
// start (the file) and one item per width and variable; the RuntimeState keeps the record, the
// bytes still free and where the next item starts between the calls. Every FIELD statement
// starts again at the buffer's first byte, so several of them overlay the same bytes.
//
// A bound variable's descriptor names its bytes in the buffer and is listed in the file block's
// FieldList: GET into the buffer changes its value, LSET and RSET write into it, an ordinary
// assignment unbinds it, and CLOSE empties it.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class Strings;
}

namespace basrun::files {

class FileTable;

class FieldStatement {
public:
    FieldStatement(core::Runtime& runtime, strings::Strings& strings, FileTable& table)
        : m_runtime(runtime), m_strings(strings), m_table(table) {}
    void bind_routines();

    // 54 unless the file is open for RANDOM.
    void field_start(int16_t number);
    // 5 for a negative width, 50 past the record's end (earlier items stay bound).
    void field_item(int16_t width, uint16_t descriptor);

private:
    core::Runtime& m_runtime;
    strings::Strings& m_strings;
    FileTable& m_table;
};

}  // namespace basrun::files
