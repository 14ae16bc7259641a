#pragma once
// A printer on the host: what a parallel port strobes goes to a host file, appended to, or to
// standard error ("-").
//
// The file is opened (and created) at the first byte, so a program that prints nothing leaves
// none. The bytes are held back with the session's other outputs (output_buffer.h), which
// writes them out however the run ends: at its end, on SIGINT, SIGTERM and SIGQUIT, and from
// time to time while it runs. A file that cannot be opened or written makes the printer report
// an error from then on, as a printer whose cable came loose: the BIOS sees I/O error.

#include <memory>
#include <string>

#include "host/output_buffer.h"
#include "platform/devices/parallel_port.h"

namespace basrun::host {

// The destination that stands for standard error.
constexpr const char* PRINTER_TO_STANDARD_ERROR = "-";

class HostPrinter final : public platform::PrinterSink {
public:
    HostPrinter(std::string destination, OutputBuffer& buffer);

    platform::PrinterCondition condition() const override;
    void print(uint8_t byte) override;

private:
    struct Destination;
    std::shared_ptr<Destination> m_destination;
    platform::ByteWriter m_held;
    bool m_refused = false;
};

}  // namespace basrun::host
