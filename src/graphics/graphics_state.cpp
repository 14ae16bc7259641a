/*
 * Keeps the coordinate side of the drawing statements: the viewport, the logical window, the
 * graphics cursor and the points on their way from compiled code to a statement. The bound
 * coordinate routines only park a point; resolve_point later consumes it, moves the cursor and
 * tells whether it lies in the viewport. The methods share m_state, whose limits come from the
 * current mode record, so graphics_reset has to run after a mode change before points are
 * resolved. A viewport change ends in reset_tail, which recomputes the window scales and both the
 * physical and the logical cursor.
 */
#include "graphics/graphics_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/hook_lists.h"
#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "platform/cpu/native_call.h"

namespace basrun::graphics {

namespace {

namespace field = mode_field;
namespace routine = abi::routine;

constexpr int16_t OMITTED_COLOUR = -1;
constexpr float ASPECT_UNIT = 256;
// A SINGLE result takes the accumulator's last four bytes.
constexpr uint16_t SINGLE_RESULT = core::state::numeric_accumulator + 4;
constexpr double WORD_MODULUS = 65536.0;

// Rounded to nearest, ties to even, and only the low 16 bits kept, as the floating-point unit's
// store of a word does.
int16_t round_to_word(double value) {
    // NaN and infinities become 0. The fmod leaves a magnitude below 65536, so the cast to int32_t
    // is defined however large the value was. 2.5 gives 2, 3.5 gives 4, and 40000 wraps to -25536.
    if (!std::isfinite(value)) return 0;
    const double rounded = std::fmod(std::nearbyint(value), WORD_MODULUS);
    return int16_t(uint16_t(int32_t(rounded) & 0xFFFF));
}

}  // namespace

void Graphics::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::VIEW,
            far_routine([this](int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill, int16_t border,
                               uint16_t screen) { view(x1, y1, x2, y2, fill, border, screen != 0); }));
    rt.bind(routine::VIEW_DEFAULT, far_routine([this]() { view_default(); }));
    rt.bind(routine::WINDOW, far_routine([this](float x1, float y1, float x2, float y2, uint16_t screen) {
                window(x1, y1, x2, y2, screen != 0);
            }));
    rt.bind(routine::WINDOW_DEFAULT, far_routine([this]() { window_default(); }));
    // Only the pending points are dropped here; the viewport and the window stay as they were.
    m_error_reset_hook = rt.bind_direct_routine("graphics reset after an error", [this] { m_points = {}; });
    // The window flags are cleared directly because window_default raises an error in a text mode.
    // They go before graphics_reset, whose map_window then sets up the identity mapping.
    m_clear_reset_hook = rt.bind_direct_routine("graphics reset after CLEAR", [this] {
        m_points = {};
        m_state.window_active = false;
        m_state.window_screen = false;
        graphics_reset();
    });
    rt.bind(routine::PMAP,
            far_routine([this](float value, uint16_t n) -> uint16_t { return single_result(pmap(value, n)); }));
    rt.bind(routine::POINT_FUNCTION,
            far_routine([this](uint16_t n) -> uint16_t { return single_result(point_function(n)); }));

    struct PointRoutine {
        uint16_t number;
        PointSlot slot;
        uint8_t flags;
    };
    constexpr PointRoutine INTEGER_POINTS[] = {
        {routine::FIRST_POINT_INTEGER, PointSlot::First, coord_flag::INTEGER_ABSOLUTE},
        {routine::FIRST_POINT_STEP_INTEGER, PointSlot::First, coord_flag::INTEGER_STEP},
        {routine::SECOND_POINT_INTEGER, PointSlot::Second, coord_flag::INTEGER_ABSOLUTE},
        {routine::SECOND_POINT_STEP_INTEGER, PointSlot::Second, coord_flag::INTEGER_STEP},
    };
    constexpr PointRoutine SINGLE_POINTS[] = {
        {routine::FIRST_POINT_SINGLE, PointSlot::First, coord_flag::SINGLE_ABSOLUTE},
        {routine::FIRST_POINT_STEP_SINGLE, PointSlot::First, coord_flag::SINGLE_STEP},
        {routine::SECOND_POINT_SINGLE, PointSlot::Second, coord_flag::SINGLE_ABSOLUTE},
        {routine::SECOND_POINT_STEP_SINGLE, PointSlot::Second, coord_flag::SINGLE_STEP},
    };
    // Each lambda copies its table row, since the tables are local and gone when the routine is
    // called. The coordinate pair not named in the initializer stays 0, and the flags tell
    // resolve_point which pair to read.
    for (const PointRoutine& point : INTEGER_POINTS)
        rt.bind(point.number, far_routine([this, point](int16_t x, int16_t y) {
                    store_point(point.slot, {.flags = point.flags, .integer_x = x, .integer_y = y});
                }));
    for (const PointRoutine& point : SINGLE_POINTS)
        rt.bind(point.number, far_routine([this, point](float x, float y) {
                    store_point(point.slot, {.flags = point.flags, .single_x = x, .single_y = y});
                }));
}

