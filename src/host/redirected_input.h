#pragma once
// Redirected standard input as DOS programs expect a text file: a line feed that no carriage
// return precedes arrives as CR LF, so a Linux text file reads as a DOS one. Everything else,
// CR LF pairs included, passes unchanged; --stdin-binary skips this altogether.

#include <cstdint>
#include <deque>

#include "platform/dos/standard_handles.h"

namespace basrun::host {

// A reader over `raw` that delivers its bytes with the line feeds completed.
platform::ByteReader dos_text_reader(platform::ByteReader raw);

}  // namespace basrun::host
