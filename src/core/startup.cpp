/*
 * Takes a loaded program from the loader's hand-over to its first instruction. bind_routines comes
 * first, as it makes the stubs whose addresses the header, the hook slots and bind_program use.
 * bind_program fills in what the loader leaves in the state and points the CPU at startup_entry,
 * which sizes and clears the data segment, starts the floating-point support, runs initialisers
 * and hook lists and jumps to the main module. Hook routines such as machine_check read state that
 * startup_entry has already written. enter_standalone is the other way in and leads just to the
 * banner.
 */
#include "core/startup.h"

#include <algorithm>

#include "abi/conventions.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/fp_support.h"
#include "core/frames.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/patch_trap.h"
#include "core/program_end.h"
#include "core/runtime.h"
#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/opcodes.h"
#include "platform/dos/device_information.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/psp.h"
#include "platform/loader/program_loader.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

// 1000h paragraphs of 16 bytes are 64 KB, the most that one segment can address.
constexpr uint16_t MAX_DATA_SEGMENT_PARAGRAPHS = 0x1000;

// The hand-over header after the stand-alone entry's short jump: the count of words that
// follow, then the words.
namespace handover {
// These are byte offsets in the main code segment. The six counted words lie at 04h to 0Eh, so the
// code starts at 10h.
constexpr uint16_t WORD_COUNT = 0x02;
constexpr uint16_t ZERO = 0x04;
constexpr uint16_t MAIN_CODE_SEGMENT = 0x06;
constexpr uint16_t STARTUP_ROUTINE = 0x08;
constexpr uint16_t STATE_SIZE = 0x0A;
constexpr uint16_t PATCH_TRAP_INSTALLER = 0x0C;
constexpr uint16_t CHAIN_REENTRY = 0x0E;
constexpr uint16_t STANDALONE_CODE = 0x10;
}  // namespace handover

// Pushes no return address: the target finds the stack exactly as the caller left it.
void jump(platform::Cpu& cpu, FarAddress to) {
    cpu.regs().cs() = to.segment;
    cpu.regs().ip = to.offset;
}

}  // namespace

void Startup::bind_routines() {
    auto& rt = m_runtime;
    rt.bind(routine::STARTUP_ENTRY, [this](platform::Cpu& cpu) { startup_entry(cpu); });
    m_machine_check = rt.bind_direct_routine("machine check", [this] { machine_check(); });
    // The counter is 1 once startup_entry has made its own full run. A run through this hook then
    // clears the first area again but leaves the second as it is.
    m_program_data_hook = rt.bind_direct_routine("program data initialisation", [this] {
        program_data_initialisation(m_data_runs_this_startup == 1 ? DataRun::KeepSecondArea : DataRun::Full);
    });
    m_clear_data_hook =
        rt.bind_direct_routine("program data zeroing (CLEAR)", [this] { program_data_initialisation(DataRun::Full); });
    m_patch_trap_installer = rt.bind_direct_routine("patch trap installer", [this] { install_patch_trap(); });
    // Comes last because the header stores the offset of the patch trap installer bound just
    // above.
    write_handover_header();
}

// The slots lie in the RuntimeState, so both bind_routines and the binding of the data segment
// must come before this.
void Startup::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(hook_slot(HookSlot::StartupMachineCheck), m_machine_check);
    s.set_far_at(hook_slot(HookSlot::InitProgramData), m_program_data_hook);
    s.set_far_at(hook_slot(HookSlot::ClearAfterProgramData), m_clear_data_hook);
}

