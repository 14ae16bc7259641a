/*
 * Sends printed bytes through the shared output buffer to a file or standard error. Each byte
 * makes sure the destination is open and then enters the buffer, whose writer later calls back
 * into the same Destination.
 */
#include "host/host_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/standard_handles.h"

namespace basrun::host {

// Shared with the output buffer's writer, which may write from a signal handler: no allocation
// once the path is set.
struct HostPrinter::Destination {
    std::string path;
    int descriptor = -1;

    explicit Destination(std::string destination) : path(std::move(destination)) {}
    ~Destination() {
        // Standard error belongs to the process, so only a descriptor opened here is closed.
        if (descriptor >= 0 && path != PRINTER_TO_STANDARD_ERROR) ::close(descriptor);
    }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;

    bool open() {
        if (descriptor < 0) {
            descriptor = path == PRINTER_TO_STANDARD_ERROR
                             ? STDERR_FILENO
                             : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        }
        return descriptor >= 0;
    }
    size_t write(std::span<const uint8_t> bytes) const {
        return descriptor < 0 ? 0 : write_to_descriptor(descriptor, bytes);
    }
};

// The callback shares ownership of the destination, so the descriptor stays open while either side
// still needs it. m_destination must be declared before m_held, whose initialiser copies it.
HostPrinter::HostPrinter(std::string destination, OutputBuffer& buffer)
    : m_destination(std::make_shared<Destination>(std::move(destination))),
      m_held(buffer.hold(
          [destination = m_destination](std::span<const uint8_t> bytes) { return destination->write(bytes); })) {}

platform::PrinterCondition HostPrinter::condition() const {
    return m_refused ? platform::PrinterCondition::Fault : platform::PrinterCondition::Ready;
}

void HostPrinter::print(uint8_t byte) {
    // The refusal is never reset, even if a later byte gets through.
    if (!m_destination->open() || m_held(std::span(&byte, 1)) != 1) m_refused = true;
}

}  // namespace basrun::host
