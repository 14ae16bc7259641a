#pragma once
// The device dispatch: every file operation reaches its device kind through one table, indexed
// by the negated DeviceCode (0 disk, 1 KYBD, 2 SCRN, 3 CONS, 4-5 COM, 6-8 LPT, 9 PIPE). Each kind
// is a Device with the fifteen operations; one it does not offer raises the kind's refusal
// (error 5, 54 for CONS, 68 for PIPE). A kind whose driver is not built yet says so loudly.

#include <array>
#include <cstdint>
#include <optional>

#include "abi/errors.h"
#include "abi/file_record.h"
#include "files/file_record.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::files {

// What dev_open is given: the file number (0 the internal channel) and the record length (0
// when LEN= is absent). The name waits in the path buffer, the mode, access and lock in the
// OPEN state.
struct OpenRequest {
    uint8_t number;
    uint16_t record_length;
};

// GET and PUT's request to dev_block_io: the operation code's bits, the bytes to move, the
// record number or byte place counted from 1 (with block_io::POSITION) and where the bytes are.
namespace block_io {
constexpr uint8_t PUT = 0x01;           // else GET
constexpr uint8_t POSITION = 0x02;      // a record number or place was given
constexpr uint8_t VARIABLE = 0x04;      // a variable was given
constexpr uint8_t FIRST_PIECE = 0x08;   // a length word: the record number stays
constexpr uint8_t SECOND_PIECE = 0x10;  // a string after its length word: no seek
}  // namespace block_io

struct BlockTransfer {
    uint8_t operation = 0;
    uint16_t count = 0;
    uint32_t position = 0;
    platform::FarAddress data;
    bool has(uint8_t bit) const { return (operation & bit) != 0; }
};

class Device {
public:
    Device(core::Runtime& runtime, uint8_t refusal) : m_runtime(runtime), m_refusal(refusal) {}
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // 1-3: true at the end; the position by LOC's rule; the length.
    virtual bool dev_eof(const FileRecord& record);
    virtual uint32_t dev_loc(const FileRecord& record);
    virtual uint32_t dev_lof(const FileRecord& record);
    // 4: closes and frees the record.
    virtual void dev_close(const FileRecord& record);
    // 5: WIDTH #n.
    virtual void dev_width(const FileRecord& record, uint8_t width);
    // 6: GET and PUT: the bytes moved.
    virtual uint16_t dev_block_io(const FileRecord& record, const BlockTransfer& transfer);
    // 7.
    virtual void dev_open(const OpenRequest& request);
    // 8-10: the last character read is read again; the next character, nothing at the end of
    // the data; one character out.
    virtual void dev_unget(const FileRecord& record);
    virtual std::optional<uint8_t> dev_get_char(const FileRecord& record);
    virtual void dev_put_char(const FileRecord& record, uint8_t character);
    // 11-12: POS and the line width of PRINT #.
    virtual uint8_t dev_column(const FileRecord& record);
    virtual uint8_t dev_get_width(const FileRecord& record);
    // 13: WIDTH "device", w.
    virtual void dev_set_device_width(uint8_t width);
    // 14-15: BLOAD and BSAVE's bytes, straight through DOS.
    virtual uint16_t dev_raw_read(const FileRecord& record, platform::FarAddress data, uint16_t count);
    virtual uint16_t dev_raw_write(const FileRecord& record, platform::FarAddress data, uint16_t count);

protected:
    ~Device() = default;
    [[noreturn]] void refuse() const;
    core::Runtime& m_runtime;

private:
    uint8_t m_refusal;
};

class DeviceTable {
public:
    // Indexed by the negated device code; every kind must be given.
    explicit DeviceTable(core::Runtime& runtime, const std::array<Device*, abi::DEVICE_CODE_COUNT>& kinds)
        : m_runtime(runtime), m_kinds(kinds) {}

    // Error 68 for a code beyond the table.
    Device& device_dispatch_by_code(DeviceCode code) const;
    Device& device_dispatch(const FileRecord& record) const { return device_dispatch_by_code(record.device()); }

private:
    core::Runtime& m_runtime;
    std::array<Device*, abi::DEVICE_CODE_COUNT> m_kinds;
};

}  // namespace basrun::files