void Startup::write_handover_header() {
    auto& memory = m_runtime.memory();
    const uint16_t cs = m_runtime.main_code_segment();
    // The stand-alone entry: a short jump over the header into code that prints the banner.
    memory.write8(cs, code_segment::STANDALONE_ENTRY, uint8_t(platform::Opcode::JMPS));
    // A short jump counts from the end of its own two bytes: 10h - 2 = 0Eh, which lands at 0010h.
    memory.write8(cs, code_segment::STANDALONE_ENTRY + 1, uint8_t(handover::STANDALONE_CODE - 2));
    // The count must match the six words written below; one more word would also move
    // STANDALONE_CODE.
    memory.write16(cs, handover::WORD_COUNT, 6);
    memory.write16(cs, handover::ZERO, 0);
    memory.write16(cs, handover::MAIN_CODE_SEGMENT, cs);
    // This word is the routine's number, not an offset like the two entries that follow the state
    // size.
    memory.write16(cs, handover::STARTUP_ROUTINE, routine::STARTUP_ENTRY);
    memory.write16(cs, handover::STATE_SIZE, RUNTIME_STATE_SIZE);
    memory.write16(cs, handover::PATCH_TRAP_INSTALLER, m_patch_trap_installer.offset);
    const FarAddress chain = m_runtime.bind_main_routine(
        "CHAIN re-entry", [this](platform::Cpu&) { m_runtime.not_implemented("CHAIN re-entry"); });
    // The offset is enough, as the stub lies in the main code segment, which the word at 06h
    // names.
    memory.write16(cs, handover::CHAIN_REENTRY, chain.offset);

    const FarAddress banner = m_runtime.bind_main_routine("stand-alone entry", [this](platform::Cpu&) {
        // Only the banner, one character at a time through DOS character output.
        const auto text = message_text(m_runtime.memory(), m_runtime.message_table(), abi::message::BANNER);
        for (char c : text) m_runtime.dos().direct_console_output(uint8_t(c));
        m_runtime.terminate_process(abi::EXIT_STANDALONE);
    });
    // The far jump takes five bytes, 0010h to 0014h, and so stays clear of the saved patch-trap
    // vector at 0020h.
    platform::Assembler to_banner({cs, handover::STANDALONE_CODE});
    to_banner.jmpf(banner);
    memory.write_bytes(cs, handover::STANDALONE_CODE, to_banner.finish());
}

void Startup::install_patch_trap() { m_patch_trap.install(); }

void Startup::enter_standalone() {
    auto& regs = m_runtime.cpu().regs();
    // DOS starts an EXE program with DS and ES at its program segment prefix.
    regs.ds() = regs.es() = m_runtime.dos().current_psp();
    jump(m_runtime.cpu(), m_runtime.standalone_entry());
}

void Startup::bind_program(const platform::LoadedProgram& program) {
    auto& rt = m_runtime;
    auto& memory = rt.memory();
    const ModuleHeader main(memory, program.entry.segment);
    // The stack lies inside the program's data segment, so its segment serves as DS as well.
    const uint16_t ds = program.stack.segment;
    // Must come before the first use of rt.state(), which has nothing to refer to until a data
    // segment is bound.
    rt.bind_data_segment(ds);
    auto& s = rt.state();

    s.set_module_list(main.loader_module_list());
    s.set_stack_bottom(main.loader_stack_bottom());
    s.set_stack_limit(main.loader_stack_limit());
    s.set_uninitialised_data(main.loader_uninitialised_data());
    // The cell fields hold offsets, not values. startup_entry writes the termination routine
    // through this one.
    s.set_termination_cell(state::loader_termination_cell);
    s.set_fp_support_cell(state::loader_fp_support_cell);
    // Begin equals end: the list is empty, and the loop over it in startup_entry runs no routine.
    s.set_c_init_begin(state::loader_c_init_list);
    s.set_c_init_end(state::loader_c_init_list);
    // The loader's exit list runs the termination routine whose address the start-up leaves
    // in the termination cell.
    const FarAddress run_termination = rt.bind_direct_routine("loader exit: termination", [&rt] {
        const FarAddress termination = rt.state().loader_termination_cell();
        // The cell stays null until step 7.1 of startup_entry, so an exit before that has nothing
        // to run here.
        if (termination != FarAddress{}) rt.call_routine(termination);
    });
    s.set_far_at(state::loader_c_exit_list, run_termination);
    s.set_c_exit_begin(state::loader_c_exit_list);
    // The list holds one far address, hence 4 bytes.
    s.set_c_exit_end(uint16_t(state::loader_c_exit_list + 4));
    s.set_run_service(rt.bind_main_routine("loader run service",
                                           [&rt](platform::Cpu&) { rt.not_implemented("RUN with a file name"); }));
    s.set_execute_service(
        rt.bind_main_routine("loader execute service", [&rt](platform::Cpu&) { rt.not_implemented("SHELL"); }));
    // The bottom and the limit must lie below the initial SP, and the limit not below the bottom.
    // With SP 4000h and bottom 1000h, a limit of 1200h passes and 0F00h fails. A failure is just
    // noted in the flags; startup_entry raises the error once it runs.
    const bool stack_fits = main.loader_stack_bottom() < program.stack.offset &&
                            main.loader_stack_limit() >= main.loader_stack_bottom() &&
                            main.loader_stack_limit() < program.stack.offset;
    s.set_loader_flags(stack_fits ? 0 : loader_flag::STACK_SETUP_FAILED);

    rt.call_routine(m_patch_trap_installer);

    // Enter routine 300 as a far call whose return address it discards.
    auto& cpu = rt.cpu();
    auto& regs = cpu.regs();
    regs.ds() = regs.ss() = ds;
    regs.es() = program.psp;
    regs.sp() = program.stack.offset;
    regs.bp() = 0;
    cpu.push16(0);
    cpu.push16(0);
    jump(cpu, rt.routine_address(routine::STARTUP_ENTRY));
}

