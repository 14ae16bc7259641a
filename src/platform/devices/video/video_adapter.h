#pragma once
// What every display adapter offers the machine: it decodes its part of the address space and
// its ports. The renderer reads the concrete adapters' registers and memory.

#include <cstdint>
#include <memory>

#include "platform/devices/video/display_config.h"

namespace basrun::platform {

class Memory;
class PortBus;
class Scheduler;

constexpr uint32_t VIDEO_WINDOW_A000 = 0xA0000;
constexpr uint32_t VIDEO_WINDOW_B000 = 0xB0000;
constexpr uint32_t VIDEO_WINDOW_B800 = 0xB8000;
constexpr uint32_t VIDEO_WINDOW_END = 0xC0000;

class VideoAdapter {
public:
    virtual ~VideoAdapter() = default;
    virtual DisplayAdapter kind() const = 0;
    // Maps the adapter's video memory into `memory` and registers its ports. The adapter
    // stays mapped for its lifetime; the memory must outlive it or unmap it first.
    virtual void attach(Memory& memory, PortBus& ports) = 0;
};

// The adapter the configuration names, not yet attached.
std::unique_ptr<VideoAdapter> make_video_adapter(const DisplayConfig& config, Scheduler& scheduler);

}  // namespace basrun::platform
