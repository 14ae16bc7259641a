/*
 * Turns each module's generated code into bytes, then places all modules and one shared data
 * segment in an MZ executable. ModuleAssembly emits code and notes the words it cannot know yet,
 * and its finish() resolves labels and fills most of the header. ImageWriter hands out the next
 * code paragraph and data offset before a module is generated, so modules are assembled and added
 * one at a time, in image order. ImageWriter::finish() lays everything out again by the same sums,
 * links modules by name, fills the data-segment fields and lists the segment words to relocate.
 * The first module added is the main one and holds the entry point.
 */
#include "compiler/image_writer.h"

#include "abi/conventions.h"
#include "abi/module_formats.h"
#include "abi/routines.h"
#include "abi/runtime_state.h"
#include "platform/loader/mz_image.h"

namespace basrun::compiler {

using platform::Assembler;
namespace header = abi::module_header;

namespace {

using abi::MODULE_LIST_ENTRY_BYTES;
constexpr uint16_t DATA_BLOCK_BYTES = abi::data_block::BYTES;
constexpr uint32_t SEGMENT_BYTES = 0x10000;
constexpr uint16_t PARAGRAPHS_PER_SEGMENT = 0x1000;

// Stores low byte first, as the 8086 reads words. A buffer that is too short grows with zeroes, so
// a write past the end lengthens the segment instead of failing.
void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, 0);
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// Rounds up: 16 bytes take 1 paragraph, 17 take 2, and a full 64 KB takes 1000h, which still fits
// the result.
uint16_t paragraphs_for(size_t bytes) { return uint16_t((bytes + 15) / 16); }

// A CALLF (and an ELEM) is the opcode, the offset, then the segment.
constexpr uint16_t FAR_CALL_OFFSET = 1;
// One opcode byte and two offset bytes come first, so the segment word of a call at 40h lies at
// 43h.
constexpr uint16_t FAR_CALL_SEGMENT = 3;

}  // namespace

// Zeroes hold the header's place from the start, so that code offsets count from the segment's
// first byte and finish() can write the header fields over them.
ModuleAssembly::ModuleAssembly(uint16_t code_paragraph) : m_assembler({code_paragraph, 0}) {
    for (uint16_t i = 0; i < header::ENTRY; ++i) m_assembler.byte(0);
}

// The label is made at the first request and shared by later ones, so a module has one stub per
// routine number however often it calls it. It stays unbound until finish() emits the stubs behind
// the code.
platform::Label ModuleAssembly::stub(uint16_t number) {
    auto found = m_stubs.find(number);
    if (found == m_stubs.end()) found = m_stubs.emplace(number, m_assembler.new_label()).first;
    return found->second;
}

// The offset is taken before anything is emitted; stub() only makes a label and adds no bytes.
uint16_t ModuleAssembly::call_routine(uint16_t number) {
    const uint16_t at = m_assembler.here();
    call_far(stub(number));
    return at;
}

// The fix-up must be noted before the instruction is emitted, because here() then still gives the
// opcode's offset. The segment word holds this module's own paragraph, which has to be relocated
// when the program loads.
void ModuleAssembly::call_far(platform::Label target) {
    m_segment_fixups.push_back(uint16_t(m_assembler.here() + FAR_CALL_SEGMENT));
    m_assembler.callf(target);
}

// Has the same shape as a far call, so its segment word needs the same fix-up.
void ModuleAssembly::element_address() {
    m_segment_fixups.push_back(uint16_t(m_assembler.here() + FAR_CALL_SEGMENT));
    m_assembler.elem(stub(abi::routine::ELEMENT_ADDRESS));
}

// The address is a placeholder for link_modules(). No segment fix-up is noted here:
// ImageWriter::finish() derives the relocation from the external call itself.
void ModuleAssembly::call_external(const std::string& name) {
    m_external_calls.push_back({m_assembler.here(), name});
    m_assembler.callf(platform::FarAddress{});
}

void ModuleAssembly::refer_to_external_data(uint16_t at, const std::string& name) {
    m_external_words.push_back({at, name});
}

// The label becomes an offset only in finish(), so it may still be unbound here. Exporting a name
// again replaces its earlier label.
void ModuleAssembly::export_code(const std::string& name, platform::Label label) {
    m_code_exports.insert_or_assign(name, label);
}
void ModuleAssembly::export_data(const std::string& name, uint16_t offset) { m_data_exports[name] = offset; }

