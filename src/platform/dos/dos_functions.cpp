// The INT 21h functions: one table entry per function number, each a register shim over the
// kernel's C++ API. Adding a function is adding an entry and its shim. The character functions
// (02h-0Ch) are in console_io.cpp, the handle functions (3Fh, 40h, 44h) in handle_functions.cpp.
//
//   AH   function                 in                       out
//   00h  terminate                                         (code 0)
//   02h-0Ch  character I/O        (console_io.cpp)
//   0Eh, 19h, 39h-3Bh, 47h  drives and directories (file_directories.cpp)
//   1Ah, 2Fh, 4Eh, 4Fh  DTA and searches (file_find.cpp)
//   25h  set interrupt vector     AL vector, DS:DX
//   2Ah-2Dh  date and time        (date_time.cpp)
//   30h  get version                                       AL major, AH minor, BX = CX = 0
//   33h  Ctrl-Break flag          AL 0 get / 1 set, DL     DL flag; AL 5: DL boot drive;
//                                                          AL 6: BL.BH true version
//   35h  get interrupt vector     AL vector                ES:BX
//   3Ch-46h, 56h, 5Bh, 5Ch  files (file_functions.cpp; devices go on to handle_functions.cpp)
//   48h  allocate memory          BX paragraphs            AX segment; error 8: BX largest
//   49h  free memory              ES segment
//   4Ah  resize memory            ES segment, BX           error 8: BX largest
//   4Ch  terminate with code      AL code
//   50h  set PSP                  BX
//   51h  get PSP                                           BX
//   59h  get extended error                                AX code, BH class, BL action,
//                                                          CH locus
//   62h  get PSP                                           BX
//
// Errors: carry set, AX = DOS error code.

#include "platform/dos/dos_kernel.h"

