#pragma once
// Builds executable images of compiled-module shape from assembled code, for the run-time's
// tests until the compiler writes them: one or more module code segments with their
// ModuleHeaders, patch-trap stubs for the run-time routines they call, line tables, and a data
// segment with the RuntimeState area, the ModuleList, each module's data block and a stack.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cpu/assembler.h"

namespace basrun::testing {

struct ModuleSource;

// What module code sees while it is assembled.
class ModuleCode {
public:
    ModuleCode(platform::Assembler& assembler, ModuleSource& module) : m_a(assembler), m_module(module) {}
    platform::Assembler& a() { return m_a; }
    // A far call to run-time routine `number` through this module's patch-trap stub for it.
    ModuleCode& call(uint16_t number);
    // The label of this module's patch-trap stub for routine `number`.
    platform::Label stub(uint16_t number);
    // Marks the start of a statement with its line number in the module's LineTable.
    ModuleCode& line(uint16_t number);
    // Offset of the CALLF instruction emitted by the last call(), for tests that look at it.
    uint16_t last_call() const { return m_last_call; }

private:
    platform::Assembler& m_a;
    ModuleSource& m_module;
    uint16_t m_last_call = 0;
};

struct ModuleSource {
    std::string name = "MAIN";
    uint16_t flags = 0;
    uint16_t frame_size = 0;
    bool with_line_table = true;
    std::function<void(ModuleCode&)> code;

    // Filled while building.
    std::map<uint16_t, platform::Label> stubs;
    std::vector<std::pair<platform::Label, uint16_t>> lines;
    std::vector<uint16_t> segment_fixups;  // offsets of words holding this module's segment
};

struct ImageLayout {
    uint16_t data_paragraph = 0;  // the data segment, relative to the load image
    std::vector<uint16_t> variables;    // each module's variables in the data segment
    std::vector<uint16_t> data_blocks;  // each module's ModuleDataBlock
    uint16_t uninitialised_data = 0;
    uint16_t stack_bottom = 0;
    uint16_t stack_limit = 0;
    uint16_t stack_top = 0;
    std::vector<uint16_t> code_paragraphs;  // each module's code segment, relative
};

struct BuiltImage {
    std::vector<uint8_t> file;
    ImageLayout layout;
    std::vector<std::vector<uint8_t>> code;  // each module's code segment as built
};

struct ImageOptions {
    uint16_t variable_bytes = 0x40;  // per module
    uint16_t second_area_bytes = 0x10;
    uint16_t uninitialised_bytes = 0x20;
    uint16_t stack_bytes = 0x800;
    uint16_t stack_limit_margin = 0x100;  // stack_limit = stack_bottom + this
};

BuiltImage build_module_image(std::vector<ModuleSource> modules, const ImageOptions& options = {});

}  // namespace basrun::testing
