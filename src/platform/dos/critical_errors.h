#pragma once
// Critical errors: a drive or device that cannot do what a DOS call asks is reported to the
// program through INT 24h, whose handler answers ignore, retry, abort or fail.
//
//   INT 24h entry   AH  bit 7 clear: a disk error (bit 0 set when writing); set: a device error
//                   AL  the drive (0 = A:)
//                   DI  the critical error code (low byte)
//                   BP:SI the device header
//   INT 24h answer  AL  0 ignore, 1 retry, 2 abort, 3 fail
//
//   device header   +0 next (far), +4 attribute (bit 15: character device), +6 strategy,
//                   +8 interrupt, +0Ah name, 8 characters

#include <cstdint>

#include "platform/memory.h"

namespace basrun::platform {

namespace critical_code {
constexpr uint8_t WRITE_PROTECTED = 0x00;
constexpr uint8_t UNKNOWN_UNIT = 0x01;
constexpr uint8_t NOT_READY = 0x02;
constexpr uint8_t UNKNOWN_MEDIA = 0x07;
constexpr uint8_t OUT_OF_PAPER = 0x09;
constexpr uint8_t WRITE_FAULT = 0x0A;
constexpr uint8_t READ_FAULT = 0x0B;
constexpr uint8_t GENERAL_FAILURE = 0x0C;
}  // namespace critical_code

enum class CriticalAnswer : uint8_t { Ignore = 0, Retry = 1, Abort = 2, Fail = 3 };

struct CriticalError {
    uint8_t drive = 0;
    uint8_t code = 0;
    bool writing = false;
    bool device = false;       // a character device rather than a disk
    FarAddress device_header;  // the device's header (a disk's block-device header)
};

struct DiskSpace {
    uint16_t sectors_per_cluster;
    uint16_t free_clusters;
    uint16_t bytes_per_sector;
    uint16_t total_clusters;
};

}  // namespace basrun::platform
