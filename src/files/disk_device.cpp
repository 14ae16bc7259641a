/*
 * Carries out file operations for disk files and for DOS character devices opened by name, keeping
 * each file's state in its FileRecord in runtime memory rather than in this class. dev_open gets a
 * handle from open_handle, then builds the record. Sequential characters pass through the record's
 * buffer, filled by dev_get_char and emptied by file_flush; RANDOM characters stay in that buffer,
 * while GET and PUT move their bytes directly between DOS and the caller's memory. The DATA_LEFT
 * flag carries the end of data from the reads to dev_eof. Opening and closing put the handle under
 * the table's guard, so a failure can release it.
 */
#include "files/disk_device.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/print_channel.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "files/file_table.h"
#include "files/open_state.h"
#include "platform/cpu/registers.h"
#include "platform/dos/device_information.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::files {

namespace {

using abi::OpenAccess;
using platform::DosError;
using platform::SeekOrigin;
namespace info = platform::device_information;
namespace error = abi::error;

constexpr uint16_t RANDOM_BUFFER = 128;
constexpr uint16_t SEQUENTIAL_BUFFER = 512;
constexpr uint16_t APPEND_TAIL = 128;
constexpr uint16_t LOC_BLOCK = 128;
// DOS's access codes, narrowed step by step when the file refuses one.
constexpr uint8_t DOS_READ = uint8_t(platform::FileAccess::Read);
constexpr uint8_t DOS_WRITE = uint8_t(platform::FileAccess::Write);
constexpr uint8_t DOS_READ_WRITE = uint8_t(platform::FileAccess::ReadWrite);
constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t FIRST_PRINTABLE = 0x20;
// These bits go from DOS's device word straight into the record's flags, so the matching file_flag
// values must sit at the same bits and DATA_LEFT must stay clear of them.
constexpr uint8_t COPIED_DEVICE_BITS = info::CONSOLE_INPUT | info::CONSOLE_OUTPUT | info::CHARACTER_DEVICE;
constexpr uint16_t IOCTL_SET_DEVICE_INFORMATION = 0x4401;
// The largest signed 32-bit number; dev_block_io refuses a transfer that would leave the position
// beyond it.
constexpr uint64_t LAST_POSITION = 0x7FFFFFFF;

bool sequential(OpenMode mode) {
    return mode == OpenMode::Input || mode == OpenMode::Output || mode == OpenMode::Append;
}
bool writing(OpenMode mode) { return mode == OpenMode::Output || mode == OpenMode::Append; }

}  // namespace

// The error given here is raised for operations this class leaves to Device.
DiskDevice::DiskDevice(core::Runtime& runtime, FileTable& table)
    : Device(runtime, error::ILLEGAL_FUNCTION_CALL), m_table(table) {}

// Tells a clash with another user of the file from a plain refusal. The extended code belongs to
// the last DOS failure, so no other DOS call may come between that failure and this one. Before
// DOS 3 the code is not consulted and the answer is the path/file access error.
void DiskDevice::access_error() {
    auto& rt = m_runtime;
    const auto extended = rt.dos().last_error().code;
    const bool shared =
        dos_version_major(rt) >= 3 && (extended == DosError::SharingViolation || extended == DosError::LockViolation);
    core::raise_error(rt, shared ? error::PERMISSION_DENIED : error::PATH_FILE_ACCESS_ERROR);
}

void DiskDevice::transfer_error(const FileRecord& record) {
    if (record.has(file_flag::CHAR_DEVICE)) core::raise_error(m_runtime, error::DEVICE_IO_ERROR);
    access_error();
}

// Moving by 0 from the current place changes nothing and returns the position.
uint32_t DiskDevice::dos_position(uint16_t handle) {
    const auto at = m_runtime.dos().seek(handle, 0, SeekOrigin::Current);
    if (!at) core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
    return at.value();
}

void DiskDevice::dos_seek(uint16_t handle, uint32_t position) {
    if (!m_runtime.dos().seek(handle, int32_t(position), SeekOrigin::Start))
        core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
}

