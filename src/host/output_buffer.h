#pragma once
// What a program writes to the host's redirected outputs, held back and handed to the host in
// large pieces: one write() for many DOS writes instead of one for each.
//
// One buffer serves every output and holds the bytes of one output at a time: a write to
// another output first hands over what is held, so the bytes reach the host in exactly the
// order DOS wrote them, also when standard output and standard error are the same file.
//
// Held bytes leave when the buffer is full, on flush(), and on flush_when_due() once they have
// waited FLUSH_DELAY_NS of host time, so the reader at the other end of a pipe sees output
// promptly. Whoever lets the host look at those outputs or wait on a human (a read of input,
// basrun's own messages, a host file operation, the end of the run) flushes first; the
// destructor flushes too.
//
// A held write tells DOS it took every byte. Once the host refuses bytes (a closed pipe, a full
// disk), that output reports that it takes nothing, as the host's own writes then would.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/dos/standard_handles.h"
#include "platform/real_time_pacer.h"

namespace basrun::host {

class OutputBuffer {
public:
    using HostClock = platform::RealTimePacer::HostClock;

    static constexpr size_t CAPACITY = 64 * 1024;
    static constexpr uint64_t FLUSH_DELAY_NS = 50'000'000;

    explicit OutputBuffer(HostClock host_clock);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // A writer whose bytes this buffer holds back for `output`. Every output is added before the
    // first signal could ask for flush_from_signal().
    platform::ByteWriter hold(platform::ByteWriter output);

    void flush();
    // Flushes when the held bytes have waited FLUSH_DELAY_NS.
    void flush_when_due();
    bool holds_bytes() const { return m_size.load(std::memory_order_relaxed) != 0; }

    // `read` (a reader or a keyboard), flushing first each time it is called.
    template <typename Read>
    auto flushing_before(Read read) {
        return [this, read = std::move(read)](auto&&... arguments) {
            flush();
            return read(std::forward<decltype(arguments)>(arguments)...);
        };
    }

    // The flush of a signal handler that ends the process: no allocation, no lock, nothing but
    // the outputs' own writes. A signal that lands inside flush() writes nothing: the write it
    // interrupted loses its rest, as an unbuffered write would.
    void flush_from_signal() noexcept;

private:
    struct Output {
        platform::ByteWriter write;
        bool refused = false;
    };
    size_t write(size_t output, std::span<const uint8_t> bytes);
    // The bytes the host took; a short count marks the output as refusing.
    size_t hand_over(size_t output, std::span<const uint8_t> bytes);

    HostClock m_host_clock;
    std::vector<Output> m_outputs;
    std::unique_ptr<uint8_t[]> m_bytes;
    // The first m_size bytes are held for output m_holder; a signal handler reads them.
    std::atomic<size_t> m_size = 0;
    std::atomic<size_t> m_holder = 0;
    std::atomic<bool> m_flushing = false;
    uint64_t m_held_since_ns = 0;
};

// Standard output and error, where the host redirected them, held back by `buffer`; standard
// input's reader flushes it before each read, since a read may wait for whoever reads the output.
void hold_standard_output(platform::StandardHandles& handles, OutputBuffer& buffer);

}  // namespace basrun::host
