/*
 * Lays out the run-time's own module in a block of emulated memory and joins it to native
 * handlers. Binding gives a handler a stub address, and the EntryTable keeps the stub's offset
 * under its routine number, where PatchTrap finds it through routine_address. The constructor
 * builds the block and the stub areas; component initialisers are set after that and before
 * bind_data_segment, which copies them into the state it creates for a program. Hooks are held as
 * far pointers in emulated memory but run natively: call_routine finds the callable in
 * m_direct_routines by its address.
 */
#include "core/runtime.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "abi/routines.h"
#include "core/message_table.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/opcodes.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "platform/work_meter.h"

namespace basrun::core {

Runtime::Runtime(platform::Machine& machine, ErrorPath& error_path)
    : m_machine(machine), m_memory(machine.memory()), m_error_path(error_path) {
    auto block = dos().allocate_memory(MODULE_BLOCK_PARAGRAPHS);
    if (!block) {
        // Make room at the top of the current program's block, as a loader keeping the
        // run-time resident above the program would.
        const uint16_t psp = dos().current_psp();
        const uint16_t size = dos().arena().control_block_of(psp).size();
        // The program's block gives up one paragraph more than the module needs, for the memory
        // control block DOS puts in front of each allocation. At least 100h paragraphs stay with
        // the program: a size of MODULE_BLOCK_PARAGRAPHS + 101h shrinks to exactly 100h, and
        // anything smaller is left alone.
        if (size > MODULE_BLOCK_PARAGRAPHS + 0x100 &&
            dos().resize_memory(psp, uint16_t(size - MODULE_BLOCK_PARAGRAPHS - 1)))
            block = dos().allocate_memory(MODULE_BLOCK_PARAGRAPHS);
    }
    if (!block) throw std::runtime_error("no memory for the run-time module");
    m_block = block.value();
    memory().fill(m_block, 0, uint32_t(MODULE_BLOCK_PARAGRAPHS) * 16, 0);
    m_main_stubs = std::make_unique<platform::NativeCodeArea>(memory(), machine.natives(), m_block,
                                                              code_segment::STUBS_BEGIN, code_segment::STUBS_END);
    m_c_level_stubs =
        std::make_unique<platform::NativeCodeArea>(memory(), machine.natives(), c_level_segment(), 0, 0x0800);
    m_do_nothing = bind_direct_routine("hook: nothing", [] {});
    m_initialisers.fill(m_do_nothing);
    write_module_image();
}

Runtime::~Runtime() {
    // CHAIN and SHELL end instances on a machine that goes on: a stub of this one that is still
    // reached faults instead of calling into what is gone.
    m_main_stubs->retire_handlers();
    m_c_level_stubs->retire_handlers();
}

platform::Cpu& Runtime::cpu() { return m_machine.cpu(); }
platform::DosKernel& Runtime::dos() { return m_machine.dos(); }
void Runtime::charge_bytes(uint64_t bytes) { m_machine.work_meter().charge_bytes(bytes); }

FarAddress Runtime::routine_address(uint16_t number) {
    // Entries are two bytes wide and hold only the offset, so number 5 is read at ENTRY_TABLE +
    // 10. A number not bound yet reads as offset 0, from the fill in the constructor.
    const uint16_t offset = memory().read16(m_block, uint16_t(code_segment::ENTRY_TABLE + 2 * number));
    return {abi::is_c_level_routine(number) ? c_level_segment() : m_block, offset};
}

void Runtime::set_entry(uint16_t number, FarAddress routine) {
    // The segment is dropped here, so the stub has to lie in the segment that routine_address
    // derives from the same number. Binding a number again does not reach call sites PatchTrap has
    // already rewritten; they keep the earlier stub.
    memory().write16(m_block, uint16_t(code_segment::ENTRY_TABLE + 2 * number), routine.offset);
}

FarAddress Runtime::bind(uint16_t number, platform::NativeHandler handler) {
    const abi::RoutineInfo& routine = abi::routine_info(number);
    auto& stubs = routine.segment == abi::Segment::CLevel ? *m_c_level_stubs : *m_main_stubs;
    const FarAddress address = stubs.bind_routine(std::string(routine.description), std::move(handler));
    set_entry(number, address);
    return address;
}

void Runtime::bind(std::initializer_list<uint16_t> numbers, const platform::NativeHandler& handler) {
    bind(std::span<const uint16_t>(numbers.begin(), numbers.size()), handler);
}

void Runtime::bind(std::span<const uint16_t> numbers, const platform::NativeHandler& handler) {
    // One stub per segment is enough, and an entry cannot point into the other segment. For a
    // main, a C-level and another main number, two stubs are made and the third number shares the
    // first one's.
    std::optional<FarAddress> main_stub, c_level_stub;
    for (const uint16_t number : numbers) {
        auto& stub = abi::is_c_level_routine(number) ? c_level_stub : main_stub;
        if (stub)
            set_entry(number, *stub);
        else
            stub = bind(number, handler);
    }
}

void Runtime::set_component_initialiser(uint16_t index, FarAddress routine) {
    if (index >= COMPONENT_INITIALISER_COUNT) throw std::logic_error("no such component initialiser");
    m_initialisers[index] = routine;
}

FarAddress Runtime::bind_main_routine(std::string name, platform::NativeHandler handler) {
    return m_main_stubs->bind_routine(std::move(name), std::move(handler));
}

FarAddress Runtime::bind_c_level_routine(std::string name, platform::NativeHandler handler) {
    return m_c_level_stubs->bind_routine(std::move(name), std::move(handler));
}

FarAddress Runtime::bind_interrupt_routine(std::string name, platform::NativeHandler handler) {
    return m_main_stubs->bind_interrupt(std::move(name), std::move(handler));
}

FarAddress Runtime::bind_direct_routine(std::string name, DirectRoutine routine) {
    // Two paths share one callable. Emulated code reaches it through the stub, which then pops IP
    // and CS as a far return would; call_routine runs it from the map, where no return address was
    // pushed and popping one would unbalance the stack.
    auto shared = std::make_shared<DirectRoutine>(std::move(routine));
    const FarAddress address = bind_main_routine(std::move(name), [shared](platform::Cpu& cpu) {
        (*shared)();
        auto& regs = cpu.regs();
        regs.ip = cpu.pop16();
        regs.cs() = cpu.pop16();
    });
    m_direct_routines[address.packed()] = [shared] { (*shared)(); };
    return address;
}

// Slots and counts lie in emulated memory, where the program may have written anything: one
// that is not what the run-time put there is its own state damaged. Nothing of the run-time can
// be trusted to end the program then (the way out runs through the same slots), so the machine
// stops as it would on a jump into garbage.
void Runtime::state_damaged(const std::string& what) {
    throw platform::CpuFault("the run-time's state is damaged: " + what);
}

void Runtime::call_routine(FarAddress routine) {
    // Only addresses that bind_direct_routine returned are found. A null pointer, a numbered
    // routine's stub and the program's own code all count as damage.
    const auto found = m_direct_routines.find(routine.packed());
    if (found == m_direct_routines.end()) state_damaged("a hook slot holds no run-time routine");
    found->second();
}

void Runtime::run_hook_list(HookList list) {
    const auto& layout = layout_of(list);
    // Each list has its own bit, value 2 giving 0004h, so one list may run inside another but not
    // inside itself. A value of 16 or more would give 0 and lose that check.
    const uint16_t bit = uint16_t(1u << unsigned(list));
    const uint16_t count = m_state->word_at(layout.offset);
    // A count past the list's slots is damage, and so is a slot that leads back into the list
    // while it runs.
    if (count > layout.slots) state_damaged(fmt::format("{} counts {} slots", layout.name, count));
    if ((m_running_hook_lists & bit) != 0) state_damaged(fmt::format("a slot of {} leads back into it", layout.name));
    // Clears the bit however the scope is left, also by an exception; otherwise the list would
    // look busy from then on.
    struct Running {
        uint16_t& lists;
        uint16_t bit;
        Running(uint16_t& l, uint16_t b) : lists(l), bit(b) { lists = uint16_t(lists | bit); }
        ~Running() { lists = uint16_t(lists & ~bit); }
    } running(m_running_hook_lists, bit);
    // The count is fixed before the loop, but each slot is read only when its turn comes, so a
    // hook can still change a later one.
    for (uint16_t slot = 1; slot <= std::min(count, layout.slots); ++slot)
        call_routine(m_state->far_at(hook_slot(list, slot)));
}

FarAddress Runtime::place_constant(std::span<const uint8_t> bytes) {
    // Filling the segment to its last byte is allowed. Space is handed out upward and not taken
    // back: with 16 bytes used, a 10-byte item goes to offset 16 and leaves 26 used.
    if (m_constants_used + bytes.size() > CONSTANTS_BYTES)
        throw std::logic_error("the run-time module's constants segment is full");
    const FarAddress at{uint16_t(m_block + CONSTANTS_SEGMENT_OFFSET), m_constants_used};
    memory().write_bytes(at.segment, at.offset, bytes);
    m_constants_used = uint16_t(m_constants_used + bytes.size());
    return at;
}

void Runtime::direct_console_output(uint8_t byte) { dos().direct_console_output(byte); }

void Runtime::print_message(uint16_t number) {
    core::print_message(memory(), message_table(), number, [this](uint8_t byte) { direct_console_output(byte); });
}

void Runtime::console_newline() {
    direct_console_output('\r');
    direct_console_output('\n');
}

void Runtime::terminate_process(uint8_t exit_code) { dos().terminate(exit_code); }

void Runtime::write_module_image() {
    const auto table = message_table_bytes();
    memory().write_bytes(message_table().segment, 0, table);
    memory().write16(m_block, code_segment::DATA_SEGMENT, 0);
}

void Runtime::bind_data_segment(uint16_t data_segment) {
    m_state = std::make_unique<RuntimeState>(memory(), data_segment);
    memory().write16(m_block, code_segment::DATA_SEGMENT, data_segment);
    auto& s = *m_state;
    // The fill comes first because zero is no usable hook: call_routine rejects a null address, so
    // the slots then get m_do_nothing. Running this again drops hooks installed before, and they
    // have to be filled in anew.
    memory().fill(s.segment(), 0, RUNTIME_STATE_SIZE, 0);
    for (const auto& list : HOOK_LISTS) {
        s.set_word_at(list.offset, list.slots);
        for (uint16_t slot = 1; slot <= list.slots; ++slot) s.set_far_at(hook_slot(list.list, slot), m_do_nothing);
    }
    for (uint16_t slot : SINGLE_SLOTS_DEFAULT_NOTHING) s.set_far_at(slot, m_do_nothing);
    s.set_error_override({});
    for (uint16_t i = 0; i < COMPONENT_INITIALISER_COUNT; ++i)
        s.set_far_at(component_initialiser_slot(i), m_initialisers[i]);
}

void Runtime::return_from_event(platform::Cpu&, std::optional<FarAddress> resume_at) {
    // The event_return slot takes no place to resume at: RETURN to a line has nowhere to go yet.
    if (resume_at) not_implemented("RETURN to a line from an event handler");
    // The default still in the slot means nothing has taken over event returns; calling it would
    // do nothing and lose the RETURN.
    const FarAddress slot = m_state->event_return();
    if (slot == m_do_nothing) not_implemented("RETURN from an event handler");
    call_routine(slot);
}

void Runtime::dispatch_error(platform::Cpu& cpu, uint16_t code, std::optional<FarAddress> location) {
    m_error_path.dispatch_error(cpu, code, location);
}

void Runtime::end_with_error(uint16_t code) {
    m_error_path.end_with_error(code);
    // Callers count on this not returning, so an error path that comes back is turned into an
    // exception.
    throw std::logic_error("the program went on after ending with an error");
}

void Runtime::not_implemented(const std::string& what) {
    m_error_path.end_not_implemented(what);
    throw std::logic_error("the program went on after reaching " + what);
}

}  // namespace basrun::core