// Needs bind_routines first, which obtains the two hook addresses stored here.
void Graphics::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(core::hook_slot(core::HookSlot::ErrorGraphicsReset), m_error_reset_hook);
    s.set_far_at(core::hook_slot(core::HookSlot::ClearAfterGraphicsReset), m_clear_reset_hook);
}

bool Graphics::text_mode() const { return m_modes.record_byte(field::SCREEN_MODE) == 0; }

// Callers carry on as if the mode were a graphics one, so they depend on raise_error not
// returning.
void Graphics::require_graphics_mode() const {
    if (text_mode()) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
}

// The value itself goes into emulated memory; what the routine returns to compiled code is its
// offset in the state segment.
uint16_t Graphics::single_result(float value) const {
    m_runtime.memory().write_single(m_runtime.state().segment(), SINGLE_RESULT, value);
    return SINGLE_RESULT;
}

// In a text mode only the viewport flags are cleared and the limits keep their old values, as a
// text record has no resolution. An active WINDOW stays in force and is rescaled to the full
// screen.
void Graphics::graphics_reset() {
    auto& g = m_state;
    g.view_active = false;
    g.view_screen = false;
    if (text_mode()) return;
    g.max_x = int16_t(m_modes.record_word(field::X_RESOLUTION) - 1);
    g.max_y = int16_t(m_modes.record_word(field::Y_RESOLUTION) - 1);
    g.view_x1 = 0;
    g.view_y1 = 0;
    g.view_x2 = g.max_x;
    g.view_y2 = g.max_y;
    g.origin_x = 0;
    g.origin_y = 0;
    reset_tail();
}

// The width and height are differences between inclusive edges, one less than the pixel count: a
// viewport from 10 to 109 has width 99, and the cursor goes to 10 + 100 / 2 = 60. With view_screen
// the whole screen is measured instead, so the cursor lands at the screen's centre, not the
// viewport's.
void Graphics::reset_tail() {
    auto& g = m_state;
    const bool whole_screen = g.view_screen;
    g.view_width = whole_screen ? g.max_x : int16_t(g.view_x2 - g.view_x1);
    g.view_height = whole_screen ? g.max_y : int16_t(g.view_y2 - g.view_y1);
    const int16_t left = whole_screen ? int16_t(0) : g.view_x1;
    const int16_t top = whole_screen ? int16_t(0) : g.view_y1;
    g.cursor_x = int16_t(left + (g.view_width + 1) / 2);
    g.cursor_y = int16_t(top + (g.view_height + 1) / 2);
    g.line_start_x = g.cursor_x;
    g.line_start_y = g.cursor_y;
    // The record holds the ratio in 256ths: 213 gives about 0.832, and 256 gives 1 for square
    // pixels.
    g.aspect_ratio = float(m_modes.record_word(field::ASPECT)) / ASPECT_UNIT;
    map_window();
}