// The DOS open of OPEN's rules: the access narrowed where the mode allows it, a missing file
// created (but for INPUT), each failure mapped to the BASIC error a user reads.
uint16_t DiskDevice::open_handle(bool access_clause, uint8_t& access, uint8_t mode_code) {
    auto& rt = m_runtime;
    auto& dos = rt.dos();
    const OpenMode mode = OpenMode(mode_code);
    const OpenState open(rt);
    const std::string path = open.path();
    // What is left after the cases with their own errors. OUTPUT reports too many files, the other
    // modes an access error.
    const auto other_error = [&] {
        core::raise_error(rt, mode == OpenMode::Output ? error::TOO_MANY_FILES : error::PATH_FILE_ACCESS_ERROR);
    };
    bool created = false;
    for (;;) {
        // Each pass tries one access code together with the lock bits of the OPEN statement. The
        // loop ends by returning a handle or raising an error; it goes round again only after
        // creating the file or narrowing the access.
        const auto opened = dos.open(path, uint8_t(access | open.lock()));
        if (opened) {
            // APPEND has to read the file's tail in append_scan, so a handle that can only write
            // is closed again and refused.
            if (mode == OpenMode::Append && access == DOS_WRITE) {
                (void)dos.close_handle(opened.value());
                core::raise_error(rt, error::PATH_FILE_ACCESS_ERROR);
            }
            return opened.value();
        }
        const DosError e = opened.error();
        if (e == DosError::PathNotFound) core::raise_error(rt, error::PATH_NOT_FOUND);
        // INPUT never creates a file. Apart from a missing path and a denied access, each failure
        // is reported as file not found.
        if (mode == OpenMode::Input) {
            if (e == DosError::AccessDenied) access_error();
            core::raise_error(rt, error::FILE_NOT_FOUND);
        }
        // The new file is closed and opened again by the next pass, because creating it takes
        // neither the access code nor the lock. The created flag allows this once: a file still
        // missing afterwards ends in other_error.
        if (e == DosError::FileNotFound && !created) {
            const auto made = dos.create_file(path, 0);
            if (!made) {
                if (made.error() != DosError::AccessDenied) other_error();
                // A refused creation can mean that the directory has no room for another entry.
                // DOS 3 and later say so in the extended code; for older versions it is assumed.
                const bool no_entry = dos_version_major(rt) < 3 || dos.last_error().code == DosError::CannotMakeEntry;
                core::raise_error(rt, no_entry ? error::TOO_MANY_FILES : error::PATH_FILE_ACCESS_ERROR);
            }
            (void)dos.close_handle(made.value());
            created = true;
            continue;
        }
        if (e != DosError::AccessDenied) other_error();
        // An ACCESS clause is a demand, so it is not narrowed, and OUTPUT has nothing less than
        // WRITE to fall back on.
        if (access_clause || mode == OpenMode::Output) access_error();
        // Without ACCESS, RANDOM and BINARY settle for what the file allows; APPEND tries
        // WRITE, which it then refuses itself.
        if (mode == OpenMode::Append) {
            if (access != DOS_READ_WRITE) access_error();
            access = DOS_WRITE;
        } else if (access == DOS_READ) {
            access_error();
        } else {
            // The codes are 2 for both, 1 for WRITE and 0 for READ, so taking away 1 tries read
            // and write, then write, then read. A refusal at 0 is caught above.
            access = uint8_t(access - 1);
        }
    }
}

