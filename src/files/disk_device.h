#pragma once
// The disk device: files on the drives and whatever else DOS opens by name (a DOS character
// device such as CON or NUL), through one DOS handle and the record's buffer.
//
// Sequential output gathers bytes in the buffer up to the record length and writes them in one
// DOS call (file_flush); sequential input reads a buffer at a time. A disk file opened for
// OUTPUT keeps its old contents until the first flush, which cuts it there. Ctrl-Z ends the
// data of a disk file; on a character device it is data on input and dropped on output.

#include <cstdint>
#include <optional>
#include <vector>

#include "files/device.h"

namespace basrun::files {

class FileTable;

class DiskDevice final : public Device {
public:
    DiskDevice(core::Runtime& runtime, FileTable& table);

    bool dev_eof(const FileRecord& record) override;
    uint32_t dev_loc(const FileRecord& record) override;
    uint32_t dev_lof(const FileRecord& record) override;
    void dev_close(const FileRecord& record) override;
    void dev_width(const FileRecord& record, uint8_t width) override { record.set_width(width); }
    uint16_t dev_block_io(const FileRecord& record, const BlockTransfer& transfer) override;
    void dev_open(const OpenRequest& request) override;
    void dev_unget(const FileRecord& record) override;
    std::optional<uint8_t> dev_get_char(const FileRecord& record) override;
    void dev_put_char(const FileRecord& record, uint8_t character) override;
    uint8_t dev_column(const FileRecord& record) override { return record.column(); }
    uint8_t dev_get_width(const FileRecord& record) override { return record.width(); }
    uint16_t dev_raw_read(const FileRecord& record, platform::FarAddress data, uint16_t count) override;
    uint16_t dev_raw_write(const FileRecord& record, platform::FarAddress data, uint16_t count) override;

    // A run of characters, as dev_put_char one by one would write them: into a sequential disk
    // file's buffer a buffer's worth at a time.
    void put_run(const FileRecord& record, uint16_t address, uint16_t count);
    // Writes the buffered output. A short write closes the file (61, or 57 on a device).
    void file_flush(const FileRecord& record);
    // The place of the next byte, counted from 0 (LOC and SEEK share it); 63 when negative.
    uint32_t next_position(const FileRecord& record);
    // SEEK #n, q.
    void seek(const FileRecord& record, int32_t q);
    // INPUT$ of a BINARY file: one read of `count` bytes at the position, which moves on.
    std::vector<uint8_t> read_binary(const FileRecord& record, uint16_t count);

private:
    // Error 70 for a sharing or lock violation (DOS 3 and later), 75 otherwise.
    [[noreturn]] void access_error();
    // A failed read or write: 57 on a character device, else the access mapping.
    [[noreturn]] void transfer_error(const FileRecord& record);
    // A write that moved fewer bytes than asked closes the file: 61, or 57 on a device.
    void check_write(const FileRecord& record, uint16_t asked, uint16_t written);
    // A RANDOM record reads and writes its buffer: the place of the next byte, error 50 past
    // the record's end (the index goes back to where the statement began).
    uint16_t record_buffer_step(const FileRecord& record);
    std::vector<uint8_t> read_bytes(const FileRecord& record, uint16_t count);
    uint16_t open_handle(bool access_clause, uint8_t& access, uint8_t mode_code);
    void append_scan(const FileRecord& record);
    uint32_t dos_position(uint16_t handle);
    void dos_seek(uint16_t handle, uint32_t position);

    FileTable& m_table;
};

}  // namespace basrun::files
