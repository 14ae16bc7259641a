#pragma once
// The OPEN in progress, as the RuntimeState keeps it for the device's dev_open: the mode, the
// ACCESS clause, the lock (a DOS sharing mode) and the full name in the path buffer.

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/file_record.h"
#include "core/runtime.h"

namespace basrun::files {

// The path buffer's room: the longest full path and its zero.
constexpr uint16_t PATH_BUFFER_BYTES = 130;

class OpenState {
public:
    explicit OpenState(core::Runtime& runtime) : m_state(runtime.state()) {}

    abi::OpenMode mode() const { return abi::OpenMode(m_state.open_mode()); }
    abi::OpenAccess access() const { return abi::OpenAccess(m_state.open_access()); }
    uint8_t lock() const { return m_state.open_lock(); }
    void set(abi::OpenMode mode, abi::OpenAccess access, uint8_t lock) const {
        m_state.set_open_mode(uint8_t(mode));
        m_state.set_open_access(uint8_t(access));
        m_state.set_open_lock(lock);
    }

    // Up to the zero, and never past the buffer.
    std::string path() const {
        std::string text;
        for (uint16_t i = 0; i + 1 < PATH_BUFFER_BYTES; ++i) {
            const uint8_t c = m_state.byte_at(uint16_t(core::state::path_buffer + i));
            if (c == 0) break;
            text.push_back(char(c));
        }
        return text;
    }
    // `name` fits: callers keep to the longest full path.
    void set_path(std::string_view name) const {
        const auto length = uint16_t(std::min<size_t>(name.size(), PATH_BUFFER_BYTES - 1));
        for (uint16_t i = 0; i < length; ++i)
            m_state.set_byte_at(uint16_t(core::state::path_buffer + i), uint8_t(name[i]));
        m_state.set_byte_at(uint16_t(core::state::path_buffer + length), 0);
        m_state.set_path_length(uint16_t(length + 1));
    }

private:
    core::RuntimeState& m_state;
};

inline uint8_t dos_version_major(core::Runtime& runtime) { return uint8_t(runtime.state().os_version()); }

}  // namespace basrun::files