void DiskDevice::dev_open(const OpenRequest& request) {
    auto& rt = m_runtime;
    auto& dos = rt.dos();
    const OpenState open(rt);
    OpenMode mode = open.mode();
    const std::string path = open.path();
    // LEN= sets the buffer size; without it RANDOM gets 128 bytes and the sequential modes 512.
    // BINARY gets 1 whatever was given.
    uint16_t size = request.record_length != 0 ? request.record_length
                                               : (mode == OpenMode::Random ? RANDOM_BUFFER : SEQUENTIAL_BUFFER);
    if (mode == OpenMode::Binary) size = 1;
    // A file opened for OUTPUT or APPEND may not be open already under another number. This stands
    // before the DOS open, so no handle needs releasing when it fails.
    if (writing(mode))
        m_table.for_each_record([&](const FileRecord& other) {
            if (other.device() == DeviceCode::Disk && other.has_buffer() && other.path() == path)
                core::raise_error(rt, error::FILE_ALREADY_OPEN);
        });
    const OpenAccess clause = open.access();
    // INPUT reads and OUTPUT writes whatever the clause says; RANDOM, BINARY and APPEND without a
    // clause ask for both.
    uint8_t access = (clause == OpenAccess::Read || mode == OpenMode::Input)     ? DOS_READ
                     : (clause == OpenAccess::Write || mode == OpenMode::Output) ? DOS_WRITE
                                                                                 : DOS_READ_WRITE;
    const uint16_t handle = open_handle(clause != OpenAccess::None, access, uint8_t(mode));
    // No record exists yet, so the guard covers the handle alone; it is widened to both once the
    // record is allocated.
    m_table.guard(handle, std::nullopt);
    // A DOS character device takes sequential output a character at a time.
    const auto information = dos.handle_information(handle);
    // If DOS cannot give the information, the handle is treated as a disk file.
    const bool device = information && (information.value() & info::CHARACTER_DEVICE);
    if (device && sequential(mode)) {
        size = 1;
        if (mode == OpenMode::Append) mode = OpenMode::Output;
    }
    // The record is one block: the fixed fields, the buffer, then the path with its ending zero.
    // The sum is made in 32 bits so that a large LEN= is seen to pass 64K before it is cut to 16
    // bits.
    const uint32_t bytes = uint32_t(field::BUFFER) + size + path.size() + 1;
    // From here on a failure leaves neither the handle nor the record behind.
    try {
        if (bytes > 0xFFFF) core::raise_error(rt, error::OUT_OF_MEMORY);
        const FileRecord record = m_table.allocate(request.number, uint16_t(bytes));
        m_table.guard(handle, record);
        record.set_mode(mode);
        record.set_device(DeviceCode::Disk);
        record.set_width(console::UNLIMITED_WIDTH);
        record.set_handle(handle);
        record.set_flags(uint8_t(file_flag::DATA_LEFT | (device ? information.value() & COPIED_DEVICE_BITS : 0)));
        record.set_record_length(size);
        auto& memory = rt.memory();
        const uint16_t ds = rt.state().segment();
        // The path lies directly behind the buffer, so its address depends on the record length.
        // The duplicate tests of OPEN, KILL and NAME read the path of open records.
        const uint16_t path_at = uint16_t(record.buffer() + size);
        for (size_t i = 0; i < path.size(); ++i) memory.write8(ds, uint16_t(path_at + i), uint8_t(path[i]));
        memory.write8(ds, uint16_t(path_at + path.size()), 0);
        if (device) {
            platform::Registers regs;
            regs.ax() = IOCTL_SET_DEVICE_INFORMATION;
            regs.bx() = handle;
            // Sets the binary bit so that DOS passes the bytes through without acting on control
            // characters. The call wants DH zero, hence the mask.
            regs.dx() = uint16_t((information.value() | info::BINARY) & 0x00FF);
            dos.dispatch(regs);
            if (regs.flags & platform::flag::CF) core::raise_error(rt, error::DEVICE_IO_ERROR);
        } else if (mode == OpenMode::Output) {
            // The old contents are not cut here but by the first file_flush, which dev_close also
            // calls, so a file that gets no output still ends up empty.
            record.set_flag(file_flag::TRUNCATE, true);
        } else if (mode == OpenMode::Append) {
            append_scan(record);
        }
    } catch (...) {
        m_table.abandon_file();
        throw;
    }
    // The file is complete and belongs to its record, so a later error must not take it away.
    m_table.guard(std::nullopt, std::nullopt);
}

// APPEND goes on where the data ends: at the first Ctrl-Z of the file's last 128 bytes, or at
// its end. Bytes after such a Ctrl-Z are overwritten as output proceeds, not cut off.
void DiskDevice::append_scan(const FileRecord& record) {
    auto& dos = m_runtime.dos();
    const uint16_t handle = record.handle();
    // Seeking to the end returns the file's length. An empty file has no tail to scan and is left
    // at 0.
    const auto size = dos.seek(handle, 0, SeekOrigin::End);
    if (!size) transfer_error(record);
    uint32_t end = size.value();
    if (end != 0) {
        const uint32_t start = end > APPEND_TAIL ? end - APPEND_TAIL : 0;
        dos_seek(handle, start);
        record.set_fill_count(0);
        record.set_buffer_index(0);
        // Reads until dev_get_char finds a Ctrl-Z or the end; neither moves the buffer index past
        // the last data byte, and both clear DATA_LEFT.
        while (dev_get_char(record)) {}
        // DOS stands behind the bytes it delivered, so the unread part is taken off. With 1000
        // bytes and a Ctrl-Z at 950, the scan starts at 872 and fills 128, the index stops at 78,
        // and 1000 - 128 + 78 = 950.
        end = uint32_t(dos_position(handle) - record.fill_count() + record.buffer_index());
        dos_seek(handle, end);
    }
    // The buffer now serves output, so the scanned bytes must not count as waiting to be written.
    record.set_fill_count(0);
    record.set_buffer_index(0);
    record.set_flag(file_flag::DATA_LEFT, true);
}

