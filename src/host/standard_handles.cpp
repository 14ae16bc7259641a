/*
 * Connects DOS standard handles to host descriptors. detect_standard_handles() leaves a terminal's
 * handle at its default and gives each other descriptor a reader or writer closure. The closures
 * hold just the descriptor number, so it must stay open as long as they are used.
 */
#include "host/standard_handles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/signal_guard.h"

namespace basrun::host {

namespace {

using platform::HandleKind;
using platform::StandardHandle;
using platform::StandardStream;

enum class Direction : uint8_t { Read, Write };

StandardHandle handle_for(int descriptor, Direction direction) {
    StandardHandle handle;
    if (is_terminal(descriptor)) return handle;
    handle.kind = HandleKind::Redirected;
    if (direction == Direction::Read)
        handle.read = descriptor_reader(descriptor);
    else
        handle.write = descriptor_writer(descriptor);
    return handle;
}

}  // namespace

bool is_terminal(int descriptor) { return ::isatty(descriptor) == 1; }

platform::StandardHandles detect_standard_handles(const HostDescriptors& descriptors) {
    platform::StandardHandles handles;
    handles[StandardStream::Input] = handle_for(descriptors.input, Direction::Read);
    handles[StandardStream::Output] = handle_for(descriptors.output, Direction::Write);
    handles[StandardStream::Error] = handle_for(descriptors.error, Direction::Write);
    return handles;
}

platform::ByteReader descriptor_reader(int descriptor) {
    return [descriptor](std::span<uint8_t> into) -> size_t {
        if (into.empty()) return 0;
        // Covers the retries as well, so a stop signal during the wait ends the process instead of
        // leaving the request unseen.
        const BlockingRead blocking;
        for (;;) {
            const ssize_t got = ::read(descriptor, into.data(), into.size());
            if (got >= 0) return size_t(got);
            if (errno != EINTR) return 0;
        }
    };
}

// A partial write continues where it stopped: if 4 of 10 bytes are taken, the next call offers the
// 6 from offset 4.
size_t write_to_descriptor(int descriptor, std::span<const uint8_t> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += size_t(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            // A result of zero also stops the loop, which could otherwise spin for ever without
            // progress.
            break;
        }
    }
    return written;
}

platform::ByteWriter descriptor_writer(int descriptor) {
    return [descriptor](std::span<const uint8_t> bytes) { return write_to_descriptor(descriptor, bytes); };
}

}  // namespace basrun::host