namespace basrun::platform {

namespace {

constexpr uint8_t SUBFUNCTION_INVALID = 0xFF;
constexpr uint8_t BOOT_DRIVE_C = 3;

enum BreakSubfunction : uint8_t {
    GET_BREAK = 0x00,
    SET_BREAK = 0x01,
    GET_BOOT_DRIVE = 0x05,
    GET_TRUE_VERSION = 0x06,
};

}  // namespace

std::span<const DosKernel::Function> DosKernel::functions() {
    static constexpr Function TABLE[] = {
        {0x00, "terminate", &DosKernel::terminate_program},
        {0x01, "input with echo", &DosKernel::input_with_echo},
        {0x02, "character output", &DosKernel::character_output},
        {0x06, "direct console I/O", &DosKernel::direct_console_io},
        {0x07, "input without echo", &DosKernel::input_without_echo},
        {0x08, "input without echo", &DosKernel::input_without_echo},
        {0x09, "print string", &DosKernel::print_string},
        {0x0A, "buffered input", &DosKernel::buffered_input},
        {0x0B, "input status", &DosKernel::input_status},
        {0x0C, "flush, then input", &DosKernel::flush_and_input},
        {0x0D, "disk reset", &DosKernel::disk_reset},
        {0x0E, "select drive", &DosKernel::select_disk},
        {0x19, "get current drive", &DosKernel::get_current_drive},
        {0x1A, "set DTA", &DosKernel::set_dta},
        {0x25, "set interrupt vector", &DosKernel::set_interrupt_vector},
        {0x2A, "get date", &DosKernel::get_date},
        {0x2B, "set date", &DosKernel::set_date_service},
        {0x2C, "get time", &DosKernel::get_time},
        {0x2D, "set time", &DosKernel::set_time_service},
        {0x2F, "get DTA", &DosKernel::get_dta},
        {0x30, "get version", &DosKernel::get_version},
        {0x33, "Ctrl-Break flag", &DosKernel::break_flag},
        {0x35, "get interrupt vector", &DosKernel::get_interrupt_vector},
        {0x36, "get disk free space", &DosKernel::get_free_space},
        {0x39, "make directory", &DosKernel::make_directory_service},
        {0x3A, "remove directory", &DosKernel::remove_directory_service},
        {0x3B, "change directory", &DosKernel::change_current_directory},
        {0x3C, "create file", &DosKernel::create_handle},
        {0x3D, "open file", &DosKernel::open_handle},
        {0x3E, "close handle", &DosKernel::close_file_handle},
        {0x3F, "read from handle", &DosKernel::read_any_handle},
        {0x40, "write to handle", &DosKernel::write_any_handle},
        {0x41, "delete file", &DosKernel::delete_named_file},
        {0x42, "seek", &DosKernel::seek_handle},
        {0x43, "file attributes", &DosKernel::file_attribute_functions},
        {0x44, "IOCTL", &DosKernel::device_control_files},
        {0x45, "duplicate handle", &DosKernel::duplicate},
        {0x46, "force duplicate handle", &DosKernel::force_duplicate},
        {0x47, "get current directory", &DosKernel::get_current_directory},
        {0x4E, "find first", &DosKernel::find_first_file},
        {0x4F, "find next", &DosKernel::find_next_file},
        {0x48, "allocate memory", &DosKernel::allocate_block},
        {0x49, "free memory", &DosKernel::free_block},
        {0x4A, "resize memory", &DosKernel::resize_block},
        {0x4C, "terminate with code", &DosKernel::exit_with_code},
        {0x50, "set PSP", &DosKernel::set_psp},
        {0x51, "get PSP", &DosKernel::get_psp},
        {0x56, "rename file", &DosKernel::rename_named_file},
        {0x59, "get extended error", &DosKernel::get_extended_error},
        {0x5B, "create new file", &DosKernel::create_new_handle},
        {0x5C, "lock or unlock region", &DosKernel::lock_functions},
        {0x62, "get PSP", &DosKernel::get_psp},
    };
    return TABLE;
}

void DosKernel::terminate_program(Registers&) { terminate(0); }

void DosKernel::exit_with_code(Registers& regs) { terminate(regs.al()); }

void DosKernel::set_interrupt_vector(Registers& regs) { set_vector(regs.al(), {regs.ds(), regs.dx()}); }

void DosKernel::get_interrupt_vector(Registers& regs) {
    const FarAddress handler = vector(regs.al());
    regs.es() = handler.segment;
    regs.bx() = handler.offset;
}

void DosKernel::get_version(Registers& regs) {
    regs.set_al(m_config.version_major);
    regs.set_ah(m_config.version_minor);
    regs.bx() = 0;
    regs.cx() = 0;
}

void DosKernel::break_flag(Registers& regs) {
    switch (regs.al()) {
        case GET_BREAK: regs.set_dl(uint8_t(m_break_checking)); break;
        case SET_BREAK: m_break_checking = regs.dl() & 1 ? BreakChecking::On : BreakChecking::Off; break;
        case GET_BOOT_DRIVE: regs.set_dl(BOOT_DRIVE_C); break;
        case GET_TRUE_VERSION:
            regs.set_bl(m_config.version_major);
            regs.set_bh(m_config.version_minor);
            regs.dx() = 0;
            break;
        default: regs.set_al(SUBFUNCTION_INVALID); break;
    }
}

void DosKernel::allocate_block(Registers& regs) {
    auto segment = allocate_memory(regs.bx());
    if (segment) {
        regs.ax() = segment.value();
        succeed(regs);
        return;
    }
    fail(regs, segment.error().code);
    if (segment.error().code == DosError::InsufficientMemory) regs.bx() = segment.error().largest;
}

void DosKernel::free_block(Registers& regs) {
    auto freed = free_memory(regs.es());
    if (freed) {
        succeed(regs);
    } else {
        fail(regs, freed.error());
    }
}

void DosKernel::resize_block(Registers& regs) {
    auto resized = resize_memory(regs.es(), regs.bx());
    if (resized) {
        succeed(regs);
        return;
    }
    fail(regs, resized.error().code);
    if (resized.error().code == DosError::InsufficientMemory) regs.bx() = resized.error().largest;
}

void DosKernel::set_psp(Registers& regs) { m_current_psp = regs.bx(); }

void DosKernel::get_psp(Registers& regs) { regs.bx() = m_current_psp; }

void DosKernel::get_extended_error(Registers& regs) {
    regs.ax() = uint16_t(m_last_error.code);
    regs.set_bh(uint8_t(m_last_error.error_class));
    regs.set_bl(uint8_t(m_last_error.action));
    regs.set_ch(uint8_t(m_last_error.locus));
}

}  // namespace basrun::platform
