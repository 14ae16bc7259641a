// The file functions of INT 21h, register shims over file_io.cpp.
//
//   AH   function                 in                             out
//   3Ch  create (truncate)        CX attributes, DS:DX ASCIIZ    AX handle
//   3Dh  open                     AL access (0 read, 1 write,    AX handle
//                                 2 both; sharing bits above),
//                                 DS:DX ASCIIZ
//   3Eh  close                    BX
//   3Fh  read                     BX, CX count, DS:DX            AX bytes read
//   40h  write                    BX, CX count, DS:DX            AX bytes written (CX 0: cut
//                                                                the file at the position)
//   41h  delete                   DS:DX ASCIIZ
//   42h  seek                     AL origin (0 start, 1 current, DX:AX the new position
//                                 2 end), BX, CX:DX offset
//   43h  attributes               AL 0 get / 1 set, DS:DX, CX    CX attributes
//   44h  IOCTL                    AL subfunction, BX
//        00h device information                                  DX the word
//        01h set device information  DX (DH 0)                   only bit 5, raw mode, of a
//                                                                device; a file: error 1
//        02h/03h control data     CX, DS:DX                      error 1: no channel here
//        06h/07h status of a file                                AL FFh ready, 00h at the end
//                                 (of a device: handle_functions.cpp)
//        0Ah handle is remote                                    DX the word, bit 15 (remote)
//                                                                clear: every drive is local
//   45h  duplicate handle         BX                             AX the new handle
//   46h  force duplicate          BX, CX the handle to become BX
//   56h  rename                   DS:DX old, ES:DI new
//   5Bh  create new               CX attributes, DS:DX ASCIIZ    AX handle; error 80 when the
//                                                                name is taken
//   5Ch  lock / unlock region     AL 0 lock, 1 unlock, BX,
//                                 CX:DX offset, SI:DI length
//
// Errors: carry set, AX = DOS error code. Handles that are not host files go on to the device
// functions of handle_functions.cpp.

#include "platform/dos/dos_kernel.h"

#include <vector>

