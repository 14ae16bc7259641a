#include "compiler/codegen.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "compiler/codegen_internal.h"
#include "compiler/front_end.h"
#include "core/routine_numbers.h"

namespace basrun::compiler {

namespace {

constexpr uint16_t END_OF_MAIN_MODULE = core::routine::END_OF_MAIN_MODULE;
constexpr uint16_t MAXIMUM_LINE = 0xFFFF;
// The frame record a SUB's frame entry builds between BP and its locals.
constexpr uint16_t FRAME_RECORD_BYTES = 10;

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

CodeGenerator::CodeGenerator(const Program& program, ModuleAssembly& module, uint16_t variables_offset,
                             uint16_t constants_offset, std::vector<uint16_t> frame_sizes, Diagnostics& diagnostics)
    : m_program(program), m_module(module), m_a(module.assembler()), m_diagnostics(diagnostics),
      m_variables_offset(variables_offset), m_constants_offset(constants_offset),
      m_known_frame_sizes(std::move(frame_sizes)) {
    for (size_t i = 0; i < program.labels.size(); ++i) m_labels.push_back(m_a.new_label());
    for (size_t i = 0; i < program.procedures.size(); ++i) m_procedure_labels.push_back(m_a.new_label());
    m_result_slots.resize(program.procedures.size());
    m_frame_sizes.resize(program.procedures.size(), 0);
    allocate_variables();
    allocate_arrays();
    for (size_t i = 0; i < program.procedures.size(); ++i) {
        const auto& signature = program.procedures[i];
        const bool storable = is_numeric(signature.result) || signature.result.kind == TypeKind::String;
        if (signature.kind != ProcedureKind::Sub && storable) m_result_slots[i] = allocate_data(signature.result);
    }
    collect_line_numbers(program.body, m_line_numbers);
    m_trace = contains_tron(program.body);
}

uint16_t CodeGenerator::size_of(Type type) const {
    switch (type.kind) {
    case TypeKind::Integer: return 2;
    case TypeKind::Long:
    case TypeKind::Single:
    case TypeKind::String: return 4;
    case TypeKind::Double: return 8;
    case TypeKind::Record:
        if (type.record >= 0 && size_t(type.record) < m_program.records.size())
            return uint16_t(m_program.records[size_t(type.record)].size);
        return 0;
    default: return 0;
    }
}

uint16_t CodeGenerator::allocate_data(Type type) {
    const uint16_t offset = uint16_t(m_variables_offset + m_variable_bytes);
    m_variable_bytes += size_of(type);
    return offset;
}

// Locals lie below the frame record, the first one highest.
Location CodeGenerator::allocate_local(Type type) {
    m_frame_bytes = uint16_t(m_frame_bytes + size_of(type));
    const Location location{Place::Frame, uint16_t(-(FRAME_RECORD_BYTES + m_frame_bytes))};
    if (type.kind == TypeKind::String) m_frame_strings.push_back(location);
    return location;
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

void CodeGenerator::allocate_variables() {
    for (size_t i = 0; i < m_program.symbols.size(); ++i) {
        const auto& symbol = m_program.symbols[i];
        const bool storable =
            is_numeric(symbol.type) || symbol.type.kind == TypeKind::String || symbol.type.kind == TypeKind::Record;
        if (symbol.kind != SymbolKind::Scalar || !storable) continue;
        // Module variables and STATIC locals keep their place in the data segment.
        if (symbol.scope == 0) {
            m_variable_offsets[int(i)] = allocate_data(symbol.type);
            m_locations[int(i)] = {Place::Data, m_variable_offsets[int(i)]};
        } else if (symbol.storage == Storage::Static) {
            m_locations[int(i)] = {Place::Data, allocate_data(symbol.type)};
        }
    }
}

void CodeGenerator::generate_main_module() {
    dimension_static_arrays();
    generate_block(m_program.body);
    m_module.call_routine(END_OF_MAIN_MODULE);
    // SUB and FUNCTION bodies follow the module-level code.
    for (size_t i = 0; i < m_pending_procedures.size(); ++i)
        generate_procedure(*m_pending_procedures[i].first, *m_pending_procedures[i].second);
}

void CodeGenerator::not_supported(Position position, const std::string& construct) {
    m_diagnostics.report(position, construct + " is not supported yet");
}

std::map<int, uint16_t> generate_module(const Program& program, const std::string& module_name, ImageWriter& writer,
                                        Diagnostics& diagnostics) {
    // The constants lie after the variables, whose size is known only once the code has been
    // generated (FOR loops add hidden ones): a first run measures it.
    Diagnostics measuring;
    ModuleAssembly measured(writer.next_code_paragraph());
    CodeGenerator first(program, measured, writer.next_variables_offset(), 0, {}, measuring);
    first.generate_main_module();

    ModuleAssembly module(writer.next_code_paragraph());
    CodeGenerator generator(program, module, writer.next_variables_offset(),
                            writer.next_constants_offset(first.variable_bytes()), first.frame_sizes(), diagnostics);
    generator.generate_main_module();
    ModuleSettings settings;
    settings.name = module_name;
    settings.frame_size = generator.frame_size();
    writer.add_module(module.finish(settings), generator.variable_bytes(), generator.constants());
    return generator.variable_offsets();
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

CompileResult compile_program(std::string_view source, std::string file_name, const IncludeReader& reader) {
    CompileResult result;
    const std::string module_name = module_name_for(file_name);
    auto front = compile_front(source, std::move(file_name), reader);
    if (!front.succeeded()) {
        result.messages = front.messages();
        return result;
    }
    Diagnostics diagnostics;
    ImageWriter writer(1);
    std::map<int, uint16_t> offsets;
    try {
        offsets = generate_module(front.program, module_name, writer, diagnostics);
    } catch (const std::logic_error& error) {
        // A jump to a label the checker let through unresolved: a compiler bug, reported.
        diagnostics.report({}, std::string("internal error in the code generator: ") + error.what());
    }
    front.diagnostics = diagnostics.take();
    std::stable_sort(front.diagnostics.begin(), front.diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return std::tie(a.position.file, a.position.line, a.position.column) <
               std::tie(b.position.file, b.position.line, b.position.column);
    });
    if (!front.diagnostics.empty()) {
        result.messages = front.messages();
        return result;
    }
    auto image = writer.finish();
    if (!image) {
        result.messages.push_back(front.program.files.names.empty() ? image.error()
                                                                    : front.program.files.names[0] + ": " + image.error());
        return result;
    }
    result.compiled = CompiledProgram{std::move(front.program), std::move(image).value(), std::move(offsets)};
    return result;
}

}  // namespace basrun::compiler
