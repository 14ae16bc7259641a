// The device headers in DOS's data, critical errors through INT 24h, and the disk
// functions that meet them so far: 0Dh reset and 36h free space.

#include "platform/dos/critical_errors.h"

#include <algorithm>

#include "abi/conventions.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::platform {

namespace {

constexpr int CRITICAL_RETRIES = 3;
constexpr uint16_t BYTES_PER_SECTOR = 512;
constexpr uint16_t SECTORS_PER_CLUSTER = 64;  // 32 KB clusters: a large host disk still fits 16 bits

}  // namespace

void DosKernel::write_device_headers() {
    struct Header {
        uint16_t offset;
        uint16_t attribute;
        const char* name;
    };
    // Character devices (bit 15), CON with its standard input and output bits.
    const Header headers[] = {
        {DEVICE_HEADER_CON, 0x8013, "CON     "},
        {DEVICE_HEADER_AUX, 0x8000, "AUX     "},
        {DEVICE_HEADER_PRN, 0x8000, "PRN     "},
        {DEVICE_HEADER_LPT1, 0x8000, "LPT1    "},
        {DEVICE_HEADER_LPT2, 0x8000, "LPT2    "},
        {DEVICE_HEADER_LPT3, 0x8000, "LPT3    "},
        {DEVICE_HEADER_DISK, 0x0000,
         "\x01"
         "       "},
    };
    for (const auto& h : headers) {
        m_memory.write_far(DOS_SEGMENT, h.offset, {0xFFFF, 0xFFFF});
        m_memory.write16(DOS_SEGMENT, uint16_t(h.offset + 4), h.attribute);
        for (int i = 0; i < 8; ++i) m_memory.write8(DOS_SEGMENT, uint16_t(h.offset + 0x0A + i), uint8_t(h.name[i]));
    }
}

CriticalAnswer DosKernel::critical_error(const CriticalError& error) {
    m_last_error = describe_error(DosError(uint16_t(DosError::WriteProtected) + error.code));
    if (m_cpu == nullptr) return CriticalAnswer::Fail;
    Registers& regs = m_cpu->regs();
    const Registers saved = regs;
    regs.set_ah(uint8_t((error.device ? 0x80 : 0x00) | (error.writing ? 0x01 : 0x00)));
    regs.set_al(error.drive);
    regs.di() = error.code;
    regs.bp() = error.device_header.segment;
    regs.si() = error.device_header.offset;
    // The handler may leave through an exception (the run-time abandons the call): the
    // registers go back to the caller's first, so that it reads as the caller's own error.
    try {
        m_cpu->run_interrupt_nested(abi::VECTOR_CRITICAL_ERROR);
    } catch (const NativeUnwind&) {
        regs = saved;
        throw;
    }
    const auto answer = CriticalAnswer(std::min<uint8_t>(regs.al(), 3));
    regs = saved;
    return answer;
}

Result<void> DosKernel::disk_operation(const CriticalError& error) {
    for (int attempt = 0; attempt < CRITICAL_RETRIES; ++attempt) {
        switch (critical_error(error)) {
            case CriticalAnswer::Ignore: return Result<void>();
            case CriticalAnswer::Retry:
                if (m_drives.condition(error.drive) == DriveCondition::Ready) return Result<void>();
                continue;
            case CriticalAnswer::Abort: terminate(0);
            case CriticalAnswer::Fail: return Failure{DosError::FailOnCriticalError};
        }
    }
    return Failure{DosError::FailOnCriticalError};
}

// Each write already went to the host file; a reset also has the host put it on its disk.
void DosKernel::reset_disks() {
    m_files.for_each_file([](DiskFile& file) { file.flush(); });
}

Result<DiskSpace> DosKernel::disk_free_space(uint8_t drive) {
    const uint8_t index = drive == 0 ? m_current_drive : uint8_t(drive - 1);
    Drive* const disk = m_drives.drive(index);
    if (disk == nullptr) return refuse(DosError::InvalidDrive);
    const auto condition = m_drives.condition(index);
    if (condition == DriveCondition::NotReady || condition == DriveCondition::UnknownMedia) {
        const uint8_t code =
            condition == DriveCondition::NotReady ? critical_code::NOT_READY : critical_code::UNKNOWN_MEDIA;
        if (auto outcome = disk_operation({index, code, false, false, {DOS_SEGMENT, DEVICE_HEADER_DISK}}); !outcome)
            return Failure{outcome.error()};
    }
    const DriveSpace space = disk->space();
    constexpr uint64_t CLUSTER = uint64_t(BYTES_PER_SECTOR) * SECTORS_PER_CLUSTER;
    const auto clusters = [](uint64_t bytes) { return uint16_t(std::min<uint64_t>(bytes / CLUSTER, 0xFFFE)); };
    return DiskSpace{SECTORS_PER_CLUSTER, clusters(space.available), BYTES_PER_SECTOR, clusters(space.capacity)};
}

void DosKernel::disk_reset(Registers&) { reset_disks(); }

void DosKernel::get_free_space(Registers& regs) {
    const auto space = disk_free_space(regs.dl());
    if (!space) {
        regs.ax() = 0xFFFF;
        return;
    }
    regs.ax() = space.value().sectors_per_cluster;
    regs.bx() = space.value().free_clusters;
    regs.cx() = space.value().bytes_per_sector;
    regs.dx() = space.value().total_clusters;
}

}  // namespace basrun::platform
