/*
 * Turns gathered bytes into instruction charges, carrying a remainder below 16 forward.
 */
#include "platform/work_meter.h"

#include "platform/cpu/cpu.h"

namespace basrun::platform {

void WorkMeter::settle() {
    m_cpu.charge_work(m_bytes / BYTES_PER_INSTRUCTION);
    m_bytes %= BYTES_PER_INSTRUCTION;
}

}  // namespace basrun::platform
