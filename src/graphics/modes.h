#pragma once
// The modes component: the adapter probe's results in the RuntimeState, the table of SCREEN
// setters, and mode_select, which picks a mode record and copies it into the RuntimeState
// together with its mode routines and drawing operations.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "graphics/adapter_probe.h"
#include "graphics/mode_records.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::graphics {

enum class ProbeMoment : uint8_t {
    Startup,           // also records the BIOS mode the program found
    EquipmentChanged,  // SCREEN saw the BIOS equipment byte change
};

struct ModeRequest {
    uint8_t screen_mode;
    uint8_t burst;
    uint8_t columns;
    uint8_t rows;
};

// What a setter chose: the record and what the hardware makes of it.
struct ModeChoice {
    Record record;
    uint8_t hardware_mode;
    uint8_t max_page;
    uint8_t max_colour;
    Palette palette;
};

constexpr uint8_t SCREEN_SETTER_COUNT = 13;  // the table's count byte; slots for modes 0 to 13

// What a mode record's width rule makes of a WIDTH request.
enum class WidthAnswer : uint8_t { Refuse, Accept, Switch };
struct WidthVerdict {
    WidthAnswer answer;
    uint8_t screen_mode = 0;  // Switch: the SCREEN mode whose record is asked next
    uint8_t columns = 0;      // Accept: the columns the record takes instead, 0 for those asked
};

// COLOR's arguments as compiled code passes them: each with its present flag.
struct ColourArguments {
    std::array<std::optional<uint16_t>, 3> values;  // foreground, background, border (or the mode's own)
};

// A kind of record's own mode routines: the width rule, the mode set, the pages shown, the
// default palette loaded, COLOR. The text records' work on the text screen (console/), the
// graphics records' on the graphics state; a routine left empty says it is not built yet.
struct RecordRoutines {
    std::function<WidthVerdict(uint8_t columns, uint8_t rows)> width_rule;
    std::function<void()> set_mode;
    std::function<void()> set_pages;
    std::function<void()> palette_init;
    std::function<void(const ColourArguments&)> colour;
};

class Modes {
public:
    Modes(core::Runtime& runtime, RecordRoutines text_record_routines, RecordRoutines graphics_record_routines)
        : m_runtime(runtime),
          m_text_record_routines(std::move(text_record_routines)),
          m_graphics_record_routines(std::move(graphics_record_routines)) {}
    void bind_routines();

    void adapter_probe(ProbeMoment moment);
    ProbeResult probe_result() const;

    // Runs the mode's setter; false when it refuses (the selected record stays as it was).
    bool mode_select(uint8_t screen_mode, uint8_t burst, uint8_t columns, uint8_t rows);
    // The setter's choice without selecting it.
    std::optional<ModeChoice> choose(const ModeRequest& request) const;

    // The current record's width rule on (columns, rows), and its COLOR routine. Mode routines
    // take no arguments: the question waits here while the record's slot runs.
    WidthVerdict ask_width_rule(uint8_t columns, uint8_t rows);
    void colour(const ColourArguments& arguments);

    // The current record in the RuntimeState, and its fields.
    platform::FarAddress record_address() const;
    uint8_t record_byte(uint16_t field) const;
    uint16_t record_word(uint16_t field) const;
    void set_record_byte(uint16_t field, uint8_t value);
    void set_record_word(uint16_t field, uint16_t value);
    platform::FarAddress mode_routine(ModeRoutine slot) const;
    platform::FarAddress draw_op(uint16_t slot) const;
    platform::FarAddress refusing_draw_op() const { return m_refusing_draw_op; }

private:
    using Setter = std::optional<ModeChoice> (Modes::*)(const ModeRequest&) const;

    std::optional<ModeChoice> refuse(const ModeRequest&) const { return std::nullopt; }
    std::optional<ModeChoice> set_text(const ModeRequest& request) const;
    std::optional<ModeChoice> set_cga(const ModeRequest& request) const;
    std::optional<ModeChoice> set_hercules(const ModeRequest& request) const;
    std::optional<ModeChoice> set_alt400(const ModeRequest& request) const;
    std::optional<ModeChoice> set_ega(const ModeRequest& request) const;
    std::optional<ModeChoice> set_ega_enhanced(const ModeRequest& request) const;
    std::optional<ModeChoice> set_ega_mono(const ModeRequest& request) const;
    std::optional<ModeChoice> set_vga(const ModeRequest& request) const;

    ModeChoice choice_of(Record record, uint8_t hardware_mode) const;
    uint8_t pages_from_memory(const ModeDescription& description) const;
    void copy_record(const ModeChoice& choice, uint8_t burst);
    platform::FarAddress palette_address(Palette palette);

    // The table of SCREEN setters, modes 0 to 13.
    static const std::array<Setter, SCREEN_SETTER_COUNT + 1> SETTERS;

    core::Runtime& m_runtime;
    RecordRoutines m_text_record_routines;
    RecordRoutines m_graphics_record_routines;
    struct WidthQuestion {
        uint8_t columns, rows;
    } m_width_question{};
    WidthVerdict m_width_verdict{WidthAnswer::Refuse};
    ColourArguments m_colour_arguments{};
    platform::FarAddress m_refusing_draw_op;
    std::array<platform::FarAddress, MODE_ROUTINE_COUNT> m_text_routines{};
    std::array<platform::FarAddress, MODE_ROUTINE_COUNT> m_graphics_routines{};
    std::array<platform::FarAddress, DRAW_OP_COUNT> m_graphics_draw_ops{};
};

}  // namespace basrun::graphics
