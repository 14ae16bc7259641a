/*
 * Collects small writes from several outputs in one fixed block and passes them on in larger
 * pieces. Each writer from hold() leads into write(), which copies bytes in or, when they cannot
 * fit, calls flush() and hand_over(). The size, holder and flushing flag are atomics because
 * flush_from_signal() reads them in the middle of ordinary work.
 */
#include "host/output_buffer.h"

#include <algorithm>
#include <cstring>

namespace basrun::host {

using platform::StandardStream;

OutputBuffer::OutputBuffer(HostClock host_clock)
    : m_host_clock(std::move(host_clock)), m_bytes(std::make_unique<uint8_t[]>(CAPACITY)) {}

OutputBuffer::~OutputBuffer() { flush(); }

platform::ByteWriter OutputBuffer::hold(platform::ByteWriter output) {
    m_outputs.push_back({std::move(output)});
    // The index stays valid when a later hold() makes the vector reallocate; a reference would
    // not. The writer also keeps this, so the buffer must outlive it.
    return [this, index = m_outputs.size() - 1](std::span<const uint8_t> bytes) { return write(index, bytes); };
}

size_t OutputBuffer::write(size_t output, std::span<const uint8_t> bytes) {
    if (m_outputs[output].refused) return 0;
    if (m_holder.load(std::memory_order_relaxed) != output) flush();
    size_t size = m_size.load(std::memory_order_relaxed);
    // With 65,000 bytes held, 536 are free: a 600-byte write flushes first, then starts at offset
    // 0. One of 65,536 or more skips the copy.
    if (bytes.size() > CAPACITY - size) {
        flush();
        if (bytes.size() >= CAPACITY) return hand_over(output, bytes);
        size = 0;
    }
    if (bytes.empty()) return 0;
    if (size == 0) {
        m_holder.store(output, std::memory_order_relaxed);
        // Stamped for the first held byte only, so later small writes do not postpone the flush.
        m_held_since_ns = m_host_clock();
    }
    std::memcpy(m_bytes.get() + size, bytes.data(), bytes.size());
    // The bytes are in place before a signal handler can count them.
    m_size.store(size + bytes.size(), std::memory_order_release);
    return bytes.size();
}

size_t OutputBuffer::hand_over(size_t output, std::span<const uint8_t> bytes) {
    Output& to = m_outputs[output];
    const size_t taken = std::min(to.write(bytes), bytes.size());
    if (taken < bytes.size()) to.refused = true;
    return taken;
}

void OutputBuffer::flush() {
    const size_t size = m_size.load(std::memory_order_relaxed);
    if (size == 0) return;
    m_flushing.store(true, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    (void)hand_over(m_holder.load(std::memory_order_relaxed), std::span(m_bytes.get(), size));
    // Cleared before the flag drops; otherwise a signal in between would write the same bytes
    // again.
    m_size.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    m_flushing.store(false, std::memory_order_relaxed);
}

void OutputBuffer::flush_when_due() {
    if (holds_bytes() && m_host_clock() - m_held_since_ns >= FLUSH_DELAY_NS) flush();
}

void OutputBuffer::flush_from_signal() noexcept {
    if (m_flushing.load(std::memory_order_relaxed)) return;
    const size_t size = m_size.load(std::memory_order_acquire);
    if (size == 0) return;
    m_outputs[m_holder.load(std::memory_order_relaxed)].write(std::span(m_bytes.get(), size));
}

void hold_standard_output(platform::StandardHandles& handles, OutputBuffer& buffer) {
    for (const StandardStream stream : {StandardStream::Output, StandardStream::Error}) {
        auto& handle = handles[stream];
        if (handle.write) handle.write = buffer.hold(std::move(handle.write));
    }
    auto& input = handles[StandardStream::Input];
    if (input.read) input.read = buffer.flushing_before(std::move(input.read));
}

}  // namespace basrun::host