// A label marks the place because the table is written after the code; its entries keep the order
// of these calls.
void ModuleAssembly::mark_line(uint16_t line) {
    auto label = m_assembler.new_label();
    m_assembler.bind(label);
    m_lines.emplace_back(label, line);
}

void ModuleAssembly::mark_source(int file, int line) {
    auto label = m_assembler.new_label();
    m_assembler.bind(label);
    m_sources.push_back({label, {file, line}});
}

// Generated code goes on with a zero in the word; the caller keeps the returned offset until the
// value is known.
uint16_t ModuleAssembly::push_later() {
    // PUSH is its opcode, then the word.
    const uint16_t at = uint16_t(m_assembler.here() + 1);
    m_assembler.push(uint16_t(0));
    return at;
}

// Only queued, since the bytes can be patched once the assembler has finished. If an offset is
// given twice, the later value wins.
void ModuleAssembly::fill_word(uint16_t at, uint16_t value) { m_filled_words.emplace_back(at, value); }

ModuleCodeSegment ModuleAssembly::finish(const ModuleSettings& settings) {
    auto& a = m_assembler;
    // The stubs have to be emitted before the assembler finishes, because the calls made through
    // call_routine() and element_address() refer to their labels. Each is a trap interrupt
    // followed by the encoded routine number.
    for (auto& [number, label] : m_stubs) {
        a.bind(label).int_(abi::VECTOR_PATCH_TRAP);
        for (uint8_t b : abi::encode_routine_number(number)) a.byte(b);
    }
    // Zero in the header stands for an omitted table; a written one lies behind the header and
    // cannot start at 0.
    uint16_t line_table = 0;
    if (settings.line_table == LineTableKind::Written) {
        line_table = a.here();
        for (const auto& [label, line] : m_lines) a.word_offset(label).word(line);
        // A pair of zero words ends the table.
        a.word(0).word(0);
    }
    ModuleCodeSegment segment;
    segment.bytes = a.finish();
    auto& bytes = segment.bytes;
    // From here on the finished bytes are patched in place, which moves no code and leaves label
    // offsets valid.
    for (const auto& [at, value] : m_filled_words) put16(bytes, at, value);
    bytes[header::SIGNATURE] = abi::MODULE_SIGNATURE_0;
    bytes[header::SIGNATURE + 1] = abi::MODULE_SIGNATURE_1;
    std::string name = settings.name;
    // Pads a short name with blanks and cuts a long one, so the copy below fills exactly the
    // header's name field.
    name.resize(abi::MODULE_NAME_LENGTH, ' ');
    for (size_t i = 0; i < name.size(); ++i) bytes[header::NAME + i] = uint8_t(name[i]);
    put16(bytes, header::LINE_TABLE, line_table);
    put16(bytes, header::FRAME_SIZE, settings.frame_size);
    put16(bytes, header::FLAGS, settings.flags);
    put16(bytes, header::COMMON_LENGTH, settings.common_length);
    put16(bytes, header::FIRST_DATA_ITEM, settings.first_data_item);
    segment.segment_fixups = m_segment_fixups;
    segment.external_calls = m_external_calls;
    segment.external_words = m_external_words;
    for (const auto& [name, label] : m_code_exports) segment.code_exports[name] = a.offset_of(label);
    segment.data_exports = m_data_exports;
    for (const auto& [label, place] : m_sources)
        segment.source_lines.push_back({a.offset_of(label), place.first, place.second});
    return segment;
}

// The main module's variables, and so the COMMON area, start at an even offset: the linker
// aligns COMMON's string descriptors from there.
static_assert(abi::RUNTIME_STATE_SIZE % 2 == 0 && MODULE_LIST_ENTRY_BYTES % 2 == 0);

// Reserves one list entry more than there are modules; finish() leaves that last one zero. The
// count must be right from the start, because the variable offsets compiled into the code depend
// on it.
ImageWriter::ImageWriter(size_t module_count, const ImageOptions& options)
    : m_module_count(module_count),
      m_options(options),
      m_next_variables(uint16_t(abi::RUNTIME_STATE_SIZE + MODULE_LIST_ENTRY_BYTES * (module_count + 1))) {}

// The sum is cut to 16 bits here; finish() repeats it in full width and refuses a program whose
// data reaches 64 KB.
uint16_t ImageWriter::next_constants_offset(size_t variable_bytes) const {
    return uint16_t(m_next_variables + variable_bytes + DATA_BLOCK_BYTES + m_options.second_area_bytes);
}

