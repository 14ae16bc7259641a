/*
 * Turns the configured display kind into a concrete adapter, handing the caller sole ownership.
 * EGA, VGA and MCGA share one class and are told apart by the kind passed to it.
 */
#include "platform/devices/video/video_adapter.h"

#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/devices/video/monochrome_adapter.h"

namespace basrun::platform {

std::unique_ptr<VideoAdapter> make_video_adapter(const DisplayConfig& config, Scheduler& scheduler) {
    switch (config.adapter) {
        case DisplayAdapter::Mda: return std::make_unique<MonochromeAdapter>(scheduler);
        case DisplayAdapter::Cga:
            return std::make_unique<ColourGraphicsAdapter>(scheduler,
                                                           alt400_available(config) ? Alt400::Present : Alt400::Absent);
        case DisplayAdapter::Hercules: return std::make_unique<HerculesAdapter>(scheduler);
        case DisplayAdapter::Ega:
        case DisplayAdapter::Vga:
            return std::make_unique<EgaVgaAdapter>(scheduler, config.adapter, video_memory_kb(config));
        // The adapter still gets the MCGA kind; only the memory size is asked for as if the card
        // were a VGA, whatever else the configuration says.
        case DisplayAdapter::Mcga:
            // Its 64 KB are one linear bank; planes of the VGA's size hold mode 11h's 38 KB whole.
            return std::make_unique<EgaVgaAdapter>(scheduler, config.adapter, video_memory_kb({DisplayAdapter::Vga}));
    }
    // Reached only when the value matches no case above.
    return nullptr;
}

}  // namespace basrun::platform