void DiskDevice::dev_close(const FileRecord& record) {
    // The handle is copied because the record is freed before DOS closes it.
    const uint16_t handle = record.handle();
    m_table.guard(handle, record);
    // Only OUTPUT and APPEND on a disk file have bytes to write here; PUT sends its own without
    // waiting.
    if (!record.has(file_flag::CHAR_DEVICE) && writing(record.mode())) {
        try {
            file_flush(record);
        } catch (...) {
            m_table.abandon_file();
            throw;
        }
    }
    const bool device = record.has(file_flag::CHAR_DEVICE);
    // The record goes first, so the file number is free even when DOS then fails to close the
    // handle.
    m_table.free_record(record);
    m_table.guard(std::nullopt, std::nullopt);
    if (!m_runtime.dos().close_handle(handle)) {
        if (device) core::raise_error(m_runtime, error::DEVICE_IO_ERROR);
        access_error();
    }
}

// Hands out the next place in a RANDOM record's buffer and moves the index on. In a record of 128
// bytes, index 127 is the last one given; the next call puts the index back where the statement
// began and raises field overflow.
uint16_t DiskDevice::record_buffer_step(const FileRecord& record) {
    const uint16_t index = record.buffer_index();
    if (index >= record.record_length()) {
        record.set_buffer_index(m_runtime.state().statement_start_index());
        core::raise_error(m_runtime, error::FIELD_OVERFLOW);
    }
    record.set_buffer_index(uint16_t(index + 1));
    return index;
}

std::optional<uint8_t> DiskDevice::dev_get_char(const FileRecord& record) {
    // Once cleared, the flag ends every later read without asking DOS, until a seek or a GET or
    // PUT sets it again.
    if (!record.has(file_flag::DATA_LEFT)) return std::nullopt;
    if (record.mode() == OpenMode::Random) return record.buffer_byte(record_buffer_step(record));
    uint16_t index = record.buffer_index();
    // The buffer is used up, so DOS is asked for a whole one. A read of 0 bytes is the end and
    // leaves the index and fill count as they were, which append_scan and next_position need.
    if (index >= record.fill_count()) {
        const uint16_t length = record.record_length();
        std::vector<uint8_t> bytes(length);
        const auto read = m_runtime.dos().read(record.handle(), bytes);
        if (!read) transfer_error(record);
        const uint16_t count = std::min(read.value(), length);
        if (count == 0) {
            record.set_flag(file_flag::DATA_LEFT, false);
            return std::nullopt;
        }
        m_runtime.memory().write_bytes(m_runtime.state().segment(), record.buffer(), std::span(bytes).first(count));
        record.set_fill_count(count);
        index = 0;
    }
    const uint8_t byte = record.buffer_byte(index);
    record.set_buffer_index(uint16_t(index + 1));
    // Ctrl-Z ends a text file. The index is put back on it, so the position stays before it, and
    // the cleared flag keeps it from being read again. For devices and binary data it is an
    // ordinary byte.
    if (byte == abi::EOF_CHAR && !record.has(file_flag::CHAR_DEVICE) && !record.has(file_flag::BINARY_DATA)) {
        record.set_buffer_index(index);
        record.set_flag(file_flag::DATA_LEFT, false);
        return std::nullopt;
    }
    return byte;
}

// Works by stepping back in the buffer, where the byte still stands, so it can follow any
// successful dev_get_char. At index 0 nothing happens.
void DiskDevice::dev_unget(const FileRecord& record) {
    const uint16_t index = record.buffer_index();
    if (index != 0) record.set_buffer_index(uint16_t(index - 1));
}

