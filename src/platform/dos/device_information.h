#pragma once
// The device information word of a handle (IOCTL, INT 21h AX=4400h, answered in DX).
//
//   bit  a character device (bit 7 set)    a file (bit 7 clear)
//   0    console input                     bits 0-5: the drive number, 0 = A:
//   1    console output
//   2    NUL device
//   3    clock device
//   4    special (fast console output)
//   5    binary (raw) mode
//   6    clear at end of input             file not written since it was opened
//   7    1                                 0
//
// What the standard devices answer:
//
//   CON   00D3h   device, not at end, special, console output and input
//   AUX   00C0h   device, not at end
//   PRN   00C0h   device, not at end (LPT1-LPT3 alike; 00E0h in raw mode)
//   NUL   0084h   device, NUL, at end
//   file  0002h   on C:, written (0042h while not written yet)

#include <cstdint>

namespace basrun::platform {

// Whether a file has been written since it was opened.
enum class WriteState : uint8_t { NotWritten, Written };

namespace device_information {

constexpr uint16_t CONSOLE_INPUT = 0x0001;
constexpr uint16_t CONSOLE_OUTPUT = 0x0002;
constexpr uint16_t NUL_DEVICE = 0x0004;
constexpr uint16_t CLOCK_DEVICE = 0x0008;
constexpr uint16_t SPECIAL = 0x0010;
constexpr uint16_t BINARY = 0x0020;
constexpr uint16_t NOT_AT_END = 0x0040;
constexpr uint16_t CHARACTER_DEVICE = 0x0080;

constexpr uint16_t DRIVE_MASK = 0x003F;
constexpr uint16_t FILE_NOT_WRITTEN = 0x0040;

constexpr uint16_t CONSOLE = CHARACTER_DEVICE | NOT_AT_END | SPECIAL | CONSOLE_OUTPUT | CONSOLE_INPUT;
constexpr uint16_t AUXILIARY = CHARACTER_DEVICE | NOT_AT_END;
constexpr uint16_t PRINTER = CHARACTER_DEVICE | NOT_AT_END;
constexpr uint16_t NUL = CHARACTER_DEVICE | NUL_DEVICE;  // always at the end of its input

constexpr uint16_t file(uint8_t drive, WriteState state) {
    return uint16_t((drive & DRIVE_MASK) | (state == WriteState::Written ? 0 : FILE_NOT_WRITTEN));
}

}  // namespace device_information
}  // namespace basrun::platform
