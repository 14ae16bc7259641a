#include "compiler/codegen.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "abi/module_formats.h"
#include "abi/routines.h"
#include "compiler/codegen_internal.h"
#include "compiler/front_end.h"
#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

using abi::routine::END_OF_MAIN_MODULE;
namespace routine = abi::routine;
constexpr uint16_t MAXIMUM_LINE = 0xFFFF;
// A string descriptor: the length, then the address of the characters.
constexpr uint16_t DESCRIPTOR_BYTES = 4;

}  // namespace

// Whether TRON appears anywhere: only then does every statement call the line trace.
bool contains_tron(const Block& block) {
    for (const auto& statement : block) {
        const auto* call = std::get_if<RoutineStatement>(&statement.node);
        bool found = call && routine_statement(call->description).routine == routine::TRON;
        for_each_nested_block(statement, [&](const Block& inner) { found = found || contains_tron(inner); });
        if (found) return true;
    }
    return false;
}

// Whether the block has an ON n GOSUB or a RETURN to a line: the module's GOSUBs are then all
// counted in their frame alone.
bool has_counted_gosubs(const Block& block) {
    for (const auto& statement : block) {
        const auto* on_jump = std::get_if<OnJump>(&statement.node);
        const auto* return_statement = std::get_if<ReturnStatement>(&statement.node);
        bool found = (on_jump && on_jump->kind == JumpKind::Gosub) || (return_statement && return_statement->target);
        for_each_nested_block(statement, [&](const Block& inner) { found = found || has_counted_gosubs(inner); });
        if (found) return true;
    }
    return false;
}

namespace {

void collect_line_numbers(const Block& block, std::map<std::pair<int, int>, uint16_t>& numbers) {
    for (const auto& statement : block) {
        if (const auto* label = std::get_if<LabelDefinition>(&statement.node); label && label->is_line_number) {
            const auto key = std::make_pair(statement.position.file, statement.position.line);
            if (!numbers.contains(key)) numbers[key] = uint16_t(std::min<long>(std::stol(label->name), MAXIMUM_LINE));
        }
        for_each_nested_block(statement, [&](const Block& inner) { collect_line_numbers(inner, numbers); });
    }
}

}  // namespace

CodeGenerator::CodeGenerator(const Program& program, const ModuleContext& context, ModuleAssembly& module,
                             ModuleStorage storage, Diagnostics& diagnostics)
    : m_program(program),
      m_context(context),
      m_module(module),
      m_a(module.assembler()),
      m_diagnostics(diagnostics),
      m_storage(std::move(storage)) {
    for (size_t i = 0; i < program.labels.size(); ++i) m_labels.push_back(m_a.new_label());
    for (size_t i = 0; i < program.procedures.size(); ++i) m_procedure_labels.push_back(m_a.new_label());
    collect_line_numbers(program.body, m_line_numbers);
    m_trace = context.trace;
    m_counted_gosubs = has_counted_gosubs(program.body);
}

uint16_t CodeGenerator::module_flags() const {
    return m_counted_gosubs ? abi::module_flag::FRAME_COUNTED_GOSUBS : uint16_t(0);
}

std::string module_initialisation_name(size_t module) { return "static arrays of module " + std::to_string(module); }

uint16_t CodeGenerator::size_of(Type type) const { return uint16_t(size_of_type(m_program.records, type)); }

Location CodeGenerator::allocate(Type type) {
    if (m_frame) return m_frame->allocate(m_program, type);
    return {Place::Data, m_storage.data.allocate(size_of(type), type.kind == TypeKind::String)};
}