namespace basrun::platform {

namespace {

enum AttributeSubfunction : uint8_t { GET_ATTRIBUTES = 0x00, SET_ATTRIBUTES = 0x01 };

enum LockSubfunction : uint8_t { LOCK_REGION = 0x00, UNLOCK_REGION = 0x01 };

enum FileControlSubfunction : uint8_t {
    DEVICE_INFORMATION = 0x00,
    SET_DEVICE_INFORMATION = 0x01,
    RECEIVE_CONTROL_DATA = 0x02,
    SEND_CONTROL_DATA = 0x03,
    INPUT_STATUS = 0x06,
    OUTPUT_STATUS = 0x07,
    HANDLE_REMOTE = 0x0A,
};

constexpr uint8_t STATUS_READY = 0xFF;
constexpr uint8_t STATUS_AT_END = 0x00;

}  // namespace

void DosKernel::answer_word(Registers& regs, const Result<uint16_t>& result, uint16_t& target) {
    if (!result) {
        fail(regs, result.error());
        return;
    }
    target = result.value();
    succeed(regs);
}

void DosKernel::answer_handle(Registers& regs, const Result<uint16_t>& result) { answer_word(regs, result, regs.ax()); }

void DosKernel::answer_void(Registers& regs, const Result<void>& result) {
    if (result) {
        succeed(regs);
    } else {
        fail(regs, result.error());
    }
}

void DosKernel::create_handle(Registers& regs) {
    answer_handle(regs, create_file(read_name(regs.ds(), regs.dx()), regs.cx()));
}

void DosKernel::create_new_handle(Registers& regs) {
    answer_handle(regs, create_new_file(read_name(regs.ds(), regs.dx()), regs.cx()));
}

void DosKernel::open_handle(Registers& regs) { answer_handle(regs, open(read_name(regs.ds(), regs.dx()), regs.al())); }

void DosKernel::close_file_handle(Registers& regs) { answer_void(regs, close_handle(regs.bx())); }

void DosKernel::charge_bytes(uint64_t bytes) {
    if (m_work) m_work->charge_bytes(bytes);
}

void DosKernel::read_any_handle(Registers& regs) {
    charge_bytes(regs.cx());
    DiskFile* file = disk_file(regs.bx());
    if (file == nullptr) {
        read_from_handle(regs);
        return;
    }
    std::vector<uint8_t> bytes(regs.cx());
    auto count = read(regs.bx(), bytes);
    if (count) m_memory.write_bytes(regs.ds(), regs.dx(), std::span(bytes).first(count.value()));
    answer_handle(regs, count);
}

void DosKernel::write_any_handle(Registers& regs) {
    charge_bytes(regs.cx());
    if (disk_file(regs.bx()) == nullptr) {
        write_to_handle(regs);
        return;
    }
    const std::vector<uint8_t> bytes = m_memory.read_vector(regs.ds(), regs.dx(), regs.cx());
    answer_handle(regs, write(regs.bx(), bytes));
}

void DosKernel::delete_named_file(Registers& regs) { answer_void(regs, delete_file(read_name(regs.ds(), regs.dx()))); }

void DosKernel::seek_handle(Registers& regs) {
    const auto offset = int32_t(uint32_t(regs.cx()) << 16 | regs.dx());
    auto position = seek(regs.bx(), offset, SeekOrigin(regs.al()));
    if (!position) {
        fail(regs, position.error());
        return;
    }
    regs.dx() = uint16_t(position.value() >> 16);
    regs.ax() = uint16_t(position.value());
    succeed(regs);
}

void DosKernel::file_attribute_functions(Registers& regs) {
    const std::string name = read_name(regs.ds(), regs.dx());
    switch (regs.al()) {
        case GET_ATTRIBUTES: answer_word(regs, file_attributes(name), regs.cx()); return;
        case SET_ATTRIBUTES: answer_void(regs, set_file_attributes(name, regs.cx())); return;
        default: fail(regs, refuse(DosError::InvalidFunction).error); return;
    }
}

void DosKernel::control_data(Registers& regs) {
    if (regs.al() == SEND_CONTROL_DATA) {
        const std::vector<uint8_t> bytes = m_memory.read_vector(regs.ds(), regs.dx(), regs.cx());
        answer_handle(regs, send_control_data(regs.bx(), bytes));
        return;
    }
    std::vector<uint8_t> bytes(regs.cx());
    auto received = receive_control_data(regs.bx(), bytes);
    if (received) m_memory.write_bytes(regs.ds(), regs.dx(), std::span(bytes).first(received.value()));
    answer_handle(regs, received);
}

void DosKernel::device_control_files(Registers& regs) {
    switch (regs.al()) {
        case SET_DEVICE_INFORMATION: answer_void(regs, set_device_information(regs.bx(), regs.dx())); return;
        case RECEIVE_CONTROL_DATA:
        case SEND_CONTROL_DATA: control_data(regs); return;
        case DEVICE_INFORMATION:
        case HANDLE_REMOTE: answer_word(regs, handle_information(regs.bx()), regs.dx()); return;
        default: break;
    }
    DiskFile* file = disk_file(regs.bx());
    if (file == nullptr) {
        device_control(regs);
        return;
    }
    switch (regs.al()) {
        case INPUT_STATUS:
            regs.set_al(file->position() < file->size() ? STATUS_READY : STATUS_AT_END);
            succeed(regs);
            return;
        case OUTPUT_STATUS:
            regs.set_al(STATUS_READY);
            succeed(regs);
            return;
        default: device_control(regs); return;
    }
}

void DosKernel::duplicate(Registers& regs) { answer_handle(regs, duplicate_handle(regs.bx())); }

void DosKernel::force_duplicate(Registers& regs) { answer_void(regs, force_duplicate_handle(regs.bx(), regs.cx())); }

void DosKernel::rename_named_file(Registers& regs) {
    answer_void(regs, rename_file(read_name(regs.ds(), regs.dx()), read_name(regs.es(), regs.di())));
}

void DosKernel::lock_functions(Registers& regs) {
    const uint32_t offset = uint32_t(regs.cx()) << 16 | regs.dx();
    const uint32_t length = uint32_t(regs.si()) << 16 | regs.di();
    switch (regs.al()) {
        case LOCK_REGION: answer_void(regs, lock_region(regs.bx(), offset, length)); return;
        case UNLOCK_REGION: answer_void(regs, unlock_region(regs.bx(), offset, length)); return;
        default: fail(regs, refuse(DosError::InvalidFunction).error); return;
    }
}

}  // namespace basrun::platform
