#pragma once
// The host side of DOS handles 0-2: a host descriptor that is a terminal becomes CON, anything
// else (a file, a pipe, /dev/null) a DOS redirection that reads or writes the descriptor.
//
// Nothing here buffers: each call of a writer is one write() of its bytes. The session holds
// the program's output back in front of them (output_buffer.h) and flushes it before anything
// else reaches the same descriptors. Whoever writes to them through stdio (basrun's own
// messages) must flush stdio before the program runs and before writing again.
//
// A write to a pipe whose reader has gone raises SIGPIPE, which ends the process unless the
// application ignores it; ignored, the write returns fewer bytes and DOS reports a short count.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos/standard_handles.h"

namespace basrun::host {

struct HostDescriptors {
    int input = 0;
    int output = 1;
    int error = 2;
};

// Whether the descriptor is a terminal (isatty).
bool is_terminal(int descriptor);

// Console for a terminal, otherwise a redirection: the input's reader reads the descriptor, the
// output's and error's writers write it. The descriptors stay open and owned by the caller.
platform::StandardHandles detect_standard_handles(const HostDescriptors& descriptors = {});

// read() into the span, again when interrupted by a signal; 0 at the end of input or on an
// error. Waits when nothing is there yet, as reading a pipe does.
platform::ByteReader descriptor_reader(int descriptor);
// write() until every byte is taken; the count taken when an error stops it.
platform::ByteWriter descriptor_writer(int descriptor);
// The same write, once; nothing but write() itself, so a signal handler may call it.
size_t write_to_descriptor(int descriptor, std::span<const uint8_t> bytes);

}  // namespace basrun::host
