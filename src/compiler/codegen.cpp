#include "compiler/codegen.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "abi/frame_layout.h"
#include "compiler/codegen_internal.h"
#include "compiler/front_end.h"

namespace basrun::compiler {

namespace {

using abi::routine::END_OF_MAIN_MODULE;
constexpr uint16_t MAXIMUM_LINE = 0xFFFF;
// The frame record a SUB's frame entry builds between BP and its locals.
constexpr uint16_t FRAME_RECORD_BYTES = abi::frame::RECORD_BYTES;

}  // namespace

// Whether TRON appears anywhere: only then does every statement call the line trace.
bool contains_tron(const Block& block) {
    for (const auto& statement : block) {
        const bool found = std::visit(
            [](const auto& node) -> bool {
                using Node = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<Node, SimpleStatement>) return node.kind == SimpleKind::Tron;
                else if constexpr (std::is_same_v<Node, IfStatement>) {
                    for (const auto& branch : node.branches)
                        if (contains_tron(branch.body)) return true;
                    return contains_tron(node.else_body);
                } else if constexpr (std::is_same_v<Node, SelectCase>) {
                    for (const auto& clause : node.clauses)
                        if (contains_tron(clause.body)) return true;
                    return false;
                } else if constexpr (std::is_same_v<Node, ForLoop> || std::is_same_v<Node, WhileLoop> ||
                                     std::is_same_v<Node, DoLoop> || std::is_same_v<Node, ProcedureDefinition>)
                    return contains_tron(node.body);
                else return false;
            },
            statement.node);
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
        std::visit(
            [&](const auto& node) {
                using Node = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<Node, IfStatement>) {
                    for (const auto& branch : node.branches) collect_line_numbers(branch.body, numbers);
                    collect_line_numbers(node.else_body, numbers);
                } else if constexpr (std::is_same_v<Node, SelectCase>) {
                    for (const auto& clause : node.clauses) collect_line_numbers(clause.body, numbers);
                } else if constexpr (std::is_same_v<Node, ForLoop> || std::is_same_v<Node, WhileLoop> ||
                                     std::is_same_v<Node, DoLoop> || std::is_same_v<Node, ProcedureDefinition>)
                    collect_line_numbers(node.body, numbers);
            },
            statement.node);
    }
}

}  // namespace

CodeGenerator::CodeGenerator(const Program& program, const ModuleContext& context, ModuleAssembly& module,
                             uint16_t variables_offset, uint16_t constants_offset, std::vector<uint16_t> frame_sizes,
                             Diagnostics& diagnostics)
    : m_program(program), m_context(context), m_module(module), m_a(module.assembler()), m_diagnostics(diagnostics),
      m_variables_offset(variables_offset), m_constants_offset(constants_offset),
      m_known_frame_sizes(std::move(frame_sizes)) {
    for (size_t i = 0; i < program.labels.size(); ++i) m_labels.push_back(m_a.new_label());
    for (size_t i = 0; i < program.procedures.size(); ++i) m_procedure_labels.push_back(m_a.new_label());
    m_result_slots.resize(program.procedures.size());
    m_frame_sizes.resize(program.procedures.size(), 0);
    place_common();
    allocate_variables();
    allocate_arrays();
    // A FUNCTION of another module returns its result in that module's slot.
    for (size_t i = 0; i < program.procedures.size(); ++i) {
        const auto& signature = program.procedures[i];
        const bool storable = is_numeric(signature.result) || signature.result.kind == TypeKind::String;
        if (signature.kind != ProcedureKind::Sub && signature.defined && storable)
            m_result_slots[i] = allocate_data(signature.result);
    }
    collect_line_numbers(program.body, m_line_numbers);
    m_trace = context.trace;
}

std::string module_initialisation_name(size_t module) { return "static arrays of module " + std::to_string(module); }

uint16_t CodeGenerator::size_of(Type type) const { return uint16_t(size_of_type(m_program.records, type)); }

uint16_t CodeGenerator::allocate_data_bytes(size_t bytes) {
    const uint16_t offset = uint16_t(m_variables_offset + m_variable_bytes);
    m_variable_bytes += bytes;
    return offset;
}

uint16_t CodeGenerator::allocate_data(Type type) { return allocate_data_bytes(size_of(type)); }

// Locals lie below the frame record, the first one highest.
Location CodeGenerator::allocate_frame_bytes(uint16_t bytes) {
    m_frame_bytes = uint16_t(m_frame_bytes + bytes);
    return {Place::Frame, uint16_t(-(FRAME_RECORD_BYTES + m_frame_bytes))};
}

Location CodeGenerator::allocate_local(Type type) {
    const Location location = allocate_frame_bytes(size_of(type));
    if (type.kind == TypeKind::String) m_frame_strings.push_back(location);
    return location;
}

bool CodeGenerator::lies_in_data(const Symbol& symbol) {
    return symbol.storage == Storage::Module || symbol.storage == Storage::Static || symbol.storage == Storage::Common;
}

Location CodeGenerator::allocate(Type type) {
    if (m_procedure >= 0) return allocate_local(type);
    return {Place::Data, allocate_data(type)};
}

std::optional<Location> CodeGenerator::location_of(int symbol) const {
    const auto found = m_locations.find(symbol);
    if (found == m_locations.end()) return std::nullopt;
    return found->second;
}

uint16_t CodeGenerator::literal_descriptor(const std::string& text) {
    if (const auto found = m_literals.find(text); found != m_literals.end()) return found->second;
    const uint16_t descriptor = uint16_t(m_constants_offset + m_constants.size());
    const uint16_t characters = uint16_t(descriptor + 4);
    for (const uint16_t word : {uint16_t(text.size()), characters}) {
        m_constants.push_back(uint8_t(word));
        m_constants.push_back(uint8_t(word >> 8));
    }
    m_constants.insert(m_constants.end(), text.begin(), text.end());
    m_literals.emplace(text, descriptor);
    return descriptor;
}

// The main module's variables start with the COMMON area; every module's COMMON variables and
// array descriptors lie there, where the other modules' at the same place lie.
void CodeGenerator::place_common() {
    if (!m_context.common) return;
    if (m_context.index == 0) m_variable_bytes = m_context.common->total_bytes;
    for (const auto& [symbol, offset] : m_context.common->offsets.at(m_context.index)) {
        const Location location{Place::Data, uint16_t(m_context.common_start + offset)};
        if (m_program.symbols[size_t(symbol)].kind == SymbolKind::Array) {
            m_array_locations[symbol] = location;
            continue;
        }
        m_locations[symbol] = location;
        m_variable_offsets[symbol] = location.at;
    }
}

void CodeGenerator::allocate_variables() {
    for (size_t i = 0; i < m_program.symbols.size(); ++i) {
        const auto& symbol = m_program.symbols[i];
        if (symbol.kind != SymbolKind::Scalar || !is_storable(symbol.type) || !lies_in_data(symbol) ||
            m_locations.contains(int(i)))
            continue;
        // Module variables and STATIC locals keep their place in the data segment.
        m_locations[int(i)] = {Place::Data, allocate_data(symbol.type)};
        if (symbol.scope == 0) m_variable_offsets[int(i)] = m_locations[int(i)].at;
    }
}

// Only the main module's module-level code runs from its start; another module's is reached
// as its error handlers, so the main module has every module's static arrays dimensioned first.
void CodeGenerator::generate_module_code() {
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
    // SUB and FUNCTION bodies follow the module-level code.
    for (size_t i = 0; i < m_pending_procedures.size(); ++i)
        generate_procedure(*m_pending_procedures[i].first, *m_pending_procedures[i].second);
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
