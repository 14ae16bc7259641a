/*
 * Turns a DOS critical error into a BASIC error. The handler reads the failing drive or device
 * from the registers DOS passes, records the error word and name in the RuntimeState, where ERDEV
 * and its string form find them, and then raises the matching error instead of returning to DOS. A
 * flag in the state marks the handler's own DOS call, so that an error during that call is
 * answered at once.
 */
#include "core/critical_errors.h"

#include <algorithm>
#include <string>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

constexpr uint8_t DEVICE_ERROR = 0x80;  // AH bit 7: not a disk
constexpr uint16_t HEADER_ATTRIBUTE = 4;
constexpr uint16_t HEADER_NAME = 0x0A;
constexpr uint16_t ATTRIBUTE_DISK_ANYWAY = 0x0080;  // a device that counts as a disk
constexpr uint16_t DEVICE_ERROR_WORD = 0x8000;
constexpr uint16_t DEVICE_NAME_LENGTH = 8;

// The BASIC error for a critical error, the first matching row winning.
abi::error::Code basic_error_for(bool sharing, bool disk, uint8_t code) {
    namespace cc = platform::critical_code;
    struct Row {
        bool (*matches)(bool sharing, bool disk, uint8_t code);
        abi::error::Code error;
    };
    // The order matters: a sharing violation wins over whatever the code says. The lambdas capture
    // nothing, so they convert to the plain function pointers a constexpr table can hold.
    static constexpr Row ROWS[] = {
        {[](bool s, bool, uint8_t) { return s; }, abi::error::PERMISSION_DENIED},
        {[](bool, bool, uint8_t c) { return c == cc::WRITE_PROTECTED; }, abi::error::PERMISSION_DENIED},
        {[](bool, bool, uint8_t c) { return c == cc::UNKNOWN_UNIT; }, abi::error::DEVICE_UNAVAILABLE},
        {[](bool, bool, uint8_t c) { return c == cc::OUT_OF_PAPER; }, abi::error::OUT_OF_PAPER},
        {[](bool, bool, uint8_t c) { return c == cc::WRITE_FAULT; }, abi::error::DEVICE_FAULT},
        {[](bool, bool d, uint8_t c) { return d && c == cc::NOT_READY; }, abi::error::DISK_NOT_READY},
        {[](bool, bool d, uint8_t c) { return d && c == cc::UNKNOWN_MEDIA; }, abi::error::DISK_MEDIA_ERROR},
        {[](bool, bool d, uint8_t c) { return !d && c == cc::NOT_READY; }, abi::error::DEVICE_TIMEOUT},
    };
    for (const auto& row : ROWS)
        if (row.matches(sharing, disk, code)) return row.error;
    // Reached by the remaining codes, and by unknown media on a device that is not a disk, since
    // that row asks for a disk.
    return abi::error::DEVICE_IO_ERROR;
}

}  // namespace

void record_device_error(RuntimeState& state, uint16_t word, std::string_view name) {
    // Longer names are cut to the buffer's 8 bytes. A shorter one such as "A:" leaves old bytes
    // behind it, which the length of 2 in the descriptor hides.
    const auto length = uint16_t(std::min<size_t>(name.size(), DEVICE_NAME_LENGTH));
    for (uint16_t i = 0; i < length; ++i) state.set_byte_at(uint16_t(state::erdev_buffer + i), uint8_t(name[i]));
    state.set_word_at(state::erdev_descriptor, length);
    state.set_word_at(uint16_t(state::erdev_descriptor + 2), state::erdev_buffer);
    state.set_critical_error_word(word);
}

void CriticalErrors::bind_routines() {
    auto& rt = m_runtime;
    m_handler = rt.bind_main_routine("critical error", [this](platform::Cpu& cpu) { handle(cpu); });
    rt.bind(routine::ERDEV,
            platform::far_routine([this]() -> uint16_t { return m_runtime.state().critical_error_word(); }));
    // The string itself, not a copy: its descriptor lives in the RuntimeState.
    rt.bind(routine::ERDEV_STRING, platform::far_routine([]() -> uint16_t { return state::erdev_descriptor; }));
}

// Apart from the nested case at the top, this leaves by the exception raised at its end.
void CriticalErrors::handle(platform::Cpu& cpu) {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& regs = cpu.regs();
    auto& memory = rt.memory();
    auto& dos = rt.dos();
    if (s.critical_in_dos()) {
        // A critical error while the handler itself calls DOS: ignore it, as an IRET would.
        regs.set_al(uint8_t(platform::CriticalAnswer::Ignore));
        // Takes off the three words an interrupt pushes, in the order IRET does: IP, CS, flags.
        regs.ip = cpu.pop16();
        regs.cs() = cpu.pop16();
        regs.flags = cpu.pop16();
        return;
    }
    // An interrupt is entered with interrupts disabled, and the path below does not restore the
    // caller's flags, so they are enabled here.
    regs.set(platform::flag::IF, true);

    const uint8_t drive = regs.al();
    const uint8_t code = uint8_t(regs.di());
    const FarAddress header{regs.bp(), regs.si()};
    bool disk = !(regs.ah() & DEVICE_ERROR);
    // The device header is looked at only when AH says this is not a disk; its attribute word can
    // still turn the answer round.
    if (!disk) disk = memory.read16(header.segment, uint16_t(header.offset + HEADER_ATTRIBUTE)) & ATTRIBUTE_DISK_ANYWAY;
    s.set_critical_drive(drive);

    if (code == platform::critical_code::WRITE_PROTECTED) {
        // The reset can itself meet a critical error, which comes back into this handler. The flag
        // makes that inner call answer Ignore and must be cleared again afterwards, or later
        // errors would be ignored too.
        s.set_critical_in_dos(1);
        dos.reset_disks();
        s.set_critical_in_dos(0);
    }
    bool sharing = false;
    // DOS offers extended error information from version 3 on; for earlier versions sharing stays
    // false.
    if (dos.version_major() >= 3) {
        const auto extended = dos.last_error().code;
        sharing = extended == platform::DosError::SharingViolation || extended == platform::DosError::LockViolation;
    }
    s.set_critical_sharing(sharing ? 1 : 0);

    std::string name;
    if (disk) {
        // Drive 0 is A, so drive 2 gives "C:".
        name = {char('A' + drive), ':'};
    } else {
        for (uint16_t i = 0; i < DEVICE_NAME_LENGTH; ++i)
            name.push_back(char(memory.read8(header.segment, uint16_t(header.offset + HEADER_NAME + i))));
    }
    // The top bit tells devices from disks: code 2 is recorded as 8002h for a device and 0002h for
    // a disk.
    record_device_error(s, uint16_t((disk ? 0 : DEVICE_ERROR_WORD) | code), name);

    // This has to come before the raise, which does not return.
    rt.call_routine(s.abandon_file());
    raise_error(rt, basic_error_for(sharing, disk, code));
}

}  // namespace basrun::core
