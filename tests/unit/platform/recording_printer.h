#pragma once
// A printer for tests: keeps what it was sent; its condition is the test's to set.

#include <cstdint>
#include <string>

#include "platform/devices/parallel_port.h"

namespace basrun::platform::printer_testing {

class RecordingPrinter final : public PrinterSink {
public:
    PrinterCondition condition() const override { return m_condition; }
    void print(uint8_t byte) override { m_printed += char(byte); }

    void set_condition(PrinterCondition condition) { m_condition = condition; }
    const std::string& printed() const { return m_printed; }

private:
    PrinterCondition m_condition = PrinterCondition::Ready;
    std::string m_printed;
};

}  // namespace basrun::platform::printer_testing