// Runs on the program's own stack and leaves by a jump to the main module. The steps depend on
// their order: each reads state that earlier ones have set.
void Startup::startup_entry(platform::Cpu& cpu) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& dos = rt.dos();
    auto& memory = rt.memory();
    auto& regs = cpu.regs();

    // 1. The caller's return address is not needed: the start-up never returns.
    cpu.pop16();
    cpu.pop16();
    if (dos.version_major() < 2) rt.terminate_process(0);

    // 2.
    if (s.loader_flags() & loader_flag::STACK_SETUP_FAILED) raise_error(rt, abi::message::STACK_OVERFLOW);

    // 3. Size the data segment.
    const uint16_t ds = s.segment();
    const uint16_t psp = dos.current_psp();
    platform::Psp prefix(memory, psp);
    const uint16_t top = prefix.top_of_memory();
    // With top 9000h and DS 2000h the difference 7000h is cut to 1000h; a top at or below DS gives
    // 0 instead of a wrapped difference.
    const uint16_t paragraphs = uint16_t(std::min<uint32_t>(top > ds ? top - ds : 0, MAX_DATA_SEGMENT_PARAGRAPHS));
    s.set_stack_top(uint16_t(regs.sp() & ~1u));
    // Multiplied in 32 bits, since 1000h * 16 = 10000h does not fit in 16. The last offset is then
    // FFFFh; 0800h paragraphs give 7FFFh.
    s.set_segment_last_offset(uint16_t(uint32_t(paragraphs) * 16 - 1));
    // The prefix now ends memory where the data segment ends, so the old top has to be read before
    // this.
    prefix.set_top_of_memory(uint16_t(ds + paragraphs));
    s.set_psp_segment(psp);
    s.set_environment_segment(prefix.environment());
    s.set_command_tail({psp, platform::Psp::COMMAND_TAIL});

    // 4.
    const uint16_t uninitialised = s.uninitialised_data();
    // Clears up to the stack's bottom and no further, as the stack begins there. The test keeps
    // the length from going negative.
    if (s.stack_bottom() > uninitialised) memory.fill(ds, uninitialised, s.stack_bottom() - uninitialised, 0);
    s.set_ordinary_exit(rt.routine_address(routine::EXIT));

    // 5.
    const auto modules = read_module_list(memory, ds, s.module_list());
    // The main module is the first in the list. program_data_initialisation reads this header, so
    // it must be set before the call below.
    if (!modules.empty()) s.set_main_header(modules.front());
    m_data_runs_this_startup = 0;
    program_data_initialisation(DataRun::Full);
    m_data_runs_this_startup = 1;

    // 6. The C-level services.
    s.set_os_version(uint16_t(dos.version_major() | (dos.version_minor() << 8)));
    m_program_end.install_c_level_divide_handler();
    if (!m_fp_support.control(FpFunction::Start)) raise_error(rt, abi::message::FLOATING_POINT_NOT_LOADED);
    m_fp_support.control(FpFunction::CompleteStart);
    uint8_t console_flags = 0;
    // Looks at the five standard handles. Handles 0 and 1 count as redirected unless they are a
    // character device with the console bit for their direction, so a file, another device or a
    // failed query all set the flag.
    for (uint16_t handle = 0; handle < 5; ++handle) {
        const auto info = dos.handle_information(handle);
        const bool device = info.ok() && (info.value() & platform::device_information::CHARACTER_DEVICE);
        memory.write8(ds, uint16_t(state::handle_is_device + handle), device ? 1 : 0);
        const uint16_t console_bit =
            handle == 0 ? platform::device_information::CONSOLE_INPUT : platform::device_information::CONSOLE_OUTPUT;
        if (handle < 2 && !(device && (info.value() & console_bit)))
            console_flags |= handle == 0 ? console_flag::STDIN_REDIRECTED : console_flag::STDOUT_REDIRECTED;
    }
    s.set_console_flags(console_flags);
    // Walks from the end down, 4 bytes an entry, so the last routine runs first; null entries are
    // skipped.
    for (int32_t at = s.c_init_end(); at > s.c_init_begin(); at -= 4) {
        const FarAddress routine = s.far_at(uint16_t(at - 4));
        if (routine != FarAddress{}) rt.call_routine(routine);
    }

    // 7.1
    s.set_far_at(s.termination_cell(), m_program_end.termination_routine());
    // The copy goes to the offset that fp_support_cell holds, which bind_program has set.
    for (uint16_t i = 0; i < 12; ++i)
        memory.write8(ds, uint16_t(s.fp_support_cell() + i), memory.read8(ds, uint16_t(state::fp_support + i)));

    // 7.2 - 7.4
    const bool chained = s.chain_in_progress() != 0;
    s.set_chain_in_progress(0);
    if (chained) {
        rt.not_implemented("entry through CHAIN");
    } else {
        // The initialisers run before the hook lists because they are what puts routines into the
        // hook slots; until then the slots do nothing.
        for (uint16_t i = 0; i < COMPONENT_INITIALISER_COUNT; ++i)
            rt.call_routine(s.far_at(component_initialiser_slot(i)));
        rt.run_hook_list(HookList::Startup);
        rt.run_hook_list(HookList::Init);
    }

    // 7.5 The main module's frame, above a null far return address, then its entry point.
    const ModuleHeader main(memory, s.main_header().segment);
    cpu.push16(0);
    cpu.push16(0);
    const uint16_t frame = m_frames.enter(main.frame_size(), StackCheck::Yes, ZeroLocals::No);
    s.set_nesting_level(0);
    s.set_main_frame(frame);
    jump(cpu, main.entry());
}

