#pragma once
// The monochrome display adapter: 80 x 25 text at B000h.
//
//   port       r/w  use
//   3B0h-3B7h  r/w  CRT controller, even ports index, odd ports data (3B4h/3B5h usual)
//   3B8h       w    mode control: bit 0 high resolution (set), bit 3 video enable,
//                   bit 5 blink (attribute bit 7 blinks instead of giving bright background)
//   3BAh       r    status: bit 0 horizontal retrace (display inactive), bit 3 video dot
//
// 4 KB of memory, decoded at every 4 KB of B0000h-B7FFFh.

#include <cstdint>
#include <vector>

#include "platform/devices/video/crt_controller.h"
#include "platform/devices/video/retrace_clock.h"
#include "platform/devices/video/video_adapter.h"
#include "platform/memory.h"

namespace basrun::platform {

class MonochromeAdapter : public VideoAdapter, private MappedRegion {
public:
    static constexpr uint16_t CRTC_BASE = 0x3B0;
    static constexpr uint16_t MODE_CONTROL_PORT = 0x3B8;
    static constexpr uint16_t STATUS_PORT = 0x3BA;
    static constexpr uint8_t MODE_HIGH_RESOLUTION = 0x01;
    static constexpr uint8_t MODE_GRAPHICS = 0x02;  // Hercules only
    static constexpr uint8_t MODE_VIDEO_ENABLE = 0x08;
    static constexpr uint8_t MODE_BLINK = 0x20;
    static constexpr uint8_t MODE_PAGE_1 = 0x80;  // Hercules only
    static constexpr uint8_t STATUS_DISPLAY_INACTIVE = 0x01;
    static constexpr uint8_t STATUS_VIDEO_DOT = 0x08;
    static constexpr uint32_t MDA_MEMORY_SIZE = 0x1000;

    explicit MonochromeAdapter(Scheduler& scheduler) : MonochromeAdapter(scheduler, MDA_MEMORY_SIZE) {}
    ~MonochromeAdapter() override;

    DisplayAdapter kind() const override { return DisplayAdapter::Mda; }
    void attach(Memory& memory, PortBus& ports) override;

    const CrtController& crtc() const { return m_crtc; }
    uint8_t mode_control() const { return m_mode_control; }
    uint8_t video_byte(uint32_t offset) const { return m_video[offset % m_video.size()]; }
    uint32_t video_size() const { return uint32_t(m_video.size()); }

protected:
    MonochromeAdapter(Scheduler& scheduler, uint32_t memory_size);
    virtual uint8_t read_status();
    virtual void write_mode_control(uint8_t value) { m_mode_control = value; }
    // Offset into the adapter's memory for a CPU address, or -1 when nothing answers there.
    virtual int64_t decode(uint32_t linear) const;
    virtual void register_extra_ports(PortBus&) {}

    RetraceClock& retrace() { return m_retrace; }

private:
    uint8_t read(uint32_t linear) override;
    void write(uint32_t linear, uint8_t value) override;

    CrtController m_crtc{CrtcReadback::CursorOnly};
    RetraceClock m_retrace;
    std::vector<uint8_t> m_video;
    uint8_t m_mode_control = 0;
    Memory* m_memory = nullptr;
};

}  // namespace basrun::platform
