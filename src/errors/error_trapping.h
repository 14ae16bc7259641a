#pragma once
// The error dispatcher, the ON ERROR handler search, RESUME and the statements around them.
//
// Every BASIC error and fatal condition ends up in dispatch(): it finds where the error
// happened (the location record, through the chain of saved frame pointers that every run-time
// call links), lets the components reset their per-statement state, and searches the BASIC
// frames outward for a module with an ON ERROR handler. A handler runs in a frame of its own
// until RESUME; an error nobody traps is reported and ends the program.

#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
}

namespace basrun::core {
class BasicFrame;
class CriticalErrors;
class CtrlBreak;
class FpSupport;
class Frames;
class ProgramEnd;
class Runtime;
}  // namespace basrun::core

namespace basrun::console {
class TextScreen;
}

namespace basrun::errors {

using platform::FarAddress;

// A location record: where the saved frame pointer lies and the far return address above it.
struct LocationRecord {
    uint16_t address = 0;  // the record itself (its first word is the saved frame pointer)
    uint16_t saved_frame_pointer = 0;
    FarAddress return_address;
};

class ErrorTrapping {
public:
    ErrorTrapping(core::Runtime& runtime, core::Frames& frames, core::ProgramEnd& program_end,
                  core::CtrlBreak& ctrl_break, core::CriticalErrors& critical_errors, core::FpSupport& fp_support,
                  console::TextScreen& screen)
        : m_runtime(runtime),
          m_frames(frames),
          m_program_end(program_end),
          m_ctrl_break(ctrl_break),
          m_critical_errors(critical_errors),
          m_fp_support(fp_support),
          m_screen(screen) {}
    void bind_routines();
    void fill_hook_slots();

    // Enters the dispatcher with error code `code` (a BASIC error 1-255, or a message number of
    // a fatal class). `location` replaces the one the stack tells, for a re-raise. Returns only
    // when a handler has been started (the CPU is set to run it); every other way ends the
    // program.
    void dispatch(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location = {});

    // The statement containing `offset` in the module at `code_segment`: its line number and
    // code offset; nothing when the module has no line for it.
    struct Line {
        uint16_t line;
        uint16_t code_offset;
    };
    std::optional<Line> line_of_address(uint16_t code_segment, uint16_t offset) const;

    // The installation and restoring of the divide-error and overflow vectors.
    void set_trap_vectors();
    void restore_trap_vectors();

private:
    LocationRecord find_location(platform::Cpu& cpu) const;
    LocationRecord read_record(uint16_t address) const;
    // The record, from `from` outward, whose saved frame pointer is `frame`.
    std::optional<LocationRecord> record_linked_from(uint16_t from, uint16_t frame) const;
    void search_handler();
    enum class Try { Stop, GoOn };
    Try try_frame(const LocationRecord& record);
    void start_handler(uint16_t code_segment, uint16_t handler);
    [[noreturn]] void print_error_report(const LocationRecord& record);
    bool is_event_handler_frame(const core::BasicFrame& frame) const;

    // RESUME and its relatives.
    void begin_resume();
    void resume_at(platform::Cpu& cpu, uint16_t code_segment, uint16_t target, bool leave_frame);
    std::optional<uint16_t> statement_start_before(uint16_t code_segment, uint16_t offset) const;
    std::optional<uint16_t> statement_start_from(uint16_t code_segment, uint16_t offset) const;

    void print_name(FarAddress name);
    void line_trace(platform::Cpu& cpu);

    core::Runtime& m_runtime;
    core::Frames& m_frames;
    core::ProgramEnd& m_program_end;
    core::CtrlBreak& m_ctrl_break;
    core::CriticalErrors& m_critical_errors;
    core::FpSupport& m_fp_support;
    // The line trace writes through the console.
    console::TextScreen& m_screen;
    FarAddress m_on_error_search;
    FarAddress m_restore_vectors;
    FarAddress m_set_vectors;
    FarAddress m_saved_divide_vector;
    FarAddress m_saved_overflow_vector;
    FarAddress m_saved_critical_vector;
    bool m_vectors_taken = false;
    bool m_handler_started = false;
    bool m_error_hooks_running = false;
    FarAddress m_divide_handler;
    FarAddress m_overflow_handler;
};

}  // namespace basrun::errors
