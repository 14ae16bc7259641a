#pragma once
// The start-up entry (routine 300), program data initialisation and the stand-alone entry.

#include <cstdint>
#include <functional>

#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
struct LoadedProgram;
}  // namespace basrun::platform

namespace basrun::core {

class FpSupport;
class Frames;
class PatchTrap;
class ProgramEnd;
class Runtime;

enum class DataRun : uint8_t {
    Full,            // the first run at start-up, and CLEAR
    KeepSecondArea,  // the run from hooks_init during the same start-up
};

// The machine check's steps that belong to the components above the core, in the order it
// runs them: the divide-error, overflow and critical-error vectors, the adapter probe, the
// adoption of the display.
struct MachineCheckSteps {
    std::function<void()> set_trap_vectors;
    std::function<void()> adapter_probe;
    std::function<void()> adopt_display;
};

class Startup {
public:
    Startup(Runtime& runtime, Frames& frames, ProgramEnd& program_end, PatchTrap& patch_trap, FpSupport& fp_support,
            MachineCheckSteps machine_check_steps)
        : m_runtime(runtime),
          m_frames(frames),
          m_program_end(program_end),
          m_patch_trap(patch_trap),
          m_fp_support(fp_support),
          m_machine_check_steps(std::move(machine_check_steps)) {}
    void bind_routines();
    // The start-up's part of the core's component initialiser: its routines into their hook slots.
    void fill_hook_slots();

    void bind_program(const platform::LoadedProgram& program);
    void enter_standalone();
    void program_data_initialisation(DataRun run);

private:
    void startup_entry(platform::Cpu& cpu);
    void machine_check();
    void write_handover_header();
    void install_patch_trap();

    Runtime& m_runtime;
    Frames& m_frames;
    ProgramEnd& m_program_end;
    PatchTrap& m_patch_trap;
    FpSupport& m_fp_support;
    MachineCheckSteps m_machine_check_steps;
    platform::FarAddress m_machine_check;
    platform::FarAddress m_program_data_hook;
    platform::FarAddress m_clear_data_hook;
    platform::FarAddress m_patch_trap_installer;
    uint16_t m_data_runs_this_startup = 0;
};

}  // namespace basrun::core
