#pragma once
// Builds executable images of compiled-module shape from assembled code, for the run-time's
// tests until the compiler writes them: one or more module code segments with their
// ModuleHeaders, patch-trap stubs for the run-time routines they call, line tables, and a data
// segment with the RuntimeState area, the ModuleList, each module's data block and a stack.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/image_writer.h"
#include "platform/cpu/assembler.h"

namespace basrun::testing {

// What module code sees while it is assembled.
class ModuleCode {
public:
    explicit ModuleCode(compiler::ModuleAssembly& module) : m_module(module) {}
    platform::Assembler& a() { return m_module.assembler(); }
    // A far call to run-time routine `number` through this module's patch-trap stub for it.
    ModuleCode& call(uint16_t number);
    // The element address of an array as compiled code reaches it: ELEM, its call through the
    // stub of the element-address routine.
    ModuleCode& element_address();
    // The label of this module's patch-trap stub for routine `number`.
    platform::Label stub(uint16_t number);
    // Marks the start of a statement with its line number in the module's LineTable.
    ModuleCode& line(uint16_t number);
    // Offset of the CALLF (or ELEM) instruction emitted by the last call() (or
    // element_address()), for tests that look at it.
    uint16_t last_call() const { return m_last_call; }

private:
    compiler::ModuleAssembly& m_module;
    uint16_t m_last_call = 0;
};

struct ModuleSource {
    std::string name = "MAIN";
    uint16_t flags = 0;
    uint16_t frame_size = 0;
    bool with_line_table = true;
    std::function<void(ModuleCode&)> code;
};

using compiler::ImageLayout;
using BuiltImage = compiler::WrittenImage;

struct ImageOptions {
    uint16_t variable_bytes = 0x40;  // per module
    uint16_t second_area_bytes = 0x10;
    uint16_t uninitialised_bytes = 0x20;
    uint16_t stack_bytes = 0x800;
    uint16_t stack_limit_margin = 0x100;  // stack_limit = stack_bottom + this
};

BuiltImage build_module_image(std::vector<ModuleSource> modules, const ImageOptions& options = {});

}  // namespace basrun::testing