void Graphics::map_window() {
    auto& g = m_state;
    // Without a WINDOW the mapping is the identity over the viewport.
    if (!g.window_active) {
        // Corners equal to the viewport's extent make both scales exactly 1.
        g.wx1 = 0;
        g.wy1 = 0;
        g.wx2 = g.view_width;
        g.wy2 = g.view_height;
    }
    rescale_window();
    set_logical_cursor_from_physical();
}

// Neither division meets a zero: window and view both refuse corners that share an x or a y. A
// window from 0 to 100 over a width of 639 gives scale_x 6.39 and unit_x about 0.156.
void Graphics::rescale_window() {
    auto& g = m_state;
    g.scale_x = g.view_width / (g.wx2 - g.wx1);
    g.scale_y = g.view_height / (g.wy2 - g.wy1);
    g.unit_x = 1 / g.scale_x;
    g.unit_y = 1 / g.scale_y;
}

void Graphics::set_logical_cursor_from_physical() {
    m_state.logical_x = float(logical_x(m_state.cursor_x));
    m_state.logical_y = float(logical_y(m_state.cursor_y));
}

// The result is relative to the viewport's origin; resolve_point adds origin_x to get an absolute
// position.
int16_t Graphics::physical_x(double x) const { return round_to_word((x - m_state.wx1) * m_state.scale_x); }

// A WINDOW without SCREEN has y growing upwards, so the distance is taken from the top edge wy2.
// With wy1 0, wy2 100 and a height of 199, y = 100 gives row 0 and y = 0 gives row 199.
int16_t Graphics::physical_y(double y) const {
    const auto& g = m_state;
    if (g.window_active && !g.window_screen) return round_to_word((g.wy2 - y) * g.scale_y);
    return round_to_word((y - g.wy1) * g.scale_y);
}

// Takes an absolute position such as cursor_x, hence the origin is subtracted before scaling.
double Graphics::logical_x(double px) const { return (px - m_state.origin_x) * m_state.unit_x + m_state.wx1; }

double Graphics::logical_y(double py) const {
    const auto& g = m_state;
    if (g.window_active && !g.window_screen) return g.wy2 - (py - g.origin_y) * g.unit_y;
    return (py - g.origin_y) * g.unit_y + g.wy1;
}

void Graphics::view(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill, int16_t border, bool screen) {
    require_graphics_mode();
    // Loads max_x and max_y for the range check below. It also means that a VIEW refused for its
    // corners leaves the full-screen viewport behind.
    graphics_reset();
    auto& g = m_state;
    if (x1 == x2 || y1 == y2) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    // Corners may come in either order; the inside test in resolve_point needs the smaller one
    // first.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 < 0 || y1 < 0 || x2 > g.max_x || y2 > g.max_y)
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    g.view_x1 = x1;
    g.view_y1 = y1;
    g.view_x2 = x2;
    g.view_y2 = y2;
    g.view_screen = screen;
    // With SCREEN, coordinates still count from the screen's corner and the viewport only limits
    // what is inside.
    g.origin_x = screen ? int16_t(0) : x1;
    g.origin_y = screen ? int16_t(0) : y1;
    // The fill and the border are drawn by the mode's operations.
    if (fill != OMITTED_COLOUR) m_runtime.call_routine(m_modes.draw_op(draw_op::FILL_RUN));
    if (border != OMITTED_COLOUR) m_runtime.call_routine(m_modes.draw_op(draw_op::SET_COLOUR));
    g.view_active = true;
    // Must follow the new corners and view_screen, from which it derives the extent, the cursor
    // and the scales.
    reset_tail();
}

void Graphics::view_default() {
    require_graphics_mode();
    graphics_reset();
}

void Graphics::window(float x1, float y1, float x2, float y2, bool screen) {
    require_graphics_mode();
    auto& g = m_state;
    // Runs before the corner check, so a refused WINDOW leaves no window active.
    window_default();
    if (x1 == x2 || y1 == y2) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    // Sorting loses the order in which the corners were given; the direction of y depends on
    // window_screen alone.
    g.wx1 = std::min<double>(x1, x2);
    g.wx2 = std::max<double>(x1, x2);
    g.wy1 = std::min<double>(y1, y2);
    g.wy2 = std::max<double>(y1, y2);
    g.window_active = true;
    g.window_screen = screen;
    rescale_window();
    set_logical_cursor_from_physical();
}

