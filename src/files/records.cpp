/*
 * Carries out GET, PUT, LOCK and UNLOCK on open files. get_put checks the mode and the record
 * number, describes the move in a BlockTransfer and hands it to the record's device, which does
 * the reading or writing. A variable-length string on a RANDOM file takes the way through
 * string_record, which calls the device twice for one record. LOCK and UNLOCK go past the devices
 * and call DOS with the file handle. The bound routines only bring the different argument lists
 * into one form.
 */
#include "files/records.h"

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/file_table.h"
#include "files/open_state.h"
#include "platform/cpu/native_call.h"
#include "platform/cpu/registers.h"
#include "platform/dos/dos_kernel.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::files {

namespace {

namespace routine = abi::routine;
namespace error = abi::error;
using platform::FarAddress;

constexpr uint16_t LENGTH_WORD_BYTES = 2;
constexpr uint8_t DOS_LOCK_REGION = 0x5C;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
// The length passed to DOS for a lock from offset 0 over everything, also past the present end of
// the file.
constexpr uint32_t WHOLE_FILE = 0xFFFFFFFF;

bool sequential(OpenMode mode) { return mode != OpenMode::Random && mode != OpenMode::Binary; }

}  // namespace

// The count is 32 bits wide because a string adds its length word: 65535 + 2 is 65537, which would
// shrink to 1 in 16 bits and pass. The length error comes first when both apply.
void Records::check_fits(const FileRecord& record, uint32_t bytes) {
    if (bytes > record.record_length()) core::raise_error(m_runtime, error::BAD_RECORD_LENGTH);
    if (record.has(file_flag::FIELDED)) core::raise_error(m_runtime, error::FIELD_STATEMENT_ACTIVE);
}

// Four cases follow from the variable: none (the record buffer), a size above 0 (plain bytes), and
// size 0 (a string descriptor), where RANDOM and BINARY part.
void Records::get_put(bool put, int16_t number, std::optional<int32_t> position,
                      std::optional<RecordVariable> variable) {
    auto& rt = m_runtime;
    const FileRecord record = m_table.open_file(number);
    if (sequential(record.mode())) core::raise_error(rt, error::BAD_FILE_MODE);
    if (position && *position < 1) core::raise_error(rt, error::BAD_RECORD_NUMBER);
    const bool random = record.mode() == OpenMode::Random;
    BlockTransfer transfer;
    // The flags tell the device which fields count: without POSITION the position 0 below has no
    // meaning, and a given one is passed on counted from 1.
    transfer.operation =
        uint8_t((put ? block_io::PUT : 0) | (position ? block_io::POSITION : 0) | (variable ? block_io::VARIABLE : 0));
    transfer.position = position ? uint32_t(*position) : 0;
    Device& device = m_devices.device_dispatch(record);
    if (!variable) {
        // Only a RANDOM record has a buffer to move in place of a variable. This move skips
        // check_fits, as the buffer is just what FIELD variables lie in.
        if (!random) core::raise_error(rt, error::VARIABLE_REQUIRED);
        transfer.count = record.record_length();
        transfer.data = {rt.state().segment(), record.buffer()};
        device.dev_block_io(record, transfer);
        return;
    }
    if (variable->size != 0) {
        // A BINARY file has no record to overrun, so any size goes.
        if (random) check_fits(record, variable->size);
        transfer.count = variable->size;
        transfer.data = variable->address;
        device.dev_block_io(record, transfer);
        return;
    }
    // Descriptors lie in the data segment.
    if (variable->address.segment != rt.state().segment()) core::raise_error(rt, error::ILLEGAL_FUNCTION_CALL);
    // From here on the offset alone names the descriptor, which is why another segment was refused
    // above.
    const uint16_t descriptor = variable->address.offset;
    if (random) return string_record(record, transfer, descriptor);
    const strings::StringDescriptor value(rt.memory(), rt.state().segment(), descriptor);
    // On a BINARY file the string's present length sets the number of bytes, for GET as well: a
    // string of 10 characters reads 10 bytes. An empty one moves nothing, and the device is not
    // called.
    if (value.length() == 0) return;
    transfer.count = value.length();
    transfer.data = {rt.state().segment(), value.address()};
    device.dev_block_io(record, transfer);
}

