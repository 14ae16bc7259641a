#pragma once
// The DOS kernel: INT 20h and the INT 21h dispatcher, over a C++ API that does the work.
//
// Low memory the kernel owns (install() sets it up):
//
//   0000:0000  interrupt vectors 00h-FFh, far pointers (the kernel sets 20h and 21h)
//   0070:0000  DOS data, 256 bytes: reserved for the kernel's tables; nothing lives there yet
//   0070:0100  DOS native stubs up to 0070:08FF: INT 20h, INT 21h, the PSP's far-call entry
//   0100:0000  the first memory control block; the arena runs to the top of memory
//
// INT 21h takes the function in AH. A function reports failure with carry set and the DOS
// error code in AX, as DOS does; the interrupt stub returns through IRET, so the kernel writes
// the carry into the FLAGS of the interrupt frame. Functions not built yet answer carry set,
// AX = 1 (invalid function) and are recorded in unimplemented_calls().

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cpu/native.h"
#include "platform/cpu/registers.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/psp.h"
#include "platform/dos/result.h"
#include "platform/memory.h"

namespace basrun::platform {

class Cpu;

constexpr uint16_t DOS_SEGMENT = 0x0070;
constexpr uint16_t DOS_DATA_END = 0x0100;
constexpr uint16_t DOS_STUBS_BEGIN = 0x0100;
constexpr uint16_t DOS_STUBS_END = 0x0900;
constexpr uint16_t FIRST_MCB_SEGMENT = 0x0100;
constexpr uint16_t CONVENTIONAL_MEMORY_TOP = 0xA000;  // 640 KB
// Owner of blocks DOS allocates while no program runs.
constexpr uint16_t MCB_OWNER_DOS = 0x0008;

using OutputSink = std::function<void(std::span<const uint8_t>)>;

struct DosConfig {
    uint8_t version_major = 5;
    uint8_t version_minor = 0;
    uint16_t memory_top = CONVENTIONAL_MEMORY_TOP;
    OutputSink console_output;  // CON: where handles 0-2 write
};

enum class BreakChecking : uint8_t { Off = 0, On = 1 };

// A call the kernel could not serve because it is not built yet.
struct UnimplementedCall {
    uint8_t function;     // AH
    uint8_t subfunction;  // AL
    std::string what;
    friend bool operator==(const UnimplementedCall&, const UnimplementedCall&) = default;
};

class DosKernel {
public:
    DosKernel(Memory& memory, NativeTable& natives, DosConfig config);
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;

    // Binds the native stubs, points vectors 20h and 21h at them, lays down the arena.
    void install();

    // --- the C++ API (the run-time and the loader call these; the shims below wrap them) ---
    uint8_t version_major() const { return m_config.version_major; }
    uint8_t version_minor() const { return m_config.version_minor; }

    MemoryArena& arena() { return m_arena; }
    // Blocks belong to the current program (to DOS while none runs).
    Result<uint16_t, MemoryError> allocate_memory(uint16_t paragraphs);
    Result<void> free_memory(uint16_t block_segment);
    Result<void, MemoryError> resize_memory(uint16_t block_segment, uint16_t paragraphs);

    FarAddress vector(uint8_t number) const { return m_memory.read_far(0, uint16_t(number * 4)); }
    void set_vector(uint8_t number, FarAddress handler) {
        m_memory.write_far(0, uint16_t(number * 4), handler);
    }

    uint16_t current_psp() const { return m_current_psp; }
    void set_current_psp(uint16_t segment) { m_current_psp = segment; }
    // A PSP for a program started by the current one, as EXEC builds it.
    void create_psp(uint16_t psp_segment, uint16_t top_of_memory, uint16_t environment,
                    std::span<const std::string> arguments);

    BreakChecking break_checking() const { return m_break_checking; }
    void set_break_checking(BreakChecking checking) { m_break_checking = checking; }

    // Writes through a handle; the number of bytes written or the DOS error.
    Result<uint16_t> write_handle(uint16_t handle, std::span<const uint8_t> bytes);
    void write_console(std::span<const uint8_t> bytes);

    // Ends the current program: frees its memory, makes its parent current and throws
    // ProgramExit{code}.
    [[noreturn]] void terminate(uint8_t code);
    std::optional<uint8_t> last_exit_code() const { return m_last_exit_code; }

    const ExtendedError& last_error() const { return m_last_error; }
    const std::vector<UnimplementedCall>& unimplemented_calls() const { return m_unimplemented; }

    // --- the register level ---
    // Runs one INT 21h function on `regs` (the flags in `regs` carry the result).
    void dispatch(Registers& regs);
    // The far-call target at PSP:0005h.
    FarAddress dos_call_entry() const { return m_dos_call_entry; }

private:
    using Shim = void (DosKernel::*)(Registers&);
    struct Function {
        uint8_t number;
        const char* name;
        Shim shim;
    };
    // The INT 21h functions built so far, by number (dos_functions.cpp).
    static std::span<const Function> functions();

    // Native entry points.
    void interrupt_20(Cpu& cpu);
    void interrupt_21(Cpu& cpu);
    void dos_call(Cpu& cpu);

    void record_error(DosError code);
    void fail(Registers& regs, DosError code);
    void succeed(Registers& regs);
    void not_implemented(Registers& regs, std::string what);
    uint8_t file_table_index(uint16_t handle) const;

    // Register shims, one per function (dos_functions.cpp).
    void terminate_program(Registers& regs);
    void character_output(Registers& regs);
    void direct_console_io(Registers& regs);
    void print_string(Registers& regs);
    void set_interrupt_vector(Registers& regs);
    void get_version(Registers& regs);
    void break_flag(Registers& regs);
    void get_interrupt_vector(Registers& regs);
    void write_to_handle(Registers& regs);
    void allocate_block(Registers& regs);
    void free_block(Registers& regs);
    void resize_block(Registers& regs);
    void exit_with_code(Registers& regs);
    void set_psp(Registers& regs);
    void get_psp(Registers& regs);
    void get_extended_error(Registers& regs);

    Memory& m_memory;
    DosConfig m_config;
    MemoryArena m_arena;
    NativeCodeArea m_code;
    std::vector<const Function*> m_dispatch;  // by AH; null where nothing is built
    FarAddress m_dos_call_entry;
    uint16_t m_current_psp = 0;
    BreakChecking m_break_checking = BreakChecking::Off;
    ExtendedError m_last_error;
    std::optional<uint8_t> m_last_exit_code;
    std::vector<UnimplementedCall> m_unimplemented;
};

}  // namespace basrun::platform
