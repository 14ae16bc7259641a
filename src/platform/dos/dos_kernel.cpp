#include "platform/dos/dos_kernel.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "abi/conventions.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"

namespace basrun::platform {

namespace {

constexpr uint8_t VECTOR_TERMINATE = 0x20;
constexpr uint8_t VECTOR_DOS = 0x21;
constexpr uint8_t VECTOR_TERMINATE_ADDRESS = 0x22;
constexpr uint8_t VECTOR_BREAK = 0x23;

// The interrupt frame at SS:SP while an interrupt stub's handler runs: IP, CS, FLAGS.
constexpr uint16_t FRAME_FLAGS = 4;
// The flags a DOS function answers in; the rest of the caller's FLAGS come back unchanged.
constexpr uint16_t RESULT_FLAGS = flag::CF | flag::ZF;

}  // namespace

DosKernel::DosKernel(Memory& memory, NativeTable& natives, DosConfig config)
    : m_memory(memory),
      m_config(std::move(config)),
      m_arena(memory, FIRST_MCB_SEGMENT, m_config.memory_top),
      m_code(memory, natives, DOS_SEGMENT, DOS_STUBS_BEGIN, DOS_STUBS_END),
      m_dispatch(256, nullptr),
      m_console(m_config.console_output, m_config.console_keyboard),
      m_year(m_config.boot_date.year),
      m_month(m_config.boot_date.month),
      m_day(m_config.boot_date.day) {
    for (const Function& function : functions()) m_dispatch[function.number] = &function;
    m_standard_handles.fill(HANDLE_UNUSED);
    std::copy(std::begin(STANDARD_HANDLES), std::end(STANDARD_HANDLES), m_standard_handles.begin());
    for (size_t stream = 0; stream < STANDARD_STREAM_COUNT; ++stream) {
        const StandardHandle& handle = m_config.standard_handles.streams[stream];
        if (handle.kind != HandleKind::Redirected) continue;
        m_redirections[stream].emplace(handle);
        // As the command interpreter does for '<' and '>': the handle leads to the file.
        m_standard_handles[stream] = uint8_t(SFT_FIRST_REDIRECTION + stream);
    }
}

void DosKernel::install() {
    m_memory.fill(DOS_SEGMENT, 0, DOS_DATA_END, 0);
    set_vector(VECTOR_TERMINATE, m_code.bind_interrupt("int 20h terminate", [this](Cpu& cpu) { interrupt_20(cpu); }));
    set_vector(VECTOR_DOS, m_code.bind_interrupt("int 21h dos", [this](Cpu& cpu) { interrupt_21(cpu); }));
    m_dos_call_entry = m_code.bind_routine("dos call 5", [this](Cpu& cpu) { dos_call(cpu); });
    // With no program's handler, DOS answers a critical error by failing the call.
    set_vector(abi::VECTOR_CRITICAL_ERROR,
               m_code.bind_interrupt("int 24h critical error (fail)", [](Cpu& cpu) { cpu.regs().set_al(3); }));
    write_device_headers();
    m_arena.initialize();
}

void DosKernel::interrupt_20(Cpu&) { terminate(0); }

void DosKernel::interrupt_21(Cpu& cpu) {
    Registers& regs = cpu.regs();
    dispatch(regs);
    // IRET reloads FLAGS from the frame, so the answer goes there.
    const uint16_t at = uint16_t(regs.sp() + FRAME_FLAGS);
    const uint16_t frame_flags = m_memory.read16(regs.ss(), at);
    m_memory.write16(regs.ss(), at, uint16_t((frame_flags & ~RESULT_FLAGS) | (regs.flags & RESULT_FLAGS)));
}

// A program calls offset 5 of its PSP with a near call, function in CL, as CP/M programs
// did; the far call there lands here. The far return address (PSP:000Ah) only supplies the
// segment; the near return address under it is where the caller continues.
void DosKernel::dos_call(Cpu& cpu) {
    Registers& regs = cpu.regs();
    regs.set_ah(regs.cl());
    dispatch(regs);
    cpu.pop16();
    const uint16_t segment = cpu.pop16();
    regs.ip = cpu.pop16();
    regs.cs() = segment;
}

void DosKernel::dispatch(Registers& regs) {
    const Function* function = m_dispatch[regs.ah()];
    if (function == nullptr) {
        not_implemented(regs, fmt::format("INT 21h function {:02X}h", regs.ah()));
        return;
    }
    (this->*function->shim)(regs);
}

void DosKernel::record_error(DosError code) { m_last_error = describe_error(code); }

void DosKernel::fail(Registers& regs, DosError code) {
    // The call recorded why it answers access denied; 59h reports that reason.
    const bool reason_recorded = m_last_error.code != code && reported_as(m_last_error.code) == code;
    if (!reason_recorded) record_error(code);
    regs.ax() = uint16_t(code);
    regs.set_carry(true);
}

void DosKernel::succeed(Registers& regs) { regs.set_carry(false); }

void DosKernel::not_implemented(Registers& regs, std::string what) {
    m_unimplemented.push_back({regs.ah(), regs.al(), std::move(what)});
    fail(regs, DosError::InvalidFunction);
}

void DosKernel::answer(Registers& regs, const Result<uint16_t>& result, std::string_view what) {
    if (result) {
        regs.ax() = result.value();
        succeed(regs);
    } else if (result.error() == DosError::InvalidFunction) {
        not_implemented(regs, fmt::format("{} (device not built)", what));
    } else {
        fail(regs, result.error());
    }
}

Result<uint16_t, MemoryError> DosKernel::allocate_memory(uint16_t paragraphs) {
    const uint16_t owner = m_current_psp != 0 ? m_current_psp : MCB_OWNER_DOS;
    auto result = m_arena.allocate(paragraphs, owner);
    if (!result) record_error(result.error().code);
    return result;
}

Result<void> DosKernel::free_memory(uint16_t block_segment) {
    auto result = m_arena.free(block_segment);
    if (!result) record_error(result.error());
    return result;
}

Result<void, MemoryError> DosKernel::resize_memory(uint16_t block_segment, uint16_t paragraphs) {
    auto result = m_arena.resize(block_segment, paragraphs);
    if (!result) record_error(result.error().code);
    return result;
}

void DosKernel::create_psp(uint16_t psp_segment, uint16_t top_of_memory, uint16_t environment,
                           std::span<const std::string> arguments) {
    PspSetup setup;
    setup.top_of_memory = top_of_memory;
    setup.parent = m_current_psp;
    setup.environment = environment;
    setup.dos_call_target = m_dos_call_entry;
    setup.terminate_address = vector(VECTOR_TERMINATE_ADDRESS);
    setup.break_address = vector(VECTOR_BREAK);
    setup.critical_error_address = vector(abi::VECTOR_CRITICAL_ERROR);
    setup.dos_major = m_config.version_major;
    setup.dos_minor = m_config.version_minor;
    setup.arguments = arguments;
    setup.handles = std::span(m_standard_handles).first(STANDARD_HANDLE_COUNT);
    Psp(m_memory, psp_segment).initialize(setup);
}

void DosKernel::terminate(uint8_t code) {
    if (m_current_psp != 0) {
        Psp psp(m_memory, m_current_psp);
        set_vector(VECTOR_TERMINATE_ADDRESS, psp.terminate_address());
        set_vector(VECTOR_BREAK, psp.break_address());
        set_vector(abi::VECTOR_CRITICAL_ERROR, psp.critical_error_address());
        const uint16_t parent = psp.parent();
        close_program_files();
        // A destroyed arena cannot be cleaned up; the program ends all the same.
        (void)m_arena.free_owned_by(m_current_psp);
        m_current_psp = parent;
    }
    m_last_exit_code = code;
    throw ProgramExit{code};
}

}  // namespace basrun::platform
