#pragma once
// Lays compiled modules out as an executable image: each module's code segment with its
// ModuleHeader, patch-trap stubs and LineTable, then the data segment with the RuntimeState
// area, the ModuleList, each module's variables, ModuleDataBlock and second data area, the
// module's constants, the uninitialised data and the stack (docs/executable-images.md). Far
// calls and data words that name another module's exports are filled in at the end.
//
//   ImageWriter writer(1, options);
//   ModuleAssembly module(writer.next_code_paragraph());
//   ... emit into module.assembler(), module.call_routine(n), module.mark_line(10) ...
//   writer.add_module(module.finish(settings), variable_bytes, constants);
//   auto image = writer.finish();

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cpu/assembler.h"
#include "platform/result.h"

namespace basrun::compiler {

enum class LineTableKind { Written, Omitted };

struct ModuleSettings {
    std::string name = "MAIN";
    uint16_t flags = 0;
    uint16_t frame_size = 0;
    uint16_t common_length = 0;    // the main module's blank COMMON, at the start of its variables
    uint16_t first_data_item = 0;  // the DataList's first item in the data segment
    LineTableKind line_table = LineTableKind::Written;
};

// Code or data of one module that another module names.
struct ExternalReference {
    uint16_t at;  // a far call: the CALLF instruction; data: the word to fill
    std::string name;
};

// Where the code of a source line starts, for listings: a code offset and the line's place in
// the module's source files.
struct SourceLineMark {
    uint16_t offset;
    int file;
    int line;
};

// One module's code segment, finished: header filled except for the data-segment fields.
struct ModuleCodeSegment {
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> segment_fixups;  // offsets of words holding this module's segment
    std::vector<ExternalReference> external_calls;
    std::vector<ExternalReference> external_words;
    std::map<std::string, uint16_t> code_exports;  // name -> code offset
    std::map<std::string, uint16_t> data_exports;  // name -> data-segment offset
    std::vector<SourceLineMark> source_lines;
};

// A module's code while it is generated. The assembler's origin is the module's code segment
// (relative to the load image) at offset 0; the first 30h bytes are the header.
class ModuleAssembly {
public:
    explicit ModuleAssembly(uint16_t code_paragraph);
    platform::Assembler& assembler() { return m_assembler; }
    // A far call to run-time routine `number` through this module's patch-trap stub; returns
    // the offset of the call instruction.
    uint16_t call_routine(uint16_t number);
    platform::Label stub(uint16_t number);
    // A far call to code of this module (a SUB or FUNCTION).
    void call_far(platform::Label target);
    // A far call to what another module exports under `name`; the image writer fills it in.
    void call_external(const std::string& name);
    // The word at `at` becomes the data offset another module exports under `name`.
    void refer_to_external_data(uint16_t at, const std::string& name);
    void export_code(const std::string& name, platform::Label label);
    void export_data(const std::string& name, uint16_t offset);
    // Marks the start of a statement with its line number in the LineTable.
    void mark_line(uint16_t line);
    // Notes where the code of a source line starts (not written to the image).
    void mark_source(int file, int line);
    // A push of a word that is known only once more code is generated; returns the word's
    // offset, for fill_word.
    uint16_t push_later();
    // The word at `at` becomes `value` when finish() writes the code.
    void fill_word(uint16_t at, uint16_t value);
    ModuleCodeSegment finish(const ModuleSettings& settings);

private:
    platform::Assembler m_assembler;
    std::map<uint16_t, platform::Label> m_stubs;
    std::vector<std::pair<platform::Label, uint16_t>> m_lines;
    std::vector<std::pair<platform::Label, std::pair<int, int>>> m_sources;
    std::vector<uint16_t> m_segment_fixups;
    std::vector<ExternalReference> m_external_calls;
    std::vector<ExternalReference> m_external_words;
    std::map<std::string, platform::Label> m_code_exports;
    std::map<std::string, uint16_t> m_data_exports;
    std::vector<std::pair<uint16_t, uint16_t>> m_filled_words;  // (offset, value)
};

struct ImageOptions {
    uint16_t second_area_bytes = 0x10;
    uint16_t uninitialised_bytes = 0x20;
    uint16_t stack_bytes = 0x800;
    uint16_t stack_limit_margin = 0x100;  // stack_limit = stack_bottom + this
};

struct ImageLayout {
    uint16_t data_paragraph = 0;        // the data segment, relative to the load image
    std::vector<uint16_t> variables;    // each module's variables in the data segment
    std::vector<uint16_t> data_blocks;  // each module's ModuleDataBlock
    uint16_t uninitialised_data = 0;
    uint16_t stack_bottom = 0;
    uint16_t stack_limit = 0;
    uint16_t stack_top = 0;
    std::vector<uint16_t> code_paragraphs;  // each module's code segment, relative
};

struct WrittenImage {
    std::vector<uint8_t> file;
    ImageLayout layout;
    std::vector<std::vector<uint8_t>> code;                 // each module's code segment as written
    std::vector<std::vector<SourceLineMark>> source_lines;  // each module's, in code order
};

class ImageWriter {
public:
    ImageWriter(size_t module_count, const ImageOptions& options = {});
    // Where the next module's code segment and its variables will lie.
    uint16_t next_code_paragraph() const { return m_next_paragraph; }
    uint16_t next_variables_offset() const { return m_next_variables; }
    // Where the next module's constants will lie when its variables take `variable_bytes`:
    // after its ModuleDataBlock and second area, which the start-up zeroes as it zeroes the
    // variables.
    uint16_t next_constants_offset(size_t variable_bytes) const;
    // `variable_bytes` of variables (zero at start); `constants` are the module's constant
    // data as the program starts with it.
    void add_module(ModuleCodeSegment code, size_t variable_bytes, std::vector<uint8_t> constants = {});
    // An error message when the image cannot be written (too large for its segments, a name
    // no module exports).
    platform::Result<WrittenImage, std::string> finish();

private:
    std::optional<std::string> link_modules(WrittenImage& built) const;

    size_t m_module_count;
    ImageOptions m_options;
    uint16_t m_next_paragraph = 0;
    uint16_t m_next_variables = 0;
    std::vector<ModuleCodeSegment> m_modules;
    std::vector<size_t> m_variable_bytes;
    std::vector<std::vector<uint8_t>> m_constants;
};

}  // namespace basrun::compiler
