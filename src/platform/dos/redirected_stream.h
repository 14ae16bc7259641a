#pragma once
// A standard handle the host redirected. DOS shows it as a file: reads return as much as was
// asked for until the input ends (a short count means the end, as programs expect of files),
// and writes pass the bytes through untranslated.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/dos/device_information.h"
#include "platform/dos/standard_handles.h"

namespace basrun::platform {

class RedirectedStream {
public:
    explicit RedirectedStream(const StandardHandle& handle) : m_read(handle.read), m_write(handle.write) {}

    bool readable() const { return bool(m_read); }
    bool writable() const { return bool(m_write); }

    // Asks the host until `into` is full or the input ends; 0 when not readable.
    size_t read(std::span<uint8_t> into);
    // Looks one byte ahead and keeps it for the next read; true when not readable.
    bool at_end();
    // The bytes the host took; 0 when not writable.
    size_t write(std::span<const uint8_t> bytes);

    WriteState write_state() const { return m_write_state; }

private:
    ByteReader m_read;
    ByteWriter m_write;
    std::optional<uint8_t> m_pending;
    WriteState m_write_state = WriteState::NotWritten;
};

}  // namespace basrun::platform
