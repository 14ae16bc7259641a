#pragma once
// The machine's program loader: puts an MZ file into DOS memory the way DOS's load-and-execute
// does, and points the CPU at it.
//
//   environment block   its own DOS block, owned by the program
//   program block       the largest free block (or load image + 100h bytes + maximum extra):
//     PSP               256 bytes
//     load image        at load segment = PSP + 10h, fix-ups relocated by the load segment
//     extra memory      at least the header's minimum
//
// A program starts with CS:IP and SS:SP from the header, relocated, DS = ES = its PSP. Images
// whose load image begins with the module signature 62h 6Dh are compiled BASIC programs; for
// them a run-time module hook, when set, brings the run-time in before the entry point runs.
// docs/executable-images.md describes the layout.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/cpu/registers.h"
#include "platform/dos/dos_error.h"
#include "platform/memory.h"
#include "platform/result.h"

namespace basrun::platform {

class Cpu;
class DosKernel;

constexpr uint8_t MODULE_SIGNATURE[] = {0x62, 0x6D};

struct LoadRequest {
    std::span<const uint8_t> file;         // the whole MZ file
    std::string program_path;              // full DOS path, as the environment block ends
    std::vector<std::string> arguments;    // the command tail, blank-separated
    std::vector<std::string> environment;  // NAME=value strings
};

struct LoadedProgram {
    uint16_t psp = 0;
    uint16_t environment = 0;
    uint16_t load_segment = 0;
    uint16_t block_paragraphs = 0;  // the program's block, PSP included
    FarAddress entry;               // relocated CS:IP
    FarAddress stack;               // relocated SS:SP
    bool is_module_image = false;   // the load image starts with MODULE_SIGNATURE
};

struct LoadError {
    DosError code = DosError::None;  // 8 no memory, 10 environment too large, 11 bad file
    std::string message;
};

// Brings the run-time module in for a compiled BASIC program; it may change the CPU state
// start() set up.
using RuntimeModuleHook = std::function<void(Cpu& cpu, const LoadedProgram& program)>;

class ProgramLoader {
public:
    ProgramLoader(Memory& memory, DosKernel& dos);

    // Loads the program as a child of the current PSP and makes it the current PSP. Nothing
    // stays allocated when loading fails.
    Result<LoadedProgram, LoadError> load(const LoadRequest& request);

    // Sets the registers DOS starts a program with, then runs the run-time module hook for
    // module images.
    void start(Cpu& cpu, const LoadedProgram& program);
    static void set_start_registers(Registers& regs, const LoadedProgram& program);

    void set_runtime_module_hook(RuntimeModuleHook hook) { m_runtime_module_hook = std::move(hook); }

private:
    void place_image(uint16_t load_segment, const std::vector<uint8_t>& image);

    Memory& m_memory;
    DosKernel& m_dos;
    RuntimeModuleHook m_runtime_module_hook;
};

// "C:\GAMES\SPACE.EXE" -> "SPACE": the name DOS writes into the program's MCBs.
std::string program_name_of(std::string_view path);

}  // namespace basrun::platform