void Graphics::window_default() {
    require_graphics_mode();
    auto& g = m_state;
    g.window_active = false;
    g.window_screen = false;
    map_window();
}

// 0 and 1 turn logical into physical coordinates, rounded to a whole word; 2 and 3 go the other
// way and keep the fraction.
float Graphics::pmap(float value, uint16_t n) const {
    require_graphics_mode();
    switch (n) {
        case 0: return physical_x(value);
        case 1: return physical_y(value);
        case 2: return float(logical_x(value));
        case 3: return float(logical_y(value));
        default: core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    }
}

float Graphics::point_function(uint16_t n) const {
    require_graphics_mode();
    const auto& g = m_state;
    // Without a WINDOW, 2 and 3 answer the same as 0 and 1: the cursor relative to the viewport's
    // origin.
    const bool logical = g.window_active && (n == 2 || n == 3);
    switch (n) {
        case 0:
        case 2: return logical ? g.logical_x : float(g.cursor_x - g.origin_x);
        case 1:
        case 3: return logical ? g.logical_y : float(g.cursor_y - g.origin_y);
        default: core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    }
}

void Graphics::store_point(PointSlot slot, const CoordRecord& record) { m_points[size_t(slot)] = record; }

ResolvedPoint Graphics::resolve_point(PointSlot slot, StepRule step) {
    CoordRecord& record = m_points[size_t(slot)];
    // The slot is emptied before the mode check can raise an error, so a point never carries over
    // into the next statement.
    const CoordRecord point = std::exchange(record, CoordRecord{});
    require_graphics_mode();
    auto& g = m_state;
    namespace flag = coord_flag;
    // Flags 0 mean no point was given: the cursor stays put and is itself the answer.
    if (point.flags != 0) {
        const bool relative_x = (point.flags & flag::RELATIVE_X) != 0 && step == StepRule::Apply;
        const bool relative_y = (point.flags & flag::RELATIVE_Y) != 0 && step == StepRule::Apply;
        if (g.window_active) {
            double x = (point.flags & flag::SINGLE_X) ? point.single_x : point.integer_x;
            double y = (point.flags & flag::SINGLE_Y) ? point.single_y : point.integer_y;
            // Steps add to the logical cursor, not the rounded pixel. At scale 0.5 from 0, two
            // steps of 1 reach pixels 0 and then 1; adding up rounded steps would stay at 0.
            if (relative_x) x += g.logical_x;
            if (relative_y) y += g.logical_y;
            g.logical_x = float(x);
            g.logical_y = float(y);
            g.cursor_x = int16_t(physical_x(x) + g.origin_x);
            g.cursor_y = int16_t(physical_y(y) + g.origin_y);
        } else {
            const int16_t x = (point.flags & flag::SINGLE_X) ? round_to_word(point.single_x) : point.integer_x;
            const int16_t y = (point.flags & flag::SINGLE_Y) ? round_to_word(point.single_y) : point.integer_y;
            // A step counts from the cursor, any other point from the viewport's origin: with
            // cursor 60 and origin 10, x = 5 gives 65 as a step and 15 otherwise.
            g.cursor_x = int16_t(x + (relative_x ? g.cursor_x : g.origin_x));
            g.cursor_y = int16_t(y + (relative_y ? g.cursor_y : g.origin_y));
            set_logical_cursor_from_physical();
        }
        // Both copies move with each resolved point, so a caller that needs two points has to keep
        // the first result.
        g.line_start_x = g.cursor_x;
        g.line_start_y = g.cursor_y;
    }
    // All four edges belong to the viewport. The test sees coordinates already wrapped to 16 bits.
    const bool inside =
        g.cursor_x >= g.view_x1 && g.cursor_x <= g.view_x2 && g.cursor_y >= g.view_y1 && g.cursor_y <= g.view_y2;
    return {g.cursor_x, g.cursor_y, inside};
}

}  // namespace basrun::graphics