void DiskDevice::dev_put_char(const FileRecord& record, uint8_t character) {
    if (record.mode() == OpenMode::Random) {
        record.set_buffer_byte(record_buffer_step(record), character);
    } else {
        if (character == abi::EOF_CHAR && record.has(file_flag::CHAR_DEVICE)) return;
        // A full buffer is written when the next character comes, not when it fills. The flush
        // sets the index to 0, so it is read again afterwards.
        if (record.buffer_index() >= record.record_length()) file_flush(record);
        const uint16_t index = record.buffer_index();
        record.set_buffer_byte(index, character);
        record.set_buffer_index(uint16_t(index + 1));
    }
    // A carriage return starts the line anew and printable characters count one; other control
    // characters leave the column alone.
    if (character == CARRIAGE_RETURN)
        record.set_column(0);
    else if (character >= FIRST_PRINTABLE)
        record.set_column(uint8_t(record.column() + 1));
}

// Gives the same result as dev_put_char for each byte, but copies whole pieces. RANDOM and devices
// still go byte by byte, since they need its overflow test and its dropping of Ctrl-Z.
void DiskDevice::put_run(const FileRecord& record, uint16_t address, uint16_t count) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    if (record.mode() == OpenMode::Random || record.has(file_flag::CHAR_DEVICE)) {
        for (uint16_t i = 0; i < count; ++i) dev_put_char(record, memory.read8(ds, uint16_t(address + i)));
        return;
    }
    record.check_buffer();
    const uint16_t length = record.record_length();
    uint8_t column = record.column();
    for (uint16_t done = 0; done < count;) {
        if (record.buffer_index() >= length) file_flush(record);
        const uint16_t index = record.buffer_index();
        // Takes what is left or what fits, whichever is less. With a 512-byte buffer at index 500,
        // 30 bytes go as 12, then a flush, then 18.
        const auto run = uint16_t(std::min<uint32_t>(count - done, length - index));
        const uint16_t from = uint16_t(address + done);
        m_runtime.charge_bytes(run);
        memory.copy_bytes(ds, uint16_t(record.buffer() + index), from, run);
        for (uint16_t i = 0; i < run; ++i) {
            const uint8_t c = memory.read8(ds, uint16_t(from + i));
            if (c == CARRIAGE_RETURN)
                column = 0;
            else if (c >= FIRST_PRINTABLE)
                ++column;
        }
        record.set_buffer_index(uint16_t(index + run));
        done = uint16_t(done + run);
    }
    record.set_column(column);
}

void DiskDevice::file_flush(const FileRecord& record) {
    auto& rt = m_runtime;
    auto& dos = rt.dos();
    const uint16_t handle = record.handle();
    // A DOS write of no bytes cuts the file at its current place, which is still 0 before the
    // first flush. The flag is cleared first, so later output is not cut.
    if (record.has(file_flag::TRUNCATE)) {
        record.set_flag(file_flag::TRUNCATE, false);
        if (!dos.write(handle, {})) transfer_error(record);
    }
    const uint16_t count = record.buffer_index();
    if (count == 0) return;
    // The index can never rightly pass the buffer's end, so a larger one means that the record in
    // memory has been overwritten.
    if (count > record.record_length()) core::raise_error(rt, error::STRING_SPACE_CORRUPT);
    const std::vector<uint8_t> bytes = rt.memory().read_vector(rt.state().segment(), record.buffer(), count);
    // Emptied before the write, so that a failed write is not repeated by a later flush or close.
    record.set_buffer_index(0);
    const auto written = dos.write(handle, bytes);
    if (!written) transfer_error(record);
    check_write(record, count, written.value());
}

void DiskDevice::check_write(const FileRecord& record, uint16_t asked, uint16_t written) {
    // Console output may report one byte less than asked and still counts as complete.
    const bool console_short = record.has(file_flag::CONSOLE_OUT) && written + 1 == asked;
    if (written == asked || console_short) return;
    const bool device = record.has(file_flag::CHAR_DEVICE);
    // A short write gives the file up: the handle and record are abandoned before the error, which
    // is disk full unless a device was written.
    m_table.guard(record.handle(), record);
    m_table.abandon_file();
    core::raise_error(m_runtime, device ? error::DEVICE_IO_ERROR : error::DISK_FULL);
}

