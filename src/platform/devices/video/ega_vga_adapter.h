#pragma once
// The EGA and the VGA (the MCGA is a VGA setting here: 64 KB, no palette registers at the
// BIOS level). The register blocks each have their file; this one wires them to the ports.
//
//   port       r/w  use
//   3B4h/3B5h  r/w  CRT controller while the miscellaneous output bit 0 is clear (mono)
//   3D4h/3D5h  r/w  CRT controller while it is set (colour)
//   3BAh/3DAh  r    input status 1 (mono/colour): bit 0 display inactive, bit 3 vertical
//                   retrace; reading it resets the attribute controller's flip-flop
//   3C0h/3C1h       attribute controller
//   3C2h       w    miscellaneous output: bit 0 colour CRTC addresses, bit 1 memory enabled,
//                   bit 5 odd/even page
//   3C2h       r    input status 0: bit 4 monitor switch sense
//   3C4h/3C5h       sequencer
//   3C6h-3C9h       DAC (VGA, MCGA)
//   3CCh       r    miscellaneous output (VGA)
//   3CEh/3CFh       graphics controller

#include <cstdint>
#include <optional>

#include "platform/devices/video/attribute_controller.h"
#include "platform/devices/video/crt_controller.h"
#include "platform/devices/video/graphics_controller.h"
#include "platform/devices/video/planar_memory.h"
#include "platform/devices/video/retrace_clock.h"
#include "platform/devices/video/sequencer.h"
#include "platform/devices/video/vga_dac.h"
#include "platform/devices/video/video_adapter.h"

namespace basrun::platform {

class EgaVgaAdapter : public VideoAdapter {
public:
    static constexpr uint16_t MONO_CRTC_BASE = 0x3B0;
    static constexpr uint16_t COLOUR_CRTC_BASE = 0x3D0;
    static constexpr uint16_t STATUS_OFFSET = 0x0A;
    static constexpr uint16_t MISC_OUTPUT_WRITE_PORT = 0x3C2;
    static constexpr uint16_t INPUT_STATUS_0_PORT = 0x3C2;
    static constexpr uint16_t MISC_OUTPUT_READ_PORT = 0x3CC;
    static constexpr uint8_t MISC_COLOUR_ADDRESSES = 0x01;
    static constexpr uint8_t MISC_MEMORY_ENABLE = 0x02;
    static constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
    static constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
    static constexpr uint8_t STATUS0_SWITCH_SENSE = 0x10;

    // `adapter` is Ega, Vga or Mcga; `memory_kb` the memory on the card.
    EgaVgaAdapter(Scheduler& scheduler, DisplayAdapter adapter, uint16_t memory_kb);
    ~EgaVgaAdapter() override;

    DisplayAdapter kind() const override { return m_kind; }
    void attach(Memory& memory, PortBus& ports) override;

    uint8_t misc_output() const { return m_misc_output; }
    void write_misc_output(uint8_t value);
    uint16_t crtc_base() const {
        return (m_misc_output & MISC_COLOUR_ADDRESSES) != 0 ? COLOUR_CRTC_BASE : MONO_CRTC_BASE;
    }
    uint8_t read_input_status_1();

    CrtController& crtc() { return m_crtc; }
    const CrtController& crtc() const { return m_crtc; }
    Sequencer& sequencer() { return m_sequencer; }
    const Sequencer& sequencer() const { return m_sequencer; }
    GraphicsController& graphics() { return m_graphics; }
    const GraphicsController& graphics() const { return m_graphics; }
    AttributeController& attributes() { return m_attributes; }
    const AttributeController& attributes() const { return m_attributes; }
    bool has_dac() const { return m_kind != DisplayAdapter::Ega; }
    VgaDac& dac() { return m_dac; }
    const VgaDac& dac() const { return m_dac; }
    PlanarMemory& planes() { return m_planes; }
    const PlanarMemory& planes() const { return m_planes; }
    uint16_t memory_kb() const { return m_memory_kb; }

private:
    void map_crtc_ports();

    DisplayAdapter m_kind;
    uint16_t m_memory_kb;
    CrtController m_crtc;
    Sequencer m_sequencer;
    GraphicsController m_graphics;
    AttributeController m_attributes;
    VgaDac m_dac;
    PlanarMemory m_planes;
    RetraceClock m_retrace;
    uint8_t m_misc_output = MISC_COLOUR_ADDRESSES | MISC_MEMORY_ENABLE;
    std::optional<uint16_t> m_mapped_crtc_base;
    Memory* m_memory = nullptr;
    PortBus* m_ports = nullptr;
};

}  // namespace basrun::platform
