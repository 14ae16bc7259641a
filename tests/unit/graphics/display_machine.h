#pragma once
// A run-time on a machine with the given display hardware, for the mode and
// probe tests.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abi/routines.h"
#include "core/runtime.h"
#include "graphics/mode_records.h"
#include "graphics/modes.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

namespace basrun::testing {

// A run-time on a machine with the given display, its program ended; the modes
// component is then driven through its C++ API over the run-time's own state.
class DisplayMachine {
public:
    explicit DisplayMachine(platform::DisplayConfig display) {
        ModuleSource main;
        main.code = [](ModuleCode& m) { m.call(abi::routine::END); };
        m_run = run_modules({main}, {}, 1'000'000,
                            [display](platform::MachineConfig& config) { config.display = display; });
        EXPECT_EQ(m_run->report.error, "");
    }
    platform::Machine& machine() { return m_run->session->machine(); }
    core::Runtime& runtime() { return *m_run->session->runtime(); }
    graphics::Modes& modes() { return m_run->session->module()->modes; }
    platform::Memory& memory() { return machine().memory(); }
    graphics::ProbeResult probe() {
        modes().adapter_probe(graphics::ProbeMoment::Startup);
        return modes().probe_result();
    }
    uint8_t field8(uint16_t field) {
        const auto record = modes().record_address();
        return memory().read8(record.segment, uint16_t(record.offset + field));
    }
    uint16_t field16(uint16_t field) {
        const auto record = modes().record_address();
        return memory().read16(record.segment, uint16_t(record.offset + field));
    }
    std::vector<uint8_t> default_palette(size_t bytes) {
        const auto record = modes().record_address();
        const auto palette =
            memory().read_far(record.segment, uint16_t(record.offset + graphics::mode_field::DEFAULT_PALETTE));
        std::vector<uint8_t> out(bytes);
        memory().read_bytes(palette.segment, palette.offset, out);
        return out;
    }

private:
    std::unique_ptr<ProgramRun> m_run;
};

}  // namespace basrun::testing
