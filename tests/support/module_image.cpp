#include "support/module_image.h"

#include <stdexcept>

#include "core/module_formats.h"
#include "core/routine_numbers.h"
#include "core/runtime_state.h"
#include "platform/loader/mz_image.h"

namespace basrun::testing {

using platform::Assembler;
using platform::FarAddress;
namespace header = core::module_header;

platform::Label ModuleCode::stub(uint16_t number) {
    auto found = m_module.stubs.find(number);
    if (found == m_module.stubs.end()) found = m_module.stubs.emplace(number, m_a.new_label()).first;
    return found->second;
}

ModuleCode& ModuleCode::call(uint16_t number) {
    const auto label = stub(number);
    m_last_call = m_a.here();
    m_a.callf(label);
    m_module.segment_fixups.push_back(uint16_t(m_last_call + 3));
    return *this;
}

ModuleCode& ModuleCode::line(uint16_t number) {
    auto label = m_a.new_label();
    m_a.bind(label);
    m_module.lines.emplace_back(label, number);
    return *this;
}

namespace {

void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

uint16_t paragraphs_for(size_t bytes) { return uint16_t((bytes + 15) / 16); }

}  // namespace

BuiltImage build_module_image(std::vector<ModuleSource> modules, const ImageOptions& options) {
    if (modules.empty()) throw std::logic_error("an image needs a main module");
    BuiltImage built;
    platform::MzImage mz;

    // Code segments, one after the other.
    uint16_t paragraph = 0;
    for (auto& module : modules) {
        Assembler a({paragraph, 0});
        for (int i = 0; i < header::ENTRY; ++i) a.byte(0);
        ModuleCode code(a, module);
        if (module.code) module.code(code);
        for (auto& [number, label] : module.stubs) {
            a.bind(label).int_(0x3F);
            for (uint8_t b : core::encode_routine_number(number)) a.byte(b);
        }
        uint16_t line_table = 0;
        if (module.with_line_table) {
            line_table = a.here();
            for (const auto& [label, line] : module.lines) a.word_offset(label).word(line);
            a.word(0).word(0);
        }
        auto bytes = a.finish();
        bytes[0] = core::MODULE_SIGNATURE_0;
        bytes[1] = core::MODULE_SIGNATURE_1;
        std::string name = module.name;
        name.resize(core::MODULE_NAME_LENGTH, ' ');
        for (size_t i = 0; i < name.size(); ++i) bytes[header::NAME + i] = uint8_t(name[i]);
        put16(bytes, header::LINE_TABLE, line_table);
        put16(bytes, header::FRAME_SIZE, module.frame_size);
        put16(bytes, header::FLAGS, module.flags);
        built.layout.code_paragraphs.push_back(paragraph);
        built.code.push_back(bytes);
        paragraph = uint16_t(paragraph + paragraphs_for(bytes.size()));
    }

    // The data segment: RuntimeState, ModuleList, each module's variables and data block.
    const uint16_t data_paragraph = paragraph;
    built.layout.data_paragraph = data_paragraph;
    std::vector<uint8_t> data(core::RUNTIME_STATE_SIZE, 0);
    const uint16_t module_list = uint16_t(data.size());
    for (size_t i = 0; i <= modules.size(); ++i) data.resize(data.size() + 4, 0);
    std::vector<uint16_t> list_segment_words;
    for (size_t i = 0; i < modules.size(); ++i) {
        put16(data, module_list + 4 * i, 0);
        put16(data, module_list + 4 * i + 2, built.layout.code_paragraphs[i]);
        list_segment_words.push_back(uint16_t(module_list + 4 * i + 2));
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        const uint16_t variables = uint16_t(data.size());
        const uint16_t data_block = uint16_t(variables + options.variable_bytes);
        const uint16_t second_end = uint16_t(data_block + 6 + options.second_area_bytes);
        data.resize(second_end, 0);
        built.layout.variables.push_back(variables);
        built.layout.data_blocks.push_back(data_block);
        auto& code = built.code[i];
        put16(code, header::VARIABLES, variables);
        put16(code, header::DATA_BLOCK, data_block);
        put16(code, header::SECOND_DATA_END, second_end);
    }
    auto& main_code = built.code.front();
    const uint16_t uninitialised = uint16_t(data.size());
    const uint16_t stack_bottom = uint16_t(uninitialised + options.uninitialised_bytes);
    built.layout.uninitialised_data = uninitialised;
    built.layout.stack_bottom = stack_bottom;
    built.layout.stack_limit = uint16_t(stack_bottom + options.stack_limit_margin);
    built.layout.stack_top = uint16_t(stack_bottom + options.stack_bytes);
    put16(main_code, header::LOADER_DATA_SEGMENT, data_paragraph);
    put16(main_code, header::LOADER_MODULE_LIST, module_list);
    put16(main_code, header::LOADER_UNINITIALISED_DATA, uninitialised);
    put16(main_code, header::LOADER_STACK_BOTTOM, stack_bottom);
    put16(main_code, header::LOADER_STACK_LIMIT, built.layout.stack_limit);

    // The load image and its fix-ups.
    for (size_t i = 0; i < modules.size(); ++i) {
        auto& code = built.code[i];
        code.resize(size_t(paragraphs_for(code.size())) * 16, 0);
        mz.load_image.insert(mz.load_image.end(), code.begin(), code.end());
        const uint16_t segment = built.layout.code_paragraphs[i];
        for (uint16_t at : modules[i].segment_fixups) mz.relocations.push_back({segment, at});
    }
    mz.relocations.push_back({built.layout.code_paragraphs.front(), header::LOADER_DATA_SEGMENT});
    for (uint16_t at : list_segment_words) mz.relocations.push_back({data_paragraph, at});
    mz.load_image.insert(mz.load_image.end(), data.begin(), data.end());
    mz.entry = {0, header::ENTRY};
    mz.stack = {data_paragraph, built.layout.stack_top};
    // The data segment grows to 64 KB: string space and the block heap live above the stack.
    mz.min_extra_paragraphs = uint16_t(0x1000 - paragraphs_for(data.size()));
    auto file = platform::write_mz_image(mz);
    if (!file) throw std::logic_error("module image rejected: " + file.error());
    built.file = file.value();
    return built;
}

}  // namespace basrun::testing
