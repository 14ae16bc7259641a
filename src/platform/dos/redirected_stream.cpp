/*
 * Joins a redirected handle to the host's reader and writer callbacks. Short host reads are
 * repeated until the buffer is full or the input ends. Testing for the end consumes a byte, which
 * is held back and delivered first by the next read.
 */
#include "platform/dos/redirected_stream.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace basrun::platform {

size_t RedirectedStream::read(std::span<uint8_t> into) {
    if (!m_read || into.empty()) return 0;
    size_t count = 0;
    if (m_pending) into[count++] = *std::exchange(m_pending, std::nullopt);
    while (count < into.size()) {
        const size_t got = m_read(into.subspan(count));
        assert(got <= into.size() - count && "a reader returned more than it was given room for");
        if (got == 0) break;
        count += std::min(got, into.size() - count);
    }
    return count;
}

bool RedirectedStream::at_end() {
    if (m_pending) return false;
    if (!m_read) return true;
    uint8_t byte = 0;
    if (m_read(std::span(&byte, 1)) == 0) return true;
    m_pending = byte;
    return false;
}

size_t RedirectedStream::write(std::span<const uint8_t> bytes) {
    if (!m_write) return 0;
    // Set before the host is asked, so even an empty or refused write counts.
    m_write_state = WriteState::Written;
    if (bytes.empty()) return 0;
    return std::min(m_write(bytes), bytes.size());
}

}  // namespace basrun::platform
