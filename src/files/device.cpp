/*
 * Gives each device operation a default body that raises the device's own refusal error, so a kind
 * overrides just the operations it offers, and finds the Device for a device code.
 */
#include "files/device.h"

#include "core/basic_error.h"

namespace basrun::files {

// raise_error does not come back, which is what lets the bodies below that promise a value end
// without a return.
void Device::refuse() const { core::raise_error(m_runtime, m_refusal); }

bool Device::dev_eof(const FileRecord&) { refuse(); }
uint32_t Device::dev_loc(const FileRecord&) { refuse(); }
uint32_t Device::dev_lof(const FileRecord&) { refuse(); }
void Device::dev_close(const FileRecord&) { refuse(); }
void Device::dev_width(const FileRecord&, uint8_t) { refuse(); }
uint16_t Device::dev_block_io(const FileRecord&, const BlockTransfer&) { refuse(); }
void Device::dev_open(const OpenRequest&) { refuse(); }
void Device::dev_unget(const FileRecord&) { refuse(); }
std::optional<uint8_t> Device::dev_get_char(const FileRecord&) { refuse(); }
void Device::dev_put_char(const FileRecord&, uint8_t) { refuse(); }
uint8_t Device::dev_column(const FileRecord&) { refuse(); }
uint8_t Device::dev_get_width(const FileRecord&) { refuse(); }
void Device::dev_set_device_width(uint8_t) { refuse(); }
uint16_t Device::dev_raw_read(const FileRecord&, platform::FarAddress, uint16_t) { refuse(); }
uint16_t Device::dev_raw_write(const FileRecord&, platform::FarAddress, uint16_t) { refuse(); }

Device& DeviceTable::device_dispatch_by_code(DeviceCode code) const {
    // Codes are zero or negative: 0 gives slot 0, -9 gives slot 9. A positive code turns negative
    // here and is refused.
    const int index = -int(code);
    if (index < 0 || index >= abi::DEVICE_CODE_COUNT || m_kinds[size_t(index)] == nullptr)
        core::raise_error(m_runtime, abi::error::DEVICE_UNAVAILABLE);
    return *m_kinds[size_t(index)];
}

}  // namespace basrun::files
