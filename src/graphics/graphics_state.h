#pragma once
// The graphics state every drawing statement shares: the viewport (VIEW), the logical window
// (WINDOW), the graphics cursor, the aspect ratio, and the two coordinate records the
// coordinate entry points fill for the statement that follows. Also the graphics records' mode
// routines: their width rule, mode set, pages and default palette.
//
// Nothing in emulated memory names this state (compiled code reaches it only through routines),
// so it is the component's own; the mode it depends on is the current mode record's.

#include <array>
#include <cstdint>

#include "graphics/modes.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::graphics {

struct GraphicsState {
    int16_t max_x = 0, max_y = 0;
    int16_t view_x1 = 0, view_x2 = 0, view_y1 = 0, view_y2 = 0;
    int16_t view_width = 0, view_height = 0;
    bool view_active = false, view_screen = false;
    int16_t origin_x = 0, origin_y = 0;
    // The graphics cursor, physical and absolute, and the copy a LINE starts from.
    int16_t cursor_x = 0, cursor_y = 0;
    int16_t line_start_x = 0, line_start_y = 0;
    float logical_x = 0, logical_y = 0;
    bool window_active = false, window_screen = false;
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    double scale_x = 1, scale_y = 1;
    double unit_x = 1, unit_y = 1;
    float aspect_ratio = 0;
    // Where drawing goes: the active page's segment.
    uint16_t draw_segment = 0;
};

// CoordRecord flags.
namespace coord_flag {
constexpr uint8_t INTEGER_X = 0x01;
constexpr uint8_t SINGLE_X = 0x02;
constexpr uint8_t RELATIVE_X = 0x08;
constexpr uint8_t INTEGER_Y = 0x10;
constexpr uint8_t SINGLE_Y = 0x20;
constexpr uint8_t RELATIVE_Y = 0x80;
constexpr uint8_t INTEGER_ABSOLUTE = INTEGER_X | INTEGER_Y;                   // 11h
constexpr uint8_t INTEGER_STEP = INTEGER_ABSOLUTE | RELATIVE_X | RELATIVE_Y;  // 99h
constexpr uint8_t SINGLE_ABSOLUTE = SINGLE_X | SINGLE_Y;                      // 22h
constexpr uint8_t SINGLE_STEP = SINGLE_ABSOLUTE | RELATIVE_X | RELATIVE_Y;    // AAh
}  // namespace coord_flag

// One point as compiled code hands it in; flags 0 stands for the graphics cursor.
struct CoordRecord {
    uint8_t flags = 0;
    int16_t integer_x = 0;
    float single_x = 0;
    int16_t integer_y = 0;
    float single_y = 0;
};

enum class PointSlot : uint8_t { First, Second };
enum class StepRule : uint8_t { Apply, Ignore };

struct ResolvedPoint {
    int16_t x, y;
    bool inside;  // within the viewport
};

class Graphics {
public:
    Graphics(core::Runtime& runtime, Modes& modes) : m_runtime(runtime), m_modes(modes) {}
    void bind_routines();
    // The error-time reset (a statement's points do not outlive an error) and CLEAR's (the
    // viewport and WINDOW off).
    void fill_hook_slots();

    const GraphicsState& state() const { return m_state; }

    // After every mode change, and at the start of VIEW: the viewport is the whole screen again.
    void graphics_reset();
    void view(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill, int16_t border, bool screen);
    void view_default();
    void window(float x1, float y1, float x2, float y2, bool screen);
    void window_default();
    float pmap(float value, uint16_t n) const;
    float point_function(uint16_t n) const;

    void store_point(PointSlot slot, const CoordRecord& record);
    const CoordRecord& point(PointSlot slot) const { return m_points[size_t(slot)]; }
    ResolvedPoint resolve_point(PointSlot slot, StepRule step = StepRule::Apply);

    // The graphics records' mode routines.
    WidthVerdict width_rule(uint8_t columns, uint8_t rows);
    void set_mode();
    void set_pages();
    void palette_init();

private:
    bool text_mode() const;
    void require_graphics_mode() const;
    // The part of graphics_reset that VIEW shares: the limits, the cursor at the centre, the
    // WINDOW's scales for the viewport.
    void reset_tail();
    // The WINDOW's corners (the viewport's own without one), its scales and the logical cursor.
    void map_window();
    void rescale_window();
    void set_logical_cursor_from_physical();
    int16_t physical_x(double x) const;
    int16_t physical_y(double y) const;
    double logical_x(double px) const;
    double logical_y(double py) const;
    uint16_t single_result(float value) const;

    core::Runtime& m_runtime;
    Modes& m_modes;
    platform::FarAddress m_error_reset_hook;
    platform::FarAddress m_clear_reset_hook;
    GraphicsState m_state;
    std::array<CoordRecord, 2> m_points{};
};

}  // namespace basrun::graphics
