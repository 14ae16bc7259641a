// The handle functions of INT 21h, register shims over handle_io.cpp.
//
//   AH   function                 in                        out
//   3Fh  read from handle         BX, CX count, DS:DX       AX bytes read (0: end of input)
//   40h  write to handle          BX, CX count, DS:DX       AX bytes written
//   44h  IOCTL                    AL subfunction, BX
//        00h-03h, 0Ah: file_functions.cpp, for files and devices alike
//        06h input status                                   AL FFh ready, 00h not
//        07h output status                                  AL FFh ready, 00h not
//
// Errors: carry set, AX = DOS error code. A read from CON that finds no key returns 0 bytes
// where DOS would wait for a line, and is counted in unanswered_key_waits().

#include "platform/dos/dos_kernel.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace basrun::platform {

namespace {

constexpr uint8_t STATUS_READY = 0xFF;
constexpr uint8_t STATUS_NOT_READY = 0x00;

enum DeviceControlSubfunction : uint8_t {
    INPUT_STATUS = 0x06,
    OUTPUT_STATUS = 0x07,
};

}  // namespace

void DosKernel::read_from_handle(Registers& regs) {
    std::vector<uint8_t> bytes(regs.cx());
    auto read = read_handle(regs.bx(), bytes);
    if (read) {
        m_memory.write_bytes(regs.ds(), regs.dx(), std::span(bytes).first(read.value()));
        if (read.value() == 0 && !bytes.empty() && leads_to_console(regs.bx())) ++m_unanswered_key_waits;
    }
    answer(regs, read, fmt::format("read from handle {}", regs.bx()));
}

void DosKernel::write_to_handle(Registers& regs) {
    const std::vector<uint8_t> bytes = m_memory.read_vector(regs.ds(), regs.dx(), regs.cx());
    answer(regs, write_handle(regs.bx(), bytes), fmt::format("write to handle {}", regs.bx()));
}

void DosKernel::device_control(Registers& regs) {
    const uint16_t handle = regs.bx();
    switch (regs.al()) {
        case INPUT_STATUS:
        case OUTPUT_STATUS: {
            auto ready = regs.al() == INPUT_STATUS ? input_ready(handle) : output_ready(handle);
            if (!ready) {
                answer(regs, Failure{ready.error()}, fmt::format("IOCTL {:02X}h on handle {}", regs.al(), handle));
                return;
            }
            regs.set_al(ready.value() ? STATUS_READY : STATUS_NOT_READY);
            succeed(regs);
            return;
        }
        default: not_implemented(regs, fmt::format("IOCTL subfunction {:02X}h", regs.al())); return;
    }
}

}  // namespace basrun::platform