// Counts from 0: records for RANDOM on disk, bytes for the other disk modes. Input takes off what
// DOS read ahead: DOS at 1024 with 512 filled and index 10 gives 522. Output adds what still
// waits: 1024 and index 10 give 1034. The 64-bit sum lets a negative result be seen.
uint32_t DiskDevice::next_position(const FileRecord& record) {
    const OpenMode mode = record.mode();
    if (mode == OpenMode::Random || mode == OpenMode::Binary) {
        const uint32_t p = record.position();
        if (record.has(file_flag::CHAR_DEVICE) && mode == OpenMode::Random) return p * record.record_length();
        return p;
    }
    if (record.has(file_flag::CHAR_DEVICE)) return 1;
    int64_t p = dos_position(record.handle());
    if (mode == OpenMode::Input) p -= record.fill_count();
    p += record.buffer_index();
    if (p < 0) core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
    return uint32_t(p);
}

bool DiskDevice::dev_eof(const FileRecord& record) {
    const OpenMode mode = record.mode();
    if (writing(mode)) core::raise_error(m_runtime, error::BAD_FILE_MODE);
    if (!record.has(file_flag::DATA_LEFT)) return true;
    // RANDOM and BINARY answer from the flag alone, as their last transfer left it. INPUT has to
    // try a character, which may fill the buffer, and then puts it back.
    if (mode != OpenMode::Input) return false;
    if (!dev_get_char(record)) return true;
    dev_unget(record);
    return false;
}

uint32_t DiskDevice::dev_loc(const FileRecord& record) {
    const OpenMode mode = record.mode();
    if (!sequential(mode)) return next_position(record);
    if (record.has(file_flag::CHAR_DEVICE)) return 1;
    const uint32_t p = next_position(record);
    // Input rounds up and gives at least 1: 0 and 128 give 1, 129 gives 2. Output rounds down: 127
    // gives 0, 128 gives 1.
    if (mode == OpenMode::Input) return std::max<uint32_t>(1, (p + LOC_BLOCK - 1) / LOC_BLOCK);
    return p / LOC_BLOCK;
}

uint32_t DiskDevice::dev_lof(const FileRecord& record) {
    if (record.has(file_flag::CHAR_DEVICE)) return sequential(record.mode()) ? 1 : record.device_words();
    // Output still in the buffer belongs to the length, so it is written first.
    if (writing(record.mode())) file_flush(record);
    auto& dos = m_runtime.dos();
    const uint16_t handle = record.handle();
    const uint32_t here = dos_position(handle);
    const auto end = dos.seek(handle, 0, SeekOrigin::End);
    if (!end) transfer_error(record);
    // Goes back to where DOS stood, so the buffered bytes still fit the file position.
    dos_seek(handle, here);
    return end.value();
}

void DiskDevice::seek(const FileRecord& record, int32_t q) {
    if (record.has(file_flag::CHAR_DEVICE)) return;
    const OpenMode mode = record.mode();
    if (writing(mode)) file_flush(record);
    if (mode == OpenMode::Input) record.set_fill_count(0);
    if (q < 1) core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
    // Places count from 1 in BASIC and from 0 in DOS. For RANDOM with 128-byte records, q = 3
    // gives place 2 and byte 256.
    const uint32_t place = uint32_t(q - 1);
    uint64_t target = place;
    if (mode == OpenMode::Random) target = uint64_t(place) * record.record_length();
    if (target > 0xFFFFFFFFu) core::raise_error(m_runtime, error::BAD_RECORD_NUMBER);
    if (mode == OpenMode::Random || mode == OpenMode::Binary) record.set_position(place);
    dos_seek(record.handle(), uint32_t(target));
    record.set_buffer_index(0);
    record.set_flag(file_flag::DATA_LEFT, true);
}

