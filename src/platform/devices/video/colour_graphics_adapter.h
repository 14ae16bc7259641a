#pragma once
// The colour graphics adapter: text in 40 or 80 columns, 320 x 200 in four colours and
// 640 x 200 in two, over 16 KB at B800h.
//
//   port       r/w  use
//   3D0h-3D7h  r/w  CRT controller, even ports index, odd ports data (3D4h/3D5h usual)
//   3D8h       w    mode control: bit 0 80 columns, bit 1 graphics, bit 2 no colour burst,
//                   bit 3 video enable, bit 4 640-dot graphics, bit 5 blink
//   3D9h       w    colour select: bits 3-0 border (text), background (320) or foreground
//                   (640) colour, bit 4 bright graphics palette, bit 5 palette 1 (cyan,
//                   magenta, white) instead of 0 (green, red, brown)
//   3DAh       r    status: bit 0 display inactive (memory access without snow),
//                   bit 3 vertical retrace
//   3DEh       w    400-line control (only with the 640 x 400 hardware): bit 0 on: 400-line
//                   two-colour graphics, the CRT controller's row scan bit 1 becomes memory
//                   address bit 14 as row scan bit 0 becomes bit 13
//
// 16 KB decoded at B8000h and again at BC000h (32 KB, once, with the 640 x 400 hardware).
// Graphics rows alternate between two banks: even rows from offset 0, odd rows from offset
// 2000h, 80 bytes per row; in 400-line graphics row y lies in bank y mod 4.

#include <cstdint>
#include <vector>

#include "platform/devices/video/crt_controller.h"
#include "platform/devices/video/retrace_clock.h"
#include "platform/devices/video/video_adapter.h"
#include "platform/memory.h"

namespace basrun::platform {

class ColourGraphicsAdapter : public VideoAdapter, private MappedRegion {
public:
    static constexpr uint16_t CRTC_BASE = 0x3D0;
    static constexpr uint16_t MODE_CONTROL_PORT = 0x3D8;
    static constexpr uint16_t COLOUR_SELECT_PORT = 0x3D9;
    static constexpr uint16_t STATUS_PORT = 0x3DA;
    static constexpr uint16_t LINES_400_PORT = 0x3DE;
    static constexpr uint8_t MODE_80_COLUMNS = 0x01;
    static constexpr uint8_t MODE_GRAPHICS = 0x02;
    static constexpr uint8_t MODE_NO_BURST = 0x04;
    static constexpr uint8_t MODE_VIDEO_ENABLE = 0x08;
    static constexpr uint8_t MODE_640_DOTS = 0x10;
    static constexpr uint8_t MODE_BLINK = 0x20;
    static constexpr uint8_t COLOUR_BRIGHT = 0x10;
    static constexpr uint8_t COLOUR_PALETTE_1 = 0x20;
    static constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
    static constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
    static constexpr uint8_t LINES_400_ON = 0x01;
    static constexpr uint32_t MEMORY_SIZE = 0x4000;
    static constexpr uint32_t ALT400_MEMORY_SIZE = 0x8000;
    static constexpr uint32_t ODD_BANK = 0x2000;

    explicit ColourGraphicsAdapter(Scheduler& scheduler, Alt400 alt400 = Alt400::Absent)
        : m_retrace(scheduler, CGA_TIMING),
          m_alt400(alt400),
          m_video(alt400 == Alt400::Present ? ALT400_MEMORY_SIZE : MEMORY_SIZE, 0) {}
    ~ColourGraphicsAdapter() override;

    DisplayAdapter kind() const override { return DisplayAdapter::Cga; }
    void attach(Memory& memory, PortBus& ports) override;

    const CrtController& crtc() const { return m_crtc; }
    uint8_t mode_control() const { return m_mode_control; }
    uint8_t colour_select() const { return m_colour_select; }
    bool shows_400_lines() const { return (m_lines_400 & LINES_400_ON) != 0; }
    uint8_t video_byte(uint32_t offset) const { return m_video[offset % m_video.size()]; }
    uint8_t read_status();

private:
    uint8_t read(uint32_t linear) override { return m_video[(linear - VIDEO_WINDOW_B800) % m_video.size()]; }
    void write(uint32_t linear, uint8_t value) override {
        m_video[(linear - VIDEO_WINDOW_B800) % m_video.size()] = value;
    }

    CrtController m_crtc{CrtcReadback::CursorOnly};
    RetraceClock m_retrace;
    Alt400 m_alt400;
    std::vector<uint8_t> m_video;
    uint8_t m_mode_control = 0;
    uint8_t m_colour_select = 0;
    uint8_t m_lines_400 = 0;
    Memory* m_memory = nullptr;
};

}  // namespace basrun::platform
