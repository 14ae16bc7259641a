/*
 * Chooses the renderer or the text description by the adapter's kind, and builds the text dump
 * from that description. The static casts are unchecked, so kind() must agree with the object's
 * real class.
 */
#include "platform/video/renderer.h"

#include "platform/devices/video/colour_graphics_adapter.h"
#include "platform/devices/video/ega_vga_adapter.h"
#include "platform/devices/video/hercules_adapter.h"
#include "platform/devices/video/monochrome_adapter.h"
#include "platform/video/text_cells.h"

namespace basrun::platform {

Frame render_display(const VideoAdapter& adapter, Clocks now) {
    switch (adapter.kind()) {
        case DisplayAdapter::Mda:
        case DisplayAdapter::Hercules: return render_monochrome(static_cast<const MonochromeAdapter&>(adapter), now);
        case DisplayAdapter::Cga: return render_cga(static_cast<const ColourGraphicsAdapter&>(adapter), now);
        case DisplayAdapter::Ega:
        case DisplayAdapter::Vga:
        case DisplayAdapter::Mcga: return render_ega_vga(static_cast<const EgaVgaAdapter&>(adapter), now);
    }
    // A kind that no case covers yields an empty 0 x 0 frame.
    return {};
}

std::optional<TextScreen> text_screen_of(const VideoAdapter& adapter) {
    // The casts also select the overload: called with a plain VideoAdapter, text_screen_of would
    // be this function again and recurse without end.
    switch (adapter.kind()) {
        case DisplayAdapter::Mda:
        case DisplayAdapter::Hercules: return text_screen_of(static_cast<const MonochromeAdapter&>(adapter));
        case DisplayAdapter::Cga: return text_screen_of(static_cast<const ColourGraphicsAdapter&>(adapter));
        case DisplayAdapter::Ega:
        case DisplayAdapter::Vga:
        case DisplayAdapter::Mcga: return text_screen_of(static_cast<const EgaVgaAdapter&>(adapter));
    }
    return std::nullopt;
}

std::string text_dump(const VideoAdapter& adapter) {
    const std::optional<TextScreen> screen = text_screen_of(adapter);
    std::string text;
    if (!screen) return text;
    // The cell index is row * columns + column, as TextScreen::cell expects. Trailing blanks are
    // kept, so a row gives exactly columns characters plus the newline.
    for (int row = 0; row < screen->rows; ++row) {
        for (int column = 0; column < screen->columns; ++column)
            text += char(screen->cell(row * screen->columns + column).character);
        text += '\n';
    }
    return text;
}

}  // namespace basrun::platform