// Needs os_version, which startup_entry sets in step 6, so it cannot run earlier.
void Startup::machine_check() {
    auto& rt = m_runtime;
    auto& s = rt.state();
    const uint16_t version = s.os_version();
    const uint8_t major = uint8_t(version), minor = uint8_t(version >> 8);
    // Version 2.10 is the lowest accepted: 2.0 fails on the minor number, while 3.0 passes
    // whatever its minor is.
    if (major < 2 || (major == 2 && minor < 10)) raise_error(rt, abi::message::REQUIRES_DOS_2_10);
    uint16_t flags = 0;
    // The flags of all modules are joined with OR, so a flag set in one module holds for the whole
    // program.
    for (const FarAddress module : read_module_list(rt.memory(), s.segment(), s.module_list()))
        flags |= ModuleHeader(rt.memory(), module.segment).flags();
    s.set_module_flags(flags);
    m_machine_check_steps.set_trap_vectors();
    m_machine_check_steps.adapter_probe();
    m_machine_check_steps.adopt_display();
    // The machine identification joins here as it is built.
}

// Needs main_header set. Clears the variables and the error state, refills the unused stack and
// puts DEF SEG and the floating-point support back to their starting state.
void Startup::program_data_initialisation(DataRun run) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& memory = rt.memory();
    const uint16_t ds = s.segment();
    const ModuleHeader main(memory, s.main_header().segment);

    const uint16_t variables = main.variables(), first_end = main.data_block();
    if (first_end > variables) memory.fill(ds, variables, first_end - variables, 0);
    s.set_first_data_end(first_end);
    // The second area runs from the first one's end to second_data_end; a KeepSecondArea run
    // leaves it alone.
    if (run == DataRun::Full && main.second_data_end() > first_end)
        memory.fill(ds, first_end, main.second_data_end() - first_end, 0);
    memory.fill(ds, state::error_code, state::ERROR_STATE_BYTES, 0);

    // Words FE80h, FE82h, ... upward from the stack's bottom, so that the deepest use of the
    // stack can be seen afterwards.
    const uint16_t sp = rt.cpu().regs().sp();
    uint16_t fill = abi::STACK_FILL_FIRST;
    // With the bottom at 1000h, FE80h goes to 1000h and FE82h to 1002h. The loop ends at the last
    // word wholly below SP, so nothing in use on the stack is overwritten.
    for (uint32_t at = s.stack_bottom(); at + 2 <= sp; at += 2, fill = uint16_t(fill + 2))
        memory.write16(ds, uint16_t(at), fill);

    s.set_def_seg(ds);
    m_fp_support.control(FpFunction::ResetAfterError);
}

}  // namespace basrun::core
