#pragma once
// The Hercules graphics card: the monochrome adapter's ports and text mode, plus a 720 x 348
// graphics mode over 64 KB of memory in two 32 KB pages.
//
//   port       r/w  use
//   3B0h-3BAh       as on the monochrome adapter, with in 3B8h (mode control):
//                   bit 1 graphics, bit 7 display page 1 (both only once allowed in 3BFh)
//   3BAh       r    status: bit 7 clear during vertical retrace
//   3BFh       w    configuration: bit 0 allow graphics, bit 1 map page 1 at B800h
//
// Page 0 is at B0000h-B7FFFh; page 1 answers at B8000h-BFFFFh only when mapped. A graphics
// row y lies in bank y mod 4 (8 KB apart), 90 bytes per row.

#include "platform/devices/video/monochrome_adapter.h"

namespace basrun::platform {

class HerculesAdapter : public MonochromeAdapter {
public:
    static constexpr uint16_t CONFIGURATION_PORT = 0x3BF;
    static constexpr uint8_t CONFIG_ALLOW_GRAPHICS = 0x01;
    static constexpr uint8_t CONFIG_PAGE_1 = 0x02;
    static constexpr uint8_t STATUS_NOT_VERTICAL_RETRACE = 0x80;
    static constexpr uint32_t MEMORY_SIZE = 0x10000;
    static constexpr uint32_t PAGE_SIZE = 0x8000;

    explicit HerculesAdapter(Scheduler& scheduler) : MonochromeAdapter(scheduler, MEMORY_SIZE) {}

    DisplayAdapter kind() const override { return DisplayAdapter::Hercules; }
    uint8_t configuration() const { return m_configuration; }
    bool graphics_mode() const { return (mode_control() & MODE_GRAPHICS) != 0; }
    uint32_t display_page_offset() const { return (mode_control() & MODE_PAGE_1) != 0 ? PAGE_SIZE : 0; }

protected:
    uint8_t read_status() override;
    void write_mode_control(uint8_t value) override;
    int64_t decode(uint32_t linear) const override;
    void register_extra_ports(PortBus& ports) override;

private:
    uint8_t m_configuration = 0;
};

}  // namespace basrun::platform