namespace {

// Inside a procedure its frame's places come first.
std::optional<Location> find_location(const std::map<int, Location>* frame, const std::map<int, Location>& module,
                                      int symbol) {
    for (const auto* places : {frame, &module}) {
        if (!places) continue;
        if (const auto found = places->find(symbol); found != places->end()) return found->second;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Location> CodeGenerator::location_of(int symbol) const {
    return find_location(m_frame ? &m_frame->variables : nullptr, m_storage.variables, symbol);
}

std::optional<Location> CodeGenerator::array_location_of(int symbol) const {
    return find_location(m_frame ? &m_frame->arrays : nullptr, m_storage.arrays, symbol);
}

// The constants lie after the variables, whose size is known only once the code has added its
// hidden ones; until then a push of a constant's address leaves its word to be filled in.
uint16_t CodeGenerator::literal_offset(const std::string& text) {
    auto found = m_literals.find(text);
    if (found == m_literals.end()) {
        found = m_literals.emplace(text, m_literal_bytes).first;
        m_literal_texts.push_back(text);
        m_literal_bytes = uint16_t(m_literal_bytes + DESCRIPTOR_BYTES + text.size());
    }
    return found->second;
}

void CodeGenerator::push_literal(const std::string& text) {
    m_literal_references.emplace_back(m_module.push_later(), literal_offset(text));
}

void CodeGenerator::push_constant_bytes(const std::string& bytes) {
    m_literal_references.emplace_back(m_module.push_later(), uint16_t(literal_offset(bytes) + DESCRIPTOR_BYTES));
}

// Each descriptor is followed by its characters.
std::vector<uint8_t> CodeGenerator::place_constants(uint16_t at) {
    for (const auto& [word, offset] : m_literal_references) m_module.fill_word(word, uint16_t(at + offset));
    std::vector<uint8_t> bytes;
    for (const auto& text : m_literal_texts) {
        const uint16_t characters = uint16_t(at + bytes.size() + DESCRIPTOR_BYTES);
        for (const uint16_t word : {uint16_t(text.size()), characters}) {
            bytes.push_back(uint8_t(word));
            bytes.push_back(uint8_t(word >> 8));
        }
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    const auto list = data_list();
    m_first_data_item = uint16_t(at + bytes.size() + abi::data_list::KEY_BYTES);
    bytes.insert(bytes.end(), list.begin(), list.end());
    return bytes;
}

// Only the main module's module-level code runs from its start; another module's is reached
// as its error handlers, so the main module has every module's static arrays dimensioned first.
void CodeGenerator::generate_module_code() {
    collect_data(m_program.body);
    const bool main = m_context.index == 0;
    if (main) {
        for (size_t module = 1; module < m_context.module_count; ++module)
            m_module.call_external(module_initialisation_name(module));
        dimension_static_arrays();
    }
    generate_block(m_program.body);
    // The end of the module-level code is a place RESUME NEXT can reach after the last statement.
    if (!m_program.body.empty()) mark_position(m_program.body.back().position);
    m_module.call_routine(END_OF_MAIN_MODULE);
    const CodeLabel module_level_end = m_a.new_label();
    m_a.bind(module_level_end);
    // SUB and FUNCTION bodies follow the module-level code.
    for (size_t i = 0; i < m_pending_procedures.size(); ++i)
        generate_procedure(*m_pending_procedures[i].first, *m_pending_procedures[i].second);
    generate_resume_landings(module_level_end);
    if (!main) {
        const CodeLabel initialisation = m_a.new_label();
        m_a.bind(initialisation);
        dimension_static_arrays();
        m_a.retf();
        m_module.export_code(module_initialisation_name(m_context.index), initialisation);
    }
}

void CodeGenerator::not_supported(Position position, const std::string& construct) {
    m_diagnostics.report(position, construct + " is not supported yet");
}

std::string module_name_for(std::string_view file_name) {
    const auto slash = file_name.find_last_of("/\\:");
    if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
    const auto dot = file_name.find('.');
    if (dot != std::string_view::npos) file_name = file_name.substr(0, dot);
    std::string name(file_name.substr(0, 8));
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name.empty() ? std::string("MAIN") : name;
}

}  // namespace basrun::compiler
