#pragma once
// A drive that flushes the held-back output before each thing it does on the host, so a program
// that opens, reads or lists the host file its standard output is redirected to finds there
// what it wrote, as with DOS's own unbuffered handles.

#include <memory>

#include "host/output_buffer.h"
#include "platform/dos/drive.h"

namespace basrun::host {

std::unique_ptr<platform::Drive> flushing_drive(std::unique_ptr<platform::Drive> drive, OutputBuffer& output);

}  // namespace basrun::host