// Both positions advance before the moves, while the sizes can still be read. Variable and
// constant sizes must be the ones the code was generated for, or its data addresses would miss.
void ImageWriter::add_module(ModuleCodeSegment code, size_t variable_bytes, std::vector<uint8_t> constants) {
    m_next_paragraph = uint16_t(m_next_paragraph + paragraphs_for(code.bytes.size()));
    m_next_variables = uint16_t(next_constants_offset(variable_bytes) + constants.size());
    m_modules.push_back(std::move(code));
    m_variable_bytes.push_back(variable_bytes);
    m_constants.push_back(std::move(constants));
}

// Each module's calls of other modules' procedures and its loads of their data; the name of
// the first thing no module exports.
std::optional<std::string> ImageWriter::link_modules(WrittenImage& built) const {
    // Searches in image order, so the first module that exports a name wins. The index returned
    // with the offset tells a call which code segment to use.
    auto find = [&](const std::string& name, auto member) -> std::optional<std::pair<size_t, uint16_t>> {
        for (size_t i = 0; i < m_modules.size(); ++i) {
            const auto& exports = m_modules[i].*member;
            if (const auto found = exports.find(name); found != exports.end()) return std::pair{i, found->second};
        }
        return std::nullopt;
    };
    for (size_t i = 0; i < m_modules.size(); ++i) {
        auto& code = built.code[i];
        for (const auto& call : m_modules[i].external_calls) {
            const auto target = find(call.name, &ModuleCodeSegment::code_exports);
            if (!target) return "no module defines " + call.name;
            put16(code, call.at + FAR_CALL_OFFSET, target->second);
            // This paragraph is relative to the load image; finish() adds the relocation that
            // makes it a real segment.
            put16(code, call.at + FAR_CALL_SEGMENT, built.layout.code_paragraphs[target->first]);
        }
        for (const auto& word : m_modules[i].external_words) {
            const auto target = find(word.name, &ModuleCodeSegment::data_exports);
            if (!target) return "no module defines " + word.name;
            // An offset is enough for data, because all modules share one data segment.
            put16(code, word.at, target->second);
        }
    }
    return std::nullopt;
}

