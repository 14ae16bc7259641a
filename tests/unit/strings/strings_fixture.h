#pragma once
// A program bound to a fresh run-time and stopped in its main module, so that
// tests drive the strings component's C++ API on the state the start-up left.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "abi/module_formats.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"
#include "support/runtime_fixture.h"

namespace basrun::testing {

// The main module's variables follow the RuntimeState and the two-entry module
// list.
constexpr uint16_t MAIN_VARIABLES = core::RUNTIME_STATE_SIZE + 2 * abi::MODULE_LIST_ENTRY_BYTES;
constexpr uint16_t VARIABLE_BYTES = 0x100;

class StringsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ImageOptions options;
        options.variable_bytes = VARIABLE_BYTES;
        ModuleSource main;
        main.code = [](ModuleCode& m) {
            auto loop = m.a().new_label();
            m.a().bind(loop).jmp(loop);
        };
        std::vector<ModuleSource> modules;
        modules.push_back(std::move(main));
        m_run = run_modules(std::move(modules), options, 200);
        ASSERT_EQ(m_run->image.layout.variables.at(0), MAIN_VARIABLES);
    }

    runtime::RuntimeModule& module() { return *m_run->session->module(); }
    core::Runtime& runtime() { return module().runtime(); }
    core::RuntimeState& state() { return runtime().state(); }
    platform::Memory& memory() { return runtime().memory(); }
    uint16_t ds() { return state().segment(); }
    strings::Strings& strings() { return module().strings; }

    // The descriptor of program variable i.
    static uint16_t var(uint16_t i) { return uint16_t(MAIN_VARIABLES + 4 * i); }
    strings::StringDescriptor descriptor(uint16_t at) { return {memory(), ds(), at}; }
    uint16_t word(uint16_t at) { return memory().read16(ds(), at); }

    // A near area of `bytes` above the low bound, freshly initialised.
    void use_area(uint16_t bytes) {
        state().set_near_high_bound(uint16_t(state().near_low_bound() + bytes));
        strings().initialise();
    }
    uint16_t temporary(const std::string& text) {
        const auto made = strings().temporaries().temp_alloc(uint16_t(text.size()));
        for (size_t i = 0; i < text.size(); ++i) memory().write8(ds(), uint16_t(made.characters + i), uint8_t(text[i]));
        return made.descriptor;
    }
    void set(uint16_t variable, const std::string& text) { strings().string_assign(temporary(text), variable); }
    std::string text(uint16_t at) {
        const auto d = descriptor(at);
        std::string out;
        for (uint16_t i = 0; i < d.length(); ++i) out += char(memory().read8(ds(), uint16_t(d.address() + i)));
        return out;
    }
    // Walks string space and the heap; both raise error 0 on any broken
    // back-pointer or size.
    void expect_consistent() {
        uint16_t used = 0;
        strings().space().for_each_used([&](uint16_t, uint16_t) { ++used; });
        strings().heap().for_each_block([](const strings::HeapBlock&) {});
        EXPECT_EQ(word(state().string_end()), strings::END_MARKER);
        EXPECT_EQ(memory().read8(ds(), state().heap_bottom()), strings::BLOCK_MARKER);
        EXPECT_EQ(state().heap_bottom(), state().string_end() + strings::BOUNDARY_GAP);
    }

    template <typename F>
    std::optional<uint16_t> error_of(F&& action) {
        try {
            action();
        } catch (const core::BasicError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::unique_ptr<ProgramRun> m_run;
};

}  // namespace basrun::testing
