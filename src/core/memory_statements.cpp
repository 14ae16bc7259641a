/*
 * Binds four run-time routines that share one word of the RuntimeState, def_seg: the two DEF SEG
 * forms set it, and PEEK and POKE read it afresh at every call.
 */
#include "core/memory_statements.h"

#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"

namespace basrun::core {

namespace routine = abi::routine;

void MemoryStatements::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::DEF_SEG, far_routine([this](uint16_t segment) { m_runtime.state().set_def_seg(segment); }));
    // The default segment is the one the BASIC frames are read from.
    rt.bind(routine::DEF_SEG_DEFAULT,
            far_routine([this]() { m_runtime.state().set_def_seg(m_runtime.state().segment()); }));
    // Neither checks its arguments: any address of the segment is the program's to use.
    rt.bind(routine::PEEK, far_routine([this](uint16_t address) -> uint16_t {
                return m_runtime.memory().read8(m_runtime.state().def_seg(), address);
            }));
    rt.bind(routine::POKE, far_routine([this](uint16_t address, uint16_t value) {
                // Only the low byte is stored: 1234h writes 34h.
                m_runtime.memory().write8(m_runtime.state().def_seg(), address, uint8_t(value));
            }));
}

}  // namespace basrun::core
