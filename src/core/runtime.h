#pragma once
// One run-time module instance bound to one program on one machine.
//
// The module lives in a DOS memory block of its own, laid out as its executable would be:
//
//   main code segment   (block + 0, 16 KB)
//     0000  stand-alone entry: short jump over the hand-over header, the header, the code
//     0020  saved patch-trap vector (far), 0024 the run-time's data segment
//     0100  EntryTable: 321 code offsets (entries 274-314 are offsets in the C-level segment)
//     0400  native stubs of the routines in this segment, up to 3FFFh
//   C-level code segment (block + 400h paragraphs, 2 KB): native stubs of routines 274-314
//                         and the C-level services
//   message segment      (block + 480h paragraphs, 2 KB): the message table
//   constants segment    (block + 500h paragraphs, 16 KB): read-only tables the components
//                         place there (palettes and the like)
//
// Every routine is a native stub; the EntryTable and the hook slots hold their addresses, so
// the patch trap and the hook lists work on emulated memory exactly as described. A native
// routine that the core itself calls (a hook, an initialiser, the termination routine) is
// also kept as a plain C++ function, found by its address.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/hook_lists.h"
#include "core/runtime_state.h"
#include "platform/cpu/native.h"
#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
class Machine;
class DosKernel;
}  // namespace basrun::platform

namespace basrun::core {

constexpr uint16_t MODULE_BLOCK_PARAGRAPHS = 0x0900;
constexpr uint16_t C_LEVEL_SEGMENT_OFFSET = 0x0400;  // paragraphs from the block's start
constexpr uint16_t MESSAGE_SEGMENT_OFFSET = 0x0480;
constexpr uint16_t CONSTANTS_SEGMENT_OFFSET = 0x0500;
constexpr uint16_t CONSTANTS_BYTES = 0x4000;

namespace code_segment {
constexpr uint16_t STANDALONE_ENTRY = 0x0000;
constexpr uint16_t HANDOVER_HEADER = 0x0002;
constexpr uint16_t SAVED_PATCH_TRAP_VECTOR = 0x0020;
constexpr uint16_t DATA_SEGMENT = 0x0024;
constexpr uint16_t ENTRY_TABLE = 0x0100;
constexpr uint16_t STUBS_BEGIN = 0x0400;
constexpr uint16_t STUBS_END = 0x4000;
}  // namespace code_segment

using DirectRoutine = std::function<void()>;

// What a Runtime cannot finish by itself and hands to the components above the core: an error a
// routine raised goes to the error dispatcher, a routine not built yet ends the program. Neither
// is asked for before the program runs.
class ErrorPath {
public:
    // Returns when a handler has been started; every other way ends the program.
    virtual void dispatch_error(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location) = 0;
    [[noreturn]] virtual void end_not_implemented(const std::string& what) = 0;
    // Ends the program with the message of `code` and without the dispatcher: the way out when
    // the dispatcher itself keeps failing.
    [[noreturn]] virtual void end_with_error(uint16_t code) = 0;

protected:
    ~ErrorPath() = default;
};

class Runtime {
public:
    // Allocates the module's block from DOS, writes its code segments and the EntryTable.
    // The data segment is bound later, when the loader hands the program over (it may not
    // exist: stand-alone start).
    Runtime(platform::Machine& machine, ErrorPath& error_path);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    platform::Machine& machine() { return m_machine; }
    platform::Cpu& cpu();
    platform::DosKernel& dos();
    // Inline: string and console routines reach memory many times a call.
    Memory& memory() { return m_memory; }
    // Counts `bytes` moved, compared, scanned or filled for the program against the
    // instruction budget (platform::WorkMeter).
    void charge_bytes(uint64_t bytes);
    RuntimeState& state() { return *m_state; }
    bool has_program() const { return m_state != nullptr; }