// GET and PUT: a RANDOM record's place is its number times the record length, a BINARY
// file's its byte. A DOS character device is never positioned; what PUT sends it is counted
// for LOF. Reading past the end is no error: the rest of the bytes become zeros and EOF true.
uint16_t DiskDevice::dev_block_io(const FileRecord& record, const BlockTransfer& transfer) {
    auto& rt = m_runtime;
    const bool random = record.mode() == OpenMode::Random;
    if (transfer.has(block_io::POSITION)) record.set_position(transfer.position - 1);
    const uint64_t offset = uint64_t(record.position()) * (random ? record.record_length() : 1);
    if (offset > 0xFFFFFFFFu) core::raise_error(rt, error::BAD_RECORD_NUMBER);
    // A RANDOM transfer moves on by one record, except for a length word, whose string still
    // belongs to the same record. BINARY moves on by the bytes asked for.
    const uint64_t next =
        uint64_t(record.position()) + (random ? (transfer.has(block_io::FIRST_PIECE) ? 0 : 1) : transfer.count);
    if (next > LAST_POSITION) core::raise_error(rt, error::BAD_RECORD_NUMBER);
    record.set_buffer_index(0);
    const bool put = transfer.has(block_io::PUT);
    const bool device = record.has(file_flag::CHAR_DEVICE);
    if (device && put) record.set_device_words(record.device_words() + transfer.count);
    // The string after a length word continues where that word ended; a seek would take it back to
    // the start of the record.
    if (!device && !transfer.has(block_io::SECOND_PIECE)) dos_seek(record.handle(), uint32_t(offset));
    auto& memory = rt.memory();
    uint16_t moved = 0;
    // No DOS call for nothing: a write of no bytes would cut the file.
    if (transfer.count != 0) {
        if (put) {
            const std::vector<uint8_t> bytes =
                memory.read_vector(transfer.data.segment, transfer.data.offset, transfer.count);
            const auto written = rt.dos().write(record.handle(), bytes);
            if (!written) transfer_error(record);
            moved = std::min(written.value(), transfer.count);
        } else {
            std::vector<uint8_t> bytes = read_bytes(record, transfer.count);
            moved = uint16_t(bytes.size());
            // At the end of the file the missing bytes become zeros: 50 read of 128 asked leaves
            // 78 zeros, while moved stays 50.
            bytes.resize(transfer.count, 0);
            memory.write_bytes(transfer.data.segment, transfer.data.offset, bytes);
        }
    }
    if (!random)
        record.set_position(record.position() + moved);
    else if (!transfer.has(block_io::FIRST_PIECE))
        record.set_position(record.position() + 1);
    record.set_flag(file_flag::DATA_LEFT, true);
    if (put) check_write(record, transfer.count, moved);
    // Only a short read marks the end, so a GET that takes exactly the last bytes leaves EOF false
    // until the next one.
    if (!put && moved < transfer.count) record.set_flag(file_flag::DATA_LEFT, false);
    return moved;
}

// Returns fewer bytes than asked, or none, at the end of the file; the callers tell the end by the
// size.
std::vector<uint8_t> DiskDevice::read_bytes(const FileRecord& record, uint16_t count) {
    std::vector<uint8_t> bytes(count);
    const auto read = m_runtime.dos().read(record.handle(), bytes);
    if (!read) transfer_error(record);
    bytes.resize(std::min(read.value(), count));
    return bytes;
}

std::vector<uint8_t> DiskDevice::read_binary(const FileRecord& record, uint16_t count) {
    std::vector<uint8_t> bytes = read_bytes(record, count);
    // Moves on by what was really read, keeping the record's position in step with DOS.
    record.set_position(uint32_t(record.position() + bytes.size()));
    return bytes;
}

// Reads from where DOS stands and leaves the record's position, buffer and flags alone. Nothing is
// filled up after a short read; the count tells the caller.
uint16_t DiskDevice::dev_raw_read(const FileRecord& record, platform::FarAddress data, uint16_t count) {
    const std::vector<uint8_t> bytes = read_bytes(record, count);
    m_runtime.memory().write_bytes(data.segment, data.offset, bytes);
    return uint16_t(bytes.size());
}

// A short write raises no error here, unlike PUT: the caller must compare the returned count with
// what it asked for.
uint16_t DiskDevice::dev_raw_write(const FileRecord& record, platform::FarAddress data, uint16_t count) {
    const std::vector<uint8_t> bytes = m_runtime.memory().read_vector(data.segment, data.offset, count);
    const auto written = m_runtime.dos().write(record.handle(), bytes);
    if (!written) transfer_error(record);
    return written.value();
}

}  // namespace basrun::files
