/*
 * Divides a RANDOM file's record buffer among string variables in the order their items arrive.
 * field_start sets a free count and a next address in the RuntimeState, and each field_item moves
 * both, so a start must come before its items. With a 128-byte record, widths 20 and 30 leave 78
 * bytes free and the next item starting 50 bytes into the buffer.
 */
#include "files/field_statement.h"

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/file_table.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::files {

namespace {
namespace error = abi::error;
}

void FieldStatement::field_start(int16_t number) {
    auto& s = m_runtime.state();
    const auto record = m_table.file_lookup(number);
    if (!record || record->mode() != OpenMode::Random) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    record->set_flag(file_flag::FIELDED, true);
    s.set_field_record(record->offset());
    s.set_field_free(record->record_length());
    s.set_field_next(record->buffer());
}

void FieldStatement::field_item(int16_t width, uint16_t descriptor) {
    auto& s = m_runtime.state();
    const auto record = m_table.record_at(s.field_record());
    // An item without its FIELD start: the state names no file.
    if (!record) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    if (width < 0) core::raise_error(m_runtime, error::ILLEGAL_FUNCTION_CALL);
    // The sign is tested first because -1 would become 65535 here and be reported as a field
    // overflow.
    const uint16_t bytes = uint16_t(width);
    if (bytes > s.field_free()) core::raise_error(m_runtime, error::FIELD_OVERFLOW);
    s.set_field_free(uint16_t(s.field_free() - bytes));
    m_strings.erase(descriptor);
    // A zero-width item ends here: its variable is erased but not bound, and the next address
    // stays put.
    if (bytes == 0) return;
    m_strings.space().bind_field(m_table.field_list(*record), descriptor);
    const uint16_t at = s.field_next();
    strings::StringDescriptor(m_runtime.memory(), s.segment(), descriptor).set(bytes, at);
    s.set_field_next(uint16_t(at + bytes));
}

void FieldStatement::bind_routines() {
    using platform::far_routine;
    m_runtime.bind(abi::routine::FIELD_START, far_routine([this](int16_t number) { field_start(number); }));
    m_runtime.bind(abi::routine::FIELD_ITEM,
                   far_routine([this](int16_t width, uint16_t descriptor) { field_item(width, descriptor); }));
}

}  // namespace basrun::files