// Moves the length word and then the characters, so "HELLO" takes 2 + 5 = 7 bytes of the record.
// With a record length of 20, 18 characters fit and 19 raise the length error. A PUT is checked
// before anything moves, a GET as soon as its length is known.
void Records::string_record(const FileRecord& record, BlockTransfer transfer, uint16_t descriptor) {
    auto& rt = m_runtime;
    const uint16_t ds = rt.state().segment();
    const strings::StringDescriptor value(rt.memory(), ds, descriptor);
    Device& device = m_devices.device_dispatch(record);
    const uint8_t operation = transfer.operation;
    transfer.operation = uint8_t(operation | block_io::FIRST_PIECE);
    transfer.count = LENGTH_WORD_BYTES;
    bool ended = false;
    if (transfer.has(block_io::PUT)) {
        check_fits(record, LENGTH_WORD_BYTES + uint32_t(value.length()));
        // The length is the first word of the descriptor, so the descriptor itself serves as the
        // two bytes to write.
        transfer.data = {ds, descriptor};
        device.dev_block_io(record, transfer);
    } else {
        const uint16_t length_word = core::state::record_string_length;
        transfer.data = rt.state().address_of(length_word);
        device.dev_block_io(record, transfer);
        // Kept now, because the second piece goes through the device again and may change the
        // flag.
        ended = !record.has(file_flag::DATA_LEFT);
        const uint16_t length = rt.state().record_string_length();
        // Checked before the erase, so a length that does not fit leaves the variable with its old
        // string.
        check_fits(record, LENGTH_WORD_BYTES + uint32_t(length));
        // The old string goes before the new one is allocated, so its room can be used again. For
        // length 0 this is all that happens, and the second piece relies on the descriptor being
        // empty.
        m_strings.erase(descriptor);
        if (length != 0) {
            const uint16_t characters = m_strings.space().string_alloc(length);
            // The new characters need their owner, the descriptor, as well as the descriptor's
            // pointer to them. Both must be set before the string space is used again.
            m_strings.space().set_owner(characters, descriptor);
            value.set(length, characters);
        }
    }
    // The characters, even none: the second piece moves the record number on.
    transfer.operation = uint8_t((operation & ~block_io::POSITION) | block_io::SECOND_PIECE);
    // Length and address are read from the descriptor again, since a GET has just replaced them.
    transfer.count = value.length();
    transfer.data = {ds, value.address()};
    device.dev_block_io(record, transfer);
    // A length word cut short by the end of the file is a GET past the end, whatever the
    // (empty) second piece found.
    if (ended) record.set_flag(file_flag::DATA_LEFT, false);
}

void Records::lock(int16_t number, uint16_t flags, int32_t first, int32_t last) {
    auto& rt = m_runtime;
    if (dos_version_major(rt) < 3) core::raise_error(rt, error::ADVANCED_FEATURE_UNAVAILABLE);
    const FileRecord record = m_table.open_file(number);
    uint32_t offset = 0, length = WHOLE_FILE;
    // A range counts only for RANDOM and BINARY files. For a sequential file it is ignored and the
    // whole file is locked.
    if (!sequential(record.mode()) && (flags & lock_flag::RANGE)) {
        // The last record may be one below the first, which gives a range of 0 bytes; anything
        // lower is refused.
        if (first < 1 || last < 1 || int64_t(last) < int64_t(first) - 1)
            core::raise_error(rt, error::BAD_RECORD_NUMBER);
        const uint64_t size = record.record_length();
        // Worked out in 64 bits, as a large record number times the record length can pass 32
        // bits. Records 3 to 5 of 128 bytes start at 2 * 128 = 256 and take 3 * 128 = 384 bytes.
        const uint64_t start = uint64_t(first - 1) * size;
        const uint64_t bytes = uint64_t(int64_t(last) - first + 1) * size;
        if (start > WHOLE_FILE || bytes > WHOLE_FILE) core::raise_error(rt, error::BAD_RECORD_NUMBER);
        offset = uint32_t(start);
        length = uint32_t(bytes);
    }
    platform::Registers regs;
    // AL is 0 to lock and 1 to unlock. The offset goes in CX:DX and the length in SI:DI, high word
    // first, and DOS unlocks only a region given exactly as it was locked.
    regs.ax() = uint16_t((DOS_LOCK_REGION << 8) | (flags & lock_flag::UNLOCK ? 1 : 0));
    regs.bx() = record.handle();
    regs.cx() = uint16_t(offset >> 16);
    regs.dx() = uint16_t(offset);
    regs.si() = uint16_t(length >> 16);
    regs.di() = uint16_t(length);
    rt.dos().dispatch(regs);
    if (regs.flags & platform::flag::CF)
        core::raise_error(rt,
                          regs.ax() == DOS_INVALID_HANDLE ? error::BAD_FILE_NAME_OR_NUMBER : error::PERMISSION_DENIED);
}

void Records::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    struct Entry {
        uint16_t routine;
        bool put;
    };
    // GET and PUT of each argument form differ only in the flag. It is copied into the lambda
    // because the entry is gone once the loop has ended.
    for (const Entry entry : {Entry{routine::GET_FILE, false}, Entry{routine::PUT_FILE, true}})
        rt.bind(entry.routine, far_routine([this, put = entry.put](int16_t number) {
                    get_put(put, number, std::nullopt, std::nullopt);
                }));
    for (const Entry entry : {Entry{routine::GET_FILE_AT, false}, Entry{routine::PUT_FILE_AT, true}})
        rt.bind(entry.routine, far_routine([this, put = entry.put](int16_t number, int32_t position) {
                    get_put(put, number, position, std::nullopt);
                }));
    for (const Entry entry : {Entry{routine::GET_FILE_VARIABLE, false}, Entry{routine::PUT_FILE_VARIABLE, true}})
        rt.bind(entry.routine, far_routine([this, put = entry.put](int16_t number, uint16_t size, FarAddress address) {
                    get_put(put, number, std::nullopt, RecordVariable{size, address});
                }));
    for (const Entry entry : {Entry{routine::GET_FILE_AT_VARIABLE, false}, Entry{routine::PUT_FILE_AT_VARIABLE, true}})
        rt.bind(entry.routine, far_routine([this, put = entry.put](int16_t number, int32_t position, uint16_t size,
                                                                   FarAddress address) {
                    get_put(put, number, position, RecordVariable{size, address});
                }));
    rt.bind(routine::LOCK, far_routine([this](int16_t number, uint16_t flags, int32_t first, int32_t last) {
                lock(number, flags, first, last);
            }));
}

}  // namespace basrun::files