platform::Result<WrittenImage, std::string> ImageWriter::finish() {
    using platform::Failure;
    // A different number of modules would shift the variables away from the offsets already handed
    // out.
    if (m_modules.empty() || m_modules.size() != m_module_count)
        return Failure{std::string("the image's modules are missing")};
    WrittenImage built;
    uint16_t paragraph = 0;
    for (auto& module : m_modules) {
        // Exactly 64 KB still passes: its last byte has offset FFFFh.
        if (module.bytes.size() > SEGMENT_BYTES) return Failure{std::string("a module's code passes 64 KB")};
        built.layout.code_paragraphs.push_back(paragraph);
        built.code.push_back(module.bytes);
        built.source_lines.push_back(module.source_lines);
        // The same sum as in add_module(), so each module lands on the paragraph its code was
        // assembled for.
        paragraph = uint16_t(paragraph + paragraphs_for(module.bytes.size()));
    }

    // Linking needs all code paragraphs, and must come before the code is copied into the load
    // image.
    if (auto missing = link_modules(built)) return Failure{*missing};

    // The data segment: RuntimeState, ModuleList, each module's variables and data block.
    const uint16_t data_paragraph = paragraph;
    built.layout.data_paragraph = data_paragraph;
    std::vector<uint8_t> data(abi::RUNTIME_STATE_SIZE, 0);
    const uint16_t module_list = uint16_t(data.size());
    // The new bytes are zero, including the extra entry behind the last module's.
    data.resize(data.size() + MODULE_LIST_ENTRY_BYTES * (m_modules.size() + 1), 0);
    std::vector<uint16_t> list_segment_words;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        const size_t entry = module_list + MODULE_LIST_ENTRY_BYTES * i;
        // An entry starts with a far pointer to the module's header: offset 0, then the code
        // paragraph. The segment word is remembered for relocation.
        put16(data, entry, 0);
        put16(data, entry + 2, built.layout.code_paragraphs[i]);
        list_segment_words.push_back(uint16_t(entry + 2));
    }
    for (size_t i = 0; i < m_modules.size(); ++i) {
        const size_t variables = data.size();
        const size_t data_block = variables + m_variable_bytes[i];
        const size_t second_end = data_block + DATA_BLOCK_BYTES + m_options.second_area_bytes;
        // Tested in full width before the offsets are narrowed to 16 bits, where too large a value
        // would wrap round unseen.
        if (second_end + m_constants[i].size() >= SEGMENT_BYTES)
            return Failure{std::string("the program's variables pass 64 KB")};
        // Zeroes the variables, the data block and the second area in one step; the constants
        // follow at second_end, where next_constants_offset() promised them.
        data.resize(second_end, 0);
        data.insert(data.end(), m_constants[i].begin(), m_constants[i].end());
        built.layout.variables.push_back(uint16_t(variables));
        built.layout.data_blocks.push_back(uint16_t(data_block));
        auto& code = built.code[i];
        put16(code, header::VARIABLES, uint16_t(variables));
        put16(code, header::DATA_BLOCK, uint16_t(data_block));
        put16(code, header::SECOND_DATA_END, uint16_t(second_end));
    }
    // The stack and the string space above it are word-aligned.
    data.resize((data.size() + 1) & ~size_t(1), 0);
    // Uninitialised data and stack take address space but no bytes in the file. With the default
    // options and 1000h bytes of data, the stack bottom is 1020h, the limit 1120h and the top
    // 1820h.
    const size_t stack_top = data.size() + m_options.uninitialised_bytes + m_options.stack_bytes;
    if (stack_top >= SEGMENT_BYTES) return Failure{std::string("the data segment passes 64 KB")};
    auto& main_code = built.code.front();
    const uint16_t uninitialised = uint16_t(data.size());
    const uint16_t stack_bottom = uint16_t(uninitialised + m_options.uninitialised_bytes);
    built.layout.uninitialised_data = uninitialised;
    built.layout.stack_bottom = stack_bottom;
    built.layout.stack_limit = uint16_t(stack_bottom + m_options.stack_limit_margin);
    built.layout.stack_top = uint16_t(stack_top);
    // The loader fields are filled in the main module only. This one is a segment and is relocated
    // below; the others are offsets.
    put16(main_code, header::LOADER_DATA_SEGMENT, data_paragraph);
    put16(main_code, header::LOADER_MODULE_LIST, module_list);
    put16(main_code, header::LOADER_UNINITIALISED_DATA, uninitialised);
    put16(main_code, header::LOADER_STACK_BOTTOM, stack_bottom);
    put16(main_code, header::LOADER_STACK_LIMIT, built.layout.stack_limit);

    // The load image and its fix-ups.
    platform::MzImage mz;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        // Padding goes into a copy, so that built.code keeps the module's real length. Without it
        // the next segment would not start on its paragraph: 123h bytes have to fill 130h.
        auto code = built.code[i];
        code.resize(size_t(paragraphs_for(code.size())) * 16, 0);
        mz.load_image.insert(mz.load_image.end(), code.begin(), code.end());
        const uint16_t segment = built.layout.code_paragraphs[i];
        // DOS adds the load segment to each listed word, turning image-relative paragraphs into
        // real segments.
        for (uint16_t at : m_modules[i].segment_fixups) mz.relocations.push_back({segment, at});
        for (const auto& call : m_modules[i].external_calls)
            mz.relocations.push_back({segment, uint16_t(call.at + FAR_CALL_SEGMENT)});
    }
    mz.relocations.push_back({built.layout.code_paragraphs.front(), header::LOADER_DATA_SEGMENT});
    for (uint16_t at : list_segment_words) mz.relocations.push_back({data_paragraph, at});
    mz.load_image.insert(mz.load_image.end(), data.begin(), data.end());
    // Paragraph 0 is the main module, whose code begins right behind the header.
    mz.entry = {0, header::ENTRY};
    // The stack shares the data segment, so SS equals the program's data segment at entry.
    mz.stack = {data_paragraph, built.layout.stack_top};
    // The data segment grows to 64 KB: string space and the block heap live above the stack.
    mz.min_extra_paragraphs = uint16_t(PARAGRAPHS_PER_SEGMENT - paragraphs_for(data.size()));
    // Data of 2000h bytes fills 200h paragraphs of the file, so E00h more are requested above.
    auto file = platform::write_mz_image(mz);
    if (!file) return Failure{"the image was rejected: " + file.error()};
    built.file = file.value();
    return built;
}

}  // namespace basrun::compiler
