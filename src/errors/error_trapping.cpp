#include "errors/error_trapping.h"

#include "core/basic_error.h"
#include "core/fp_support.h"
#include "core/frames.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"

namespace basrun::errors {

using core::BasicFrame;
using core::HookList;
using core::ModuleHeader;

namespace {

constexpr uint8_t HANDLER_ACTIVE = 0xFF;

uint8_t class_of(uint16_t code) { return uint8_t(code >> 8); }

}  // namespace

LocationRecord ErrorTrapping::read_record(uint16_t address) const {
    auto& s = m_runtime.state();
    return {address, s.word_at(address), s.far_at(uint16_t(address + 2))};
}

std::optional<LocationRecord> ErrorTrapping::record_linked_from(uint16_t from, uint16_t frame) const {
    // Outward along the saved frame pointers; the chain only climbs the stack, so a broken one
    // ends instead of looping.
    for (uint16_t at = from; at != 0;) {
        const LocationRecord record = read_record(at);
        if (record.saved_frame_pointer == frame) return record;
        if (record.saved_frame_pointer <= at) break;
        at = record.saved_frame_pointer;
    }
    return std::nullopt;
}

LocationRecord ErrorTrapping::find_location(platform::Cpu& cpu) const {
    auto& regs = cpu.regs();
    const uint16_t current = m_runtime.state().current_frame();
    if (regs.bp() != current) {
        if (const auto record = record_linked_from(regs.bp(), current)) return *record;
    }
    // Raised directly from compiled code (a trap, or a routine that links no record): the
    // caller's far return address is on top of the stack; the record is made on the spot.
    cpu.push16(regs.bp());
    return read_record(regs.sp());
}

void ErrorTrapping::dispatch(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& end = m_program_end;
    if (code == 0) code = abi::message::STRING_SPACE_CORRUPT;
    if (code >= abi::message::CHAIN_OUT_OF_MEMORY) end.end_with_error(code);
    if (s.error_override() != FarAddress{} && code < abi::message::CHAIN_OUT_OF_MEMORY) {
        s.set_error_code(code);
        rt.call_routine(s.error_override());
        return;
    }

    LocationRecord record;
    if (location) {
        cpu.push16(location->segment);
        cpu.push16(location->offset);
        cpu.push16(cpu.regs().bp());
        record = read_record(cpu.regs().sp());
    } else {
        record = find_location(cpu);
    }
    s.set_location_record(record.address);
    s.set_error_stack_pointer(cpu.regs().sp());
    s.set_error_code(code);
    if (m_error_hooks_running) {
        // A hook raised this error itself (string space found damaged, say): running the hooks
        // again would only raise it again.
        m_error_hooks_running = false;
    } else {
        m_error_hooks_running = true;
        rt.run_hook_list(HookList::Error);
        m_error_hooks_running = false;
    }
    m_fp_support.control(core::FpFunction::ResetAfterError);

    if (core::message_class(code) != core::MessageClass::StartupFatal) {
        m_handler_started = false;
        rt.call_routine(s.on_error_search());
        if (m_handler_started) return;
    }
    s.set_handler_active(0);
    print_error_report(record);
}

void ErrorTrapping::search_handler() {
    auto& s = m_runtime.state();
    const uint16_t saved_frame = s.current_frame();
    const uint16_t saved_level = s.nesting_level();
    // Each frame's record lies further out along the chain than the one before it, so the
    // walk goes on from there.
    uint16_t from = s.location_record();
    while (s.current_frame() != 0) {
        const auto found = record_linked_from(from, s.current_frame());
        if (!found) break;
        const Try answer = try_frame(*found);
        if (m_handler_started) return;
        if (answer == Try::Stop) break;
        // The frame counts one level for itself and one for each of its open GOSUBs, unless
        // its module's GOSUBs are counted in the frame alone.
        const BasicFrame frame = m_frames.current();
        const bool frame_counted = ModuleHeader(m_runtime.memory(), found->return_address.segment).flags() &
                                   core::module_flag::FRAME_COUNTED_GOSUBS;
        const uint32_t levels = 1u + (frame_counted ? 0u : frame.gosub_count());
        if (s.nesting_level() < levels) break;
        // Outer frames lie higher on the stack: a link that does not climb is damage, not a frame.
        const uint16_t previous = frame.previous_frame();
        if (previous != 0 && previous <= s.current_frame()) break;
        s.set_nesting_level(uint16_t(s.nesting_level() - levels));
        s.set_current_frame(previous);
        from = found->address;
    }
    s.set_current_frame(saved_frame);
    s.set_nesting_level(saved_level);
}

bool ErrorTrapping::is_event_handler_frame(const BasicFrame& frame) const {
    return frame.gosub_count() >= 1 && frame.first_gosub_return() == 0;
}

ErrorTrapping::Try ErrorTrapping::try_frame(const LocationRecord& record) {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    const uint16_t module = record.return_address.segment;
    const ModuleHeader header(memory, module);
    if (!header.has_signature()) return Try::Stop;
    s.set_error_module_name(header.name_address());
    if (s.handler_active() || class_of(s.error_code()) != 0) return Try::Stop;
    s.set_error_address(record.return_address);
    const auto line = line_of_address(module, record.return_address.offset);
    s.set_error_line(line ? line->line : 0);
    const uint16_t handler = core::ModuleDataBlock(memory, s.segment(), header.data_block()).handler();
    if (handler == 0) return is_event_handler_frame(m_frames.current()) ? Try::Stop : Try::GoOn;
    start_handler(module, handler);
    return Try::Stop;
}

void ErrorTrapping::start_handler(uint16_t code_segment, uint16_t handler) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& cpu = rt.cpu();
    auto& regs = cpu.regs();
    s.set_handler_active(HANDLER_ACTIVE);
    const BasicFrame owner = m_frames.current();
    const uint16_t base = owner.base();

