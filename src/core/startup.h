#pragma once
// The start-up entry (routine 300), program data initialisation and the stand-alone entry.

#include <cstdint>

#include "platform/memory.h"

namespace basrun::platform {
class Cpu;
struct LoadedProgram;
}  // namespace basrun::platform

namespace basrun::core {

class Runtime;

enum class DataRun : uint8_t {
    Full,              // the first run at start-up, and CLEAR
    KeepSecondArea,    // the run from hooks_init during the same start-up
};

class Startup {
public:
    explicit Startup(Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();
    // The core's component initialiser: stores the core's routines into their hook slots.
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
    platform::FarAddress m_machine_check;
    platform::FarAddress m_program_data_hook;
    platform::FarAddress m_clear_data_hook;
    platform::FarAddress m_patch_trap_installer;
    uint16_t m_data_runs_this_startup = 0;
};

}  // namespace basrun::core
