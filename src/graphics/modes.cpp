/*
 * Turns a SCREEN request into a filled mode record in the RuntimeState. mode_select finds a setter
 * by mode number, the setter tests the adapter, monitor and memory values that adapter_probe
 * stored and returns a ModeChoice or nothing, and copy_record then writes the fields, palette and
 * routine addresses. The current mode's behaviour is later reached through addresses read back
 * from that record. bind_routines has to run before the first selection, because copy_record
 * copies the addresses it collects, and the probe before a setter can judge the hardware.
 */
#include "graphics/modes.h"

#include <fmt/format.h>
#include <algorithm>

#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/bios/bios_data_area.h"

namespace basrun::graphics {

namespace {

using platform::FarAddress;

constexpr uint8_t TEXT_ATTRIBUTE = 0x07;
constexpr uint8_t MONO_BIOS_MODE = 0x07;
constexpr uint8_t TEXT_40_BIOS_MODE = 0x00;
constexpr uint8_t TEXT_80_BIOS_MODE = 0x02;
constexpr uint8_t MAX_TEXT_PAGE_EGA = 7;
constexpr uint8_t MAX_TEXT_PAGE_SMALL_EGA = 3;
constexpr uint8_t MAX_COLOUR_COLOUR_MONITOR = 15;
constexpr uint16_t FUNCTIONALITY_BUFFER_BYTES = 64;

constexpr uint8_t CGA_CLASS = adapter_kind::CGA | adapter_kind::EGA | adapter_kind::VGA | adapter_kind::MCGA;
constexpr uint8_t EGA_CLASS = adapter_kind::EGA | adapter_kind::VGA;
constexpr uint8_t TEXT_PAGES_CLASS = adapter_kind::EGA | adapter_kind::VGA | adapter_kind::MCGA;
constexpr uint8_t COLOUR_MONITORS = monitor_kind::COLOUR | monitor_kind::ENHANCED | monitor_kind::ANALOG_COLOUR;
// Leaves out the plain colour monitor, which is why SCREEN 9 can be refused where SCREEN 7 and 8
// are accepted.
constexpr uint8_t ENHANCED_MONITORS = monitor_kind::ENHANCED | monitor_kind::ANALOG_COLOUR;
constexpr uint8_t MONO_MONITORS = monitor_kind::MONO | monitor_kind::ANALOG_MONO;
constexpr uint8_t RICH_TEXT_MONITORS = monitor_kind::ENHANCED | monitor_kind::ANALOG_MONO | monitor_kind::ANALOG_COLOUR;

// The VGA modes SCREEN 11, 12 and 13 need from the BIOS.
uint8_t vga_mode_bit(uint8_t screen_mode) {
    switch (screen_mode) {
        case 11: return vga_mode::MODE_11H;
        case 12: return vga_mode::MODE_12H;
        default: return vga_mode::MODE_13H;
    }
}

constexpr const char* MODE_ROUTINE_NAMES[MODE_ROUTINE_COUNT] = {
    "width rule", "set mode", "set pages", "palette init", "palette set", "colour check", "palette array", "COLOR",
};

// The routines that take no question.
struct PlainRoutine {
    ModeRoutine slot;
    std::function<void()> RecordRoutines::*routine;
};
constexpr PlainRoutine PLAIN_ROUTINES[] = {
    {ModeRoutine::SetMode, &RecordRoutines::set_mode},
    {ModeRoutine::SetPages, &RecordRoutines::set_pages},
    {ModeRoutine::PaletteInit, &RecordRoutines::palette_init},
};

// The index is the slot in the record, so "set colour" stays at 6 and "fill run" at 18 to agree
// with draw_op.
constexpr const char* DRAW_OP_NAMES[DRAW_OP_COUNT] = {
    "position",
    "move left",
    "move up, refusing at the top",
    "move up",
    "move down, refusing at the bottom",
    "move down",
    "set colour",
    "read pixel",
    "write pixel",
    "write pixel in a loop",
    "begin loop",
    "end loop",
    "x-major line run",
    "y-major line run",
    "vertical run",
    "select PUT action",
    "GET row",
    "PUT row",
    "fill run",
    "PAINT row set-up",
    "PAINT tile byte",
    "PAINT scan left",
    "PAINT scan right",
};

}  // namespace

// The index is the screen mode. Modes 5 and 6 hold refuse, so a lookup there ends in an ordinary
// refusal and needs no null test.
const std::array<Modes::Setter, SCREEN_SETTER_COUNT + 1> Modes::SETTERS = {
    &Modes::set_text,     &Modes::set_cga, &Modes::set_cga, &Modes::set_hercules, &Modes::set_alt400,
    &Modes::refuse,       &Modes::refuse,  &Modes::set_ega, &Modes::set_ega,      &Modes::set_ega_enhanced,
    &Modes::set_ega_mono, &Modes::set_vga, &Modes::set_vga, &Modes::set_vga,
};

// Registers an address for each slot of both record kinds and keeps it for copy_record. Some
// lambdas hold this and references to the RecordRoutines members, so the Modes object must stay in
// place while they can be called.
void Modes::bind_routines() {
    auto& rt = m_runtime;
    m_refusing_draw_op = rt.bind_direct_routine("draw operation in a text mode",
                                                [&rt] { core::raise_error(rt, abi::error::ILLEGAL_FUNCTION_CALL); });
    for (const auto kind : {RecordKind::Text, RecordKind::Graphics}) {
        const bool text = kind == RecordKind::Text;
        const RecordRoutines& given = text ? m_text_record_routines : m_graphics_record_routines;
        auto& routines = text ? m_text_routines : m_graphics_routines;
        const auto bind = [&](ModeRoutine slot, core::DirectRoutine routine) {
            const std::string what =
                fmt::format("{} mode routine: {}", text ? "text" : "graphics", MODE_ROUTINE_NAMES[uint16_t(slot)]);
            // A routine of the palettes or the pixel layouts not built yet says so when reached.
            if (!routine) routine = [&rt, what] { rt.not_implemented(what); };
            routines[uint16_t(slot)] = rt.bind_direct_routine(what, std::move(routine));
        };
        // Every slot gets the fallback first; the binds below replace an entry only where a
        // function was given, so none is left unbound.
        for (uint16_t slot = 0; slot < MODE_ROUTINE_COUNT; ++slot) bind(ModeRoutine(slot), nullptr);
        for (const PlainRoutine& plain : PLAIN_ROUTINES)
            if (given.*plain.routine) bind(plain.slot, given.*plain.routine);
        // The width rule takes arguments and gives a result, which a slot cannot carry, so both
        // pass through members that ask_width_rule sets and reads.
        if (given.width_rule)
            bind(ModeRoutine::WidthRule, [this, &given] {
                m_width_verdict = given.width_rule(m_width_question.columns, m_width_question.rows);
            });
        if (given.colour) bind(ModeRoutine::Colour, [this, &given] { given.colour(m_colour_arguments); });
    }
    for (uint16_t slot = 0; slot < DRAW_OP_COUNT; ++slot) {
        const std::string what = fmt::format("draw operation {} ({})", slot, DRAW_OP_NAMES[slot]);
        // The name is captured by value because the routine runs after this iteration's string is
        // gone.
        m_graphics_draw_ops[slot] = rt.bind_direct_routine(what, [&rt, what] { rt.not_implemented(what); });
    }
}

void Modes::adapter_probe(ProbeMoment moment) {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    // Kept only at startup, since a later mode set would change the BIOS byte; set_text needs the
    // original to recognise a monochrome start.
    if (moment == ProbeMoment::Startup)
        s.set_startup_bios_mode(memory.read8(platform::BIOS_DATA_SEGMENT, platform::BiosDataArea::VIDEO_MODE));
    // The functionality-state call needs a buffer; the record area lends its first bytes and
    // gets them back.
    std::array<uint8_t, FUNCTIONALITY_BUFFER_BYTES> kept{};
    // Those 64 bytes cover offsets 00h to 3Fh, which take in the mode routine addresses, so losing
    // them would break the current mode after an EquipmentChanged probe.
    memory.read_bytes(s.segment(), core::state::mode_record, kept);
    const ProbeResult result = graphics::adapter_probe(m_runtime.machine(), record_address());
    memory.write_bytes(s.segment(), core::state::mode_record, kept);

    s.set_adapter_kind(result.adapter);
    s.set_monitor_kind(result.monitor);
    s.set_video_kb(result.video_kb);
    s.set_palette_hardware(result.palette_hardware == PaletteHardware::Yes ? 1 : 0);
    s.set_vga_modes(result.vga_modes);
    s.set_probe_equipment(result.equipment);
}

ProbeResult Modes::probe_result() const {
    const auto& s = m_runtime.state();
    // Positional initialisation: the order must match the members of ProbeResult.
    return {s.adapter_kind(), s.monitor_kind(),
            s.video_kb(),     s.palette_hardware() != 0 ? PaletteHardware::Yes : PaletteHardware::No,
            s.vga_modes(),    s.probe_equipment()};
}

// The choice is complete before anything is written, which is how a refusal leaves the record
// untouched. Burst goes along separately because ModeChoice does not carry it.
bool Modes::mode_select(uint8_t screen_mode, uint8_t burst, uint8_t columns, uint8_t rows) {
    const auto choice = choose({screen_mode, burst, columns, rows});
    if (!choice) return false;
    copy_record(*choice, burst);
    return true;
}

std::optional<ModeChoice> Modes::choose(const ModeRequest& request) const {
    // The constant is the highest index, not the table size: 13 passes and 14 is refused.
    if (request.screen_mode > SCREEN_SETTER_COUNT) return std::nullopt;
    return (this->*SETTERS[request.screen_mode])(request);
}

// Builds the usual choice from the record's own values; a setter may then override the page limit,
// colour limit or palette before copy_record uses them, as set_text does.
ModeChoice Modes::choice_of(Record record, uint8_t hardware_mode) const {
    const ModeDescription& description = mode_description(record);
    const uint8_t max_page =
        description.page_count == PageCount::Fixed ? description.max_page : pages_from_memory(description);
    return {record, hardware_mode, max_page, description.max_colour, description.palette};
}

// Gives the highest page number, so one less than the number of pages that fit. With 256 KB and 32
// KB pages, 256 / 32 - 1 = 7; FromHalfMemory halves the memory first and gives 3. A record counted
// this way must have a nonzero page_kb.
uint8_t Modes::pages_from_memory(const ModeDescription& description) const {
    uint16_t kb = m_runtime.state().video_kb();
    if (description.page_count == PageCount::FromHalfMemory) kb = uint16_t(kb / 2);
    // The arithmetic is in int, so memory smaller than one page gives -1, which the max turns into
    // page 0 instead of letting it wrap to 255.
    return uint8_t(std::max(kb / description.page_kb - 1, 0));
}

std::optional<ModeChoice> Modes::set_text(const ModeRequest& request) const {
    const auto& s = m_runtime.state();
    const uint8_t monitor = s.monitor_kind();
    // A startup mode counts as monochrome when its low three bits are all set, so 07h and 0Fh both
    // do.
    const bool mono = (monitor & monitor_kind::MONO) != 0 || monitor == monitor_kind::ANALOG_MONO ||
                      (s.startup_bios_mode() & MONO_BIOS_MODE) == MONO_BIOS_MODE;
    const Record record = mono ? Record::TextMono : request.columns == 40 ? Record::Text40 : Record::Text80;
    // Burst adds 1 to either colour text mode: 40 columns give 0 or 1, 80 columns give 2 or 3.
    const uint8_t hardware_mode = mono ? MONO_BIOS_MODE
                                       : uint8_t((record == Record::Text40 ? TEXT_40_BIOS_MODE : TEXT_80_BIOS_MODE) +
                                                 (request.burst != 0 ? 1 : 0));
    ModeChoice choice = choice_of(record, hardware_mode);
    if ((s.adapter_kind() & TEXT_PAGES_CLASS) != 0) {
        // The width tested is the chosen record's, not the request's, because TextMono is picked
        // whatever width was asked.
        const bool small_ega =
            s.adapter_kind() == adapter_kind::EGA && s.video_kb() <= 64 && mode_description(record).columns == 80;
        choice.max_page = small_ega ? MAX_TEXT_PAGE_SMALL_EGA : MAX_TEXT_PAGE_EGA;
    }
    // Mode 7 is left out, so a monochrome text record keeps its own palette.
    if (hardware_mode != MONO_BIOS_MODE && (monitor & RICH_TEXT_MONITORS) != 0 && choice.palette == Palette::P16)
        choice.palette = Palette::P64;
    if (monitor == monitor_kind::COLOUR) choice.max_colour = MAX_COLOUR_COLOUR_MONITOR;
    return choice;
}

std::optional<ModeChoice> Modes::set_cga(const ModeRequest& request) const {
    const auto& s = m_runtime.state();
    if ((s.adapter_kind() & CGA_CLASS) == 0 || (s.monitor_kind() & COLOUR_MONITORS) == 0) return std::nullopt;
    // The record holds the mode number for burst 0 and a nonzero burst uses the next one; SCREEN 2
    // ignores burst.
    if (request.screen_mode == 1)
        return choice_of(Record::Screen1,
                         uint8_t(mode_description(Record::Screen1).hardware_mode + (request.burst != 0 ? 1 : 0)));
    return choice_of(Record::Screen2, mode_description(Record::Screen2).hardware_mode);
}

std::optional<ModeChoice> Modes::set_hercules(const ModeRequest&) const {
    const auto& s = m_runtime.state();
    if ((s.adapter_kind() & adapter_kind::HERCULES) == 0) return std::nullopt;
    ModeChoice choice = choice_of(Record::Screen3, mode_description(Record::Screen3).hardware_mode);
    // Replaces the page limit from the record: 64 KB or more gives pages 0 and 1, less gives page
    // 0 alone.
    choice.max_page = s.video_kb() >= 64 ? 1 : 0;
    return choice;
}

std::optional<ModeChoice> Modes::set_alt400(const ModeRequest&) const {
    if ((m_runtime.state().adapter_kind() & adapter_kind::ALT400) == 0) return std::nullopt;
    return choice_of(Record::Screen4, mode_description(Record::Screen4).hardware_mode);
}

std::optional<ModeChoice> Modes::set_ega(const ModeRequest& request) const {
    const auto& s = m_runtime.state();
    if ((s.adapter_kind() & EGA_CLASS) == 0 || (s.monitor_kind() & COLOUR_MONITORS) == 0) return std::nullopt;
    const Record record = request.screen_mode == 7 ? Record::Screen7 : Record::Screen8;
    return choice_of(record, mode_description(record).hardware_mode);
}

std::optional<ModeChoice> Modes::set_ega_enhanced(const ModeRequest&) const {
    const auto& s = m_runtime.state();
    if ((s.adapter_kind() & EGA_CLASS) == 0 || (s.monitor_kind() & ENHANCED_MONITORS) == 0) return std::nullopt;
    // Exactly 64 KB still takes the small record.
    const Record record = s.video_kb() > 64 ? Record::Screen9Large : Record::Screen9Small;
    return choice_of(record, mode_description(record).hardware_mode);
}

std::optional<ModeChoice> Modes::set_ega_mono(const ModeRequest&) const {
    const auto& s = m_runtime.state();
    if ((s.adapter_kind() & EGA_CLASS) == 0 || (s.monitor_kind() & MONO_MONITORS) == 0) return std::nullopt;
    const Record record = s.video_kb() > 64 ? Record::Screen10Large : Record::Screen10Small;
    return choice_of(record, mode_description(record).hardware_mode);
}

std::optional<ModeChoice> Modes::set_vga(const ModeRequest& request) const {
    const auto& s = m_runtime.state();
    // The adapter kind is not consulted; the BIOS mode bits decide, so hardware that offers 13h
    // but not 12h gets SCREEN 13 and is refused SCREEN 12.
    if ((s.monitor_kind() & monitor_kind::ANALOG_COLOUR) == 0 ||
        (s.vga_modes() & vga_mode_bit(request.screen_mode)) == 0)
        return std::nullopt;
    const Record record = request.screen_mode == 11   ? Record::Screen11
                          : request.screen_mode == 12 ? Record::Screen12
                                                      : Record::Screen13;
    return choice_of(record, mode_description(record).hardware_mode);
}

// Writes the palette's 16 bytes into the RuntimeState and returns where they lie, so each
// selection puts the defaults back there. None and VgaColours yield 0:0, which holds no palette.
FarAddress Modes::palette_address(Palette palette) {
    // The VGA colour table has no place in the run-time's memory yet: see register_palette.
    if (palette == Palette::None || palette == Palette::VgaColours) return {0, 0};
    auto& s = m_runtime.state();
    // None has no slot, hence the minus 1: P16 lands at offset 0, P64 at 16 and Screen2, the last,
    // at 96, so the area needs 112 bytes.
    const uint16_t at = uint16_t(core::state::mode_palettes + (uint16_t(palette) - 1) * REGISTER_PALETTE_BYTES);
    m_runtime.memory().write_bytes(s.segment(), at, register_palette(palette));
    return s.address_of(at);
}

// Values a setter may adjust (hardware mode, highest page, highest colour, palette) come from the
// choice, the rest straight from the description.
void Modes::copy_record(const ModeChoice& choice, uint8_t burst) {
    namespace f = mode_field;
    const ModeDescription& d = mode_description(choice.record);
    auto& memory = m_runtime.memory();
    const FarAddress record = record_address();
    const uint16_t seg = record.segment;
    const auto at = [&](uint16_t field) { return uint16_t(record.offset + field); };
    // Clearing all A5h bytes first keeps a text record from inheriting graphics fields, such as
    // bits per pixel, from the mode before it.
    memory.fill(seg, record.offset, f::RECORD_END, 0);

    memory.write8(seg, at(f::SCREEN_MODE), d.screen_mode);
    memory.write8(seg, at(f::HARDWARE_MODE), choice.hardware_mode);
    memory.write8(seg, at(f::BURST), burst != 0 ? 1 : 0);
    memory.write8(seg, at(f::COLUMNS), d.columns);
    memory.write8(seg, at(f::ROWS), d.rows);
    memory.write16(seg, at(f::X_RESOLUTION), d.x_resolution);
    memory.write16(seg, at(f::Y_RESOLUTION), d.y_resolution);
    memory.write16(seg, at(f::PAGE0_SEGMENT), d.page0_segment);
    memory.write8(seg, at(f::MAX_ATTRIBUTE), d.max_attribute);
    memory.write8(seg, at(f::MAX_COLOUR), choice.max_colour);
    memory.write8(seg, at(f::PAGE_KB), d.page_kb);
    memory.write16(seg, at(f::PAGE_PARAGRAPHS), d.page_paragraphs);
    memory.write8(seg, at(f::MAX_PAGE), choice.max_page);
    memory.write8(seg, at(f::TEXT_ATTRIBUTE), d.kind == RecordKind::Text ? TEXT_ATTRIBUTE : 0);
    memory.write8(seg, at(f::FOREGROUND), d.foreground);
    memory.write8(seg, at(f::BACKGROUND), 0);
    memory.write8(seg, at(f::FLAGS), d.flags);
    memory.write_far(seg, at(f::DEFAULT_PALETTE), palette_address(choice.palette));
    const auto& routines = d.kind == RecordKind::Text ? m_text_routines : m_graphics_routines;
    // Each far address takes 4 bytes: the Colour slot, 7, lands at 19h + 1Ch = 35h and ends at
    // 39h.
    for (uint16_t slot = 0; slot < MODE_ROUTINE_COUNT; ++slot)
        memory.write_far(seg, at(uint16_t(f::MODE_ROUTINES + slot * 4)), routines[slot]);

    if (d.kind == RecordKind::Graphics) {
        memory.write8(seg, at(f::GRAPHICS_TEXT_COLOUR), d.graphics_text_colour);
        memory.write8(seg, at(f::BITS_PER_PIXEL), d.bits_per_pixel);
        memory.write8(seg, at(f::PLANES), d.planes);
        memory.write16(seg, at(f::ROW_BYTES), d.row_bytes);
        memory.write8(seg, at(f::LEFT_PIXEL_MASK), d.left_pixel_mask);
        memory.write8(seg, at(f::PIXEL_MASK), d.pixel_mask);
        memory.write16(seg, at(f::PIXELS_PER_BYTE), d.pixels_per_byte);
        memory.write8(seg, at(f::X_SHIFT), d.x_shift);
        memory.write16(seg, at(f::X_MASK), d.x_mask);
        memory.write16(seg, at(f::ASPECT), d.aspect);
        memory.write16(seg, at(f::INVERSE_ASPECT), d.inverse_aspect);
    }
    // Text records get these too, past their own end at 39h, so a drawing operation called in a
    // text mode raises the error instead of jumping to address zero.
    for (uint16_t slot = 0; slot < DRAW_OP_COUNT; ++slot)
        memory.write_far(seg, at(uint16_t(f::DRAW_OPS + slot * 4)),
                         d.kind == RecordKind::Text ? m_refusing_draw_op : m_graphics_draw_ops[slot]);
}

WidthVerdict Modes::ask_width_rule(uint8_t columns, uint8_t rows) {
    m_width_question = {columns, rows};
    // A slot that returns without setting a verdict then counts as a refusal, not as the previous
    // answer.
    m_width_verdict = {WidthAnswer::Refuse};
    m_runtime.call_routine(mode_routine(ModeRoutine::WidthRule));
    return m_width_verdict;
}

void Modes::colour(const ColourArguments& arguments) {
    m_colour_arguments = arguments;
    m_runtime.call_routine(mode_routine(ModeRoutine::Colour));
}

FarAddress Modes::record_address() const { return m_runtime.state().address_of(core::state::mode_record); }

uint8_t Modes::record_byte(uint16_t field) const {
    const FarAddress record = record_address();
    return m_runtime.memory().read8(record.segment, uint16_t(record.offset + field));
}

uint16_t Modes::record_word(uint16_t field) const {
    const FarAddress record = record_address();
    return m_runtime.memory().read16(record.segment, uint16_t(record.offset + field));
}

// Changes the copy in memory, not the table, so the next successful mode_select undoes it.
void Modes::set_record_byte(uint16_t field, uint8_t value) {
    const FarAddress record = record_address();
    m_runtime.memory().write8(record.segment, uint16_t(record.offset + field), value);
}

// A word written to a one-byte field overwrites the next one: at MAX_PAGE, 10h, it would also
// change TEXT_ATTRIBUTE at 11h.
void Modes::set_record_word(uint16_t field, uint16_t value) {
    const FarAddress record = record_address();
    m_runtime.memory().write16(record.segment, uint16_t(record.offset + field), value);
}

FarAddress Modes::mode_routine(ModeRoutine slot) const {
    const FarAddress record = record_address();
    return m_runtime.memory().read_far(record.segment,
                                       uint16_t(record.offset + mode_field::MODE_ROUTINES + uint16_t(slot) * 4));
}

// The slot must be below DRAW_OP_COUNT to stay inside the record; slot 18, FILL_RUN, is read at
// 49h + 48h = 91h.
FarAddress Modes::draw_op(uint16_t slot) const {
    const FarAddress record = record_address();
    return m_runtime.memory().read_far(record.segment, uint16_t(record.offset + mode_field::DRAW_OPS + slot * 4));
}

}  // namespace basrun::graphics