    // Everything the abandoned part of the stack owned goes back. The single slots take their
    // arguments in registers: a range in AX (from) and DX (to), a level in AX.
    for (const FarAddress release : {s.release_strings_range(), s.release_near_range(), s.release_far_range()}) {
        regs.ax() = s.error_stack_pointer();
        regs.dx() = base;
        rt.call_routine(release);
    }
    regs.ax() = s.nesting_level();
    rt.call_routine(s.free_temporaries_from_level());

    regs.sp() = base;
    regs.bp() = owner.address();
    const FarAddress error_address = s.error_address();
    cpu.push16(error_address.segment);
    cpu.push16(error_address.offset);
    const ModuleHeader header(rt.memory(), code_segment);
    m_handler_started = true;
    m_frames.enter(header.frame_size(), core::StackCheck::Yes, core::ZeroLocals::No);
    regs.cs() = code_segment;
    regs.ip = handler;
}

std::optional<ErrorTrapping::Line> ErrorTrapping::line_of_address(uint16_t code_segment, uint16_t offset) const {
    const ModuleHeader header(m_runtime.memory(), code_segment);
    const core::LineTable table(m_runtime.memory(), code_segment, header.line_table());
    std::optional<Line> best;
    for (const auto& entry : table.entries()) {
        if (entry.code_offset >= offset) continue;
        if (!best || entry.code_offset > best->code_offset ||
            (entry.code_offset == best->code_offset && entry.line > best->line))
            best = Line{entry.line, entry.code_offset};
    }
    return best;
}

std::optional<uint16_t> ErrorTrapping::statement_start_before(uint16_t code_segment, uint16_t offset) const {
    const auto line = line_of_address(code_segment, offset);
    if (!line) return std::nullopt;
    return line->code_offset;
}

std::optional<uint16_t> ErrorTrapping::statement_start_from(uint16_t code_segment, uint16_t offset) const {
    const ModuleHeader header(m_runtime.memory(), code_segment);
    const core::LineTable table(m_runtime.memory(), code_segment, header.line_table());
    std::optional<uint16_t> best;
    for (const auto& entry : table.entries())
        if (entry.code_offset >= offset && (!best || entry.code_offset < *best)) best = entry.code_offset;
    return best;
}

}  // namespace basrun::errors
