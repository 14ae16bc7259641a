#include "compiler/codegen_internal.h"
#include "core/routine_numbers.h"

namespace basrun::compiler {

namespace {

namespace routine {
constexpr uint16_t SUB_FRAME_ENTRY = core::routine::SUB_FRAME_ENTRY;
constexpr uint16_t FRAME_EXIT = core::routine::FRAME_EXIT;
constexpr uint16_t ERASE_STRING = 207;
}  // namespace routine

// Inside a SUB's frame the last argument lies at BP+6, the others above it.
constexpr uint16_t LAST_ARGUMENT = 6;
constexpr uint16_t ARGUMENT_BYTES = 2;

bool storable(Type type) { return is_numeric(type) || type.kind == TypeKind::String || type.kind == TypeKind::Record; }

}  // namespace

// The body is generated after the module-level code.
void CodeGenerator::generate(const Statement& statement, const ProcedureDefinition& definition) {
    m_pending_procedures.emplace_back(&statement, &definition);
}

void CodeGenerator::generate(const Statement& statement, const CallStatement& call) {
    call_procedure(statement.position, call.procedure, call.arguments);
}

int CodeGenerator::result_symbol(int procedure) const {
    const auto& signature = m_program.procedures[size_t(procedure)];
    for (size_t i = 0; i < m_program.symbols.size(); ++i) {
        const auto& symbol = m_program.symbols[i];
        if (symbol.scope == procedure + 1 && symbol.kind == SymbolKind::Scalar && symbol.storage == Storage::Local &&
            symbol.name == signature.name && symbol.type == signature.result)
            return int(i);
    }
    return -1;
}

void CodeGenerator::generate_procedure(const Statement& statement, const ProcedureDefinition& definition) {
    const int procedure = definition.procedure;
    if (procedure < 0 || size_t(procedure) >= m_program.procedures.size())
        return not_supported(statement.position, "this SUB or FUNCTION");
    const auto& signature = m_program.procedures[size_t(procedure)];
    const auto module_locations = m_locations;
    m_procedure = procedure;
    m_frame_bytes = 0;
    m_frame_strings.clear();

    const size_t count = definition.parameters.size();
    for (size_t i = 0; i < count; ++i) {
        const auto& parameter = definition.parameters[i];
        if (parameter.is_array || parameter.symbol < 0) {
            not_supported(parameter.position, "array parameter");
            continue;
        }
        m_locations[parameter.symbol] = {Place::Reference, uint16_t(LAST_ARGUMENT + ARGUMENT_BYTES * (count - 1 - i))};
    }
    for (size_t i = 0; i < m_program.symbols.size(); ++i) {
        const auto& symbol = m_program.symbols[i];
        if (symbol.scope == procedure + 1 && symbol.kind == SymbolKind::Scalar && symbol.storage == Storage::Local &&
            storable(symbol.type))
            m_locations[int(i)] = allocate_local(symbol.type);
    }

    const CodeLabel exit = m_a.new_label();
    m_a.bind(m_procedure_labels[size_t(procedure)]);
    mark_statement(statement);
    const bool measured = size_t(procedure) < m_known_frame_sizes.size();
    m_a.push(measured ? m_known_frame_sizes[size_t(procedure)] : 0);
    m_module.call_routine(routine::SUB_FRAME_ENTRY);
    static constexpr ExitKind EXITS[] = {ExitKind::Sub, ExitKind::Function, ExitKind::Def};
    m_loops.push_back({EXITS[size_t(definition.kind)], exit});
    generate_block(definition.body);
    m_loops.pop_back();

    m_a.bind(exit);
    const auto slot = m_result_slots[size_t(procedure)];
    const int result = result_symbol(procedure);
    if (definition.kind != ProcedureKind::Sub && slot && result >= 0 && location_of(result)) {
        const Location local = *location_of(result);
        assign(signature.result, {Place::Data, *slot}, [&] { load(signature.result, local); });
    }
    // The frame goes away: its strings must not stay owners in string space.
    for (const auto& local : m_frame_strings) {
        address(local);
        m_module.call_routine(routine::ERASE_STRING);
    }
    m_a.push(uint16_t(ARGUMENT_BYTES * count));
    m_module.call_routine(routine::FRAME_EXIT);

    m_frame_sizes[size_t(procedure)] = m_frame_bytes;
    m_locations = module_locations;
    m_frame_strings.clear();
    m_procedure = -1;
}

// A variable is passed by reference as its near address; any other argument, and every
// argument of a DEF FN, as the address of a copy. A DEF FN is entered like a FUNCTION, with a
// frame of its own.
void CodeGenerator::call_procedure(Position position, int procedure, const std::vector<ExpressionPointer>& arguments) {
    if (procedure < 0 || size_t(procedure) >= m_program.procedures.size()) return not_supported(position, "this call");
    const auto& signature = m_program.procedures[size_t(procedure)];
    // A DEF FN takes its arguments by value.
    const bool by_value = signature.kind == ProcedureKind::DefFn;
    if (!signature.defined) return not_supported(position, "a call of a procedure of another module");
    if (arguments.size() != signature.parameters.size()) return not_supported(position, "this call");
    for (size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = *arguments[i];
        const Type type = signature.parameters[i];
        if (signature.parameter_is_array[i] || !storable(type)) {
            not_supported(argument.position, "this argument");
            continue;
        }
        if (argument.grouping == Grouping::None && !by_value) {
            if (const auto location = place_of(argument)) {
                address(*location);
                continue;
            }
        }
        const Location copy = allocate(type);
        assign(type, copy, [&] { value(argument); });
        address(copy);
    }
    m_module.call_far(m_procedure_labels[size_t(procedure)]);
}

}  // namespace basrun::compiler
