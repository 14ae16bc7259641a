#pragma once
// The FileRecord: one record per open file or device, the data area of a BLOCK_FILE block of
// the block heap (strings/block_heap.h). Compiled code hands OPEN the mode codes and the access
// and lock of the full form packed into one word; the run-time keeps everything else.
//
//   offset  bytes  field
//   0       1      mode (OpenMode)
//   1       2      DOS handle; 0 for the devices the run-time drives itself
//   3       1      device (DeviceCode)
//   4       1      width for PRINT # (255: unlimited)
//   5       1      flags (file_flag)
//   ---            KYBD, SCRN, CONS and the printers end here
//   6       2      record length: the buffer's size
//   8       4      device words: a DOS character device's count of bytes written (RANDOM, BINARY)
//   12      4      position: sequential input's fill count in the low word; RANDOM the last
//                  record's number; BINARY the next byte's place, from 0
//   16      2      buffer index: the next byte of the buffer to read or write
//   18      1      column (0-based)
//   19      n      buffer, record-length bytes
//   19 + n         disk records: the full path, zero-terminated

#include <cstdint>

namespace basrun::abi {

// FILEATTR(n, 1) answers these too.
enum class OpenMode : uint8_t { Input = 1, Output = 2, Random = 4, Append = 8, Binary = 32 };

// 0 is a disk file or whatever DOS opens by name; the run-time's own devices are negative.
enum class DeviceCode : int8_t {
    Disk = 0,
    Kybd = -1,
    Scrn = -2,
    Cons = -3,
    Com1 = -4,
    Com2 = -5,
    Lpt1 = -6,
    Lpt2 = -7,
    Lpt3 = -8,
    Pipe = -9,
};
constexpr int DEVICE_CODE_COUNT = 10;  // Disk and the nine devices

// The full form's mode word: the OpenMode in the low byte; ACCESS in bits 8-11, the lock (the
// DOS sharing mode itself) in bits 12-15.
namespace open_word {
constexpr uint16_t MODE_MASK = 0x00FF;
constexpr unsigned ACCESS_SHIFT = 8;
constexpr uint16_t ACCESS_MASK = 0x0F00;
constexpr uint16_t LOCK_MASK = 0xF000;
}  // namespace open_word

// ACCESS clause, as the mode word's access nibble carries it.
enum class OpenAccess : uint8_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
// Lock clause: the DOS sharing mode.
enum class OpenLock : uint8_t { None = 0, LockReadWrite = 0x10, LockWrite = 0x20, LockRead = 0x30, Shared = 0x40 };

constexpr uint16_t open_mode_word(OpenMode mode, OpenAccess access, OpenLock lock) {
    return uint16_t(uint16_t(mode) | (uint16_t(access) << open_word::ACCESS_SHIFT) | (uint16_t(lock) << 8));
}

namespace file_record {
constexpr uint16_t MODE = 0;
constexpr uint16_t HANDLE = 1;
constexpr uint16_t DEVICE = 3;
constexpr uint16_t WIDTH = 4;
constexpr uint16_t FLAGS = 5;
constexpr uint16_t SHORT_BYTES = 6;  // a record of KYBD, SCRN, CONS or a printer
constexpr uint16_t RECORD_LENGTH = 6;
constexpr uint16_t DEVICE_WORDS = 8;
constexpr uint16_t POSITION = 12;
constexpr uint16_t BUFFER_INDEX = 16;
constexpr uint16_t COLUMN = 18;
constexpr uint16_t BUFFER = 19;
}  // namespace file_record

namespace file_flag {
constexpr uint8_t CONSOLE_IN = 0x01;  // copied from a character device's information
constexpr uint8_t CONSOLE_OUT = 0x02;
constexpr uint8_t DATA_LEFT = 0x04;    // cleared when a read meets the end of the data
constexpr uint8_t FIELDED = 0x08;      // FIELD bound variables to the buffer
constexpr uint8_t HELD = 0x10;         // device-specific
constexpr uint8_t BINARY_DATA = 0x20;  // Ctrl-Z is data
constexpr uint8_t TRUNCATE = 0x40;     // cut the file at its first flush
constexpr uint8_t CHAR_DEVICE = 0x80;  // the DOS handle is a character device
}  // namespace file_flag

// Ctrl-Z, the end of a text file's data.
constexpr uint8_t EOF_CHAR = 0x1A;

}  // namespace basrun::abi