    uint16_t main_code_segment() const { return m_block; }
    uint16_t c_level_segment() const { return uint16_t(m_block + C_LEVEL_SEGMENT_OFFSET); }
    FarAddress message_table() const { return {uint16_t(m_block + MESSAGE_SEGMENT_OFFSET), 0}; }
    // Copies a read-only table into the module's constants segment; where it now lies.
    FarAddress place_constant(std::span<const uint8_t> bytes);
    FarAddress routine_address(uint16_t number);
    FarAddress standalone_entry() const { return {m_block, code_segment::STANDALONE_ENTRY}; }

    // The routine compiled code calls by `number` (abi::routine): a stub in the number's code
    // segment, named from the routine table and entered in the EntryTable. Where it lies.
    FarAddress bind(uint16_t number, platform::NativeHandler handler);
    // One routine under several numbers (a floating-point pair, the numbers of a feature not
    // offered): one stub in each code segment the numbers lie in.
    void bind(std::initializer_list<uint16_t> numbers, const platform::NativeHandler& handler);
    void bind(std::span<const uint16_t> numbers, const platform::NativeHandler& handler);

    // Routines that no number names (interrupt handlers, services handed to the loader).
    FarAddress bind_main_routine(std::string name, platform::NativeHandler handler);
    FarAddress bind_c_level_routine(std::string name, platform::NativeHandler handler);
    // An interrupt handler: the stub returns with IRET once the handler has done its work.
    FarAddress bind_interrupt_routine(std::string name, platform::NativeHandler handler);
    // A routine the core calls directly and compiled code may call far: it does its work and
    // returns.
    FarAddress bind_direct_routine(std::string name, DirectRoutine routine);
    // The routine at position `index` of the component initialiser table; every position
    // starts as the routine that does nothing.
    void set_component_initialiser(uint16_t index, FarAddress routine);

    // Runs the routine at a slot's far address the way a far call would. An address that is
    // no run-time routine ends the program: "illegal far pointer use".
    void call_routine(FarAddress routine);
    void run_hook_list(HookList list);
    // The run-time found its own state in emulated memory damaged: the machine stops with a
    // CPU fault that says what was found.
    [[noreturn]] void state_damaged(const std::string& what);
    FarAddress do_nothing_routine() const { return m_do_nothing; }

    // Where a BasicError goes once it has unwound its routine.
    void dispatch_error(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location);
    [[noreturn]] void end_with_error(uint16_t code);

    // RETURN to a GOSUB return point of 0 ends an event handler: the event component's
    // event_return slot decides where execution goes on. RETURN to a line names where the
    // interrupted program resumes instead (the code that jumps to the line).
    void return_from_event(platform::Cpu& cpu, std::optional<FarAddress> resume_at = std::nullopt);
    // Ends the program with a clear message when compiled code reaches a routine whose
    // component is not built yet.
    [[noreturn]] void not_implemented(const std::string& what);

    // Writes through DOS direct console output, byte by byte.
    void direct_console_output(uint8_t byte);
    void print_message(uint16_t number);
    void console_newline();

    // Ends the process with a DOS exit code, bypassing everything (the last step of every exit).
    [[noreturn]] void terminate_process(uint8_t exit_code);

private:
    void write_module_image();
    void set_entry(uint16_t number, FarAddress routine);

public:
    // The RuntimeState as the module's image initialises it: zero, hook lists counted with
    // every slot doing nothing, the component initialiser table.
    void bind_data_segment(uint16_t data_segment);

private:
    platform::Machine& m_machine;
    Memory& m_memory;
    ErrorPath& m_error_path;
    uint16_t m_block = 0;
    std::unique_ptr<platform::NativeCodeArea> m_main_stubs;
    std::unique_ptr<platform::NativeCodeArea> m_c_level_stubs;
    std::unique_ptr<RuntimeState> m_state;
    std::map<uint32_t, DirectRoutine> m_direct_routines;  // by packed far address
    FarAddress m_do_nothing;
    uint16_t m_constants_used = 0;
    uint16_t m_running_hook_lists = 0;  // one bit per HookList
    std::array<FarAddress, COMPONENT_INITIALISER_COUNT> m_initialisers{};
};

}  // namespace basrun::core
