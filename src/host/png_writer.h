#pragma once
// Writing a frame as an 8-bit RGB PNG file.

#include <string>

#include "platform/video/frame.h"

namespace basrun::host {

// Empty on success, otherwise what went wrong (the file could not be opened or written).
std::string write_png(const platform::Frame& frame, const std::string& path);

}  // namespace basrun::host
