#include <utility>

#include "abi/routines.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace routine = abi::routine;
using platform::Reg;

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
    m_frame = lay_out_frame(m_program, definition);
    // Spills inside the body use temporaries of its own frame.
    auto module_spill_slots = std::exchange(m_fp_spill_slots, {});

    const CodeLabel exit = m_a.new_label();
    m_a.bind(m_procedure_labels[size_t(procedure)]);
    // Other modules call a SUB or FUNCTION by its name and read a FUNCTION's result slot.
    const auto slot = m_storage.result_slots[size_t(procedure)];
    if (definition.kind != ProcedureKind::DefFn) {
        m_module.export_code(signature.name, m_procedure_labels[size_t(procedure)]);
        if (slot) m_module.export_data(signature.name, *slot);
    }
    mark_statement(statement);
    // The size of the locals is known once the body has added its hidden ones.
    const uint16_t frame_size = m_module.push_later();
    m_module.call_routine(routine::SUB_FRAME_ENTRY);
    // An array used without DIM exists, with its bounds, for the whole call.
    for (int array : m_frame->own_arrays)
        if (!m_program.symbols[size_t(array)].bounds.empty()) dimension_with_bounds(array);
    static constexpr ExitKind EXITS[] = {ExitKind::Sub, ExitKind::Function, ExitKind::Def};
    m_loops.push_back({EXITS[size_t(definition.kind)], exit});
    generate_block(definition.body);
    m_loops.pop_back();

    m_a.bind(exit);
    mark_position(definition.end_position.line != 0 ? definition.end_position : statement.position);
    const int result = result_symbol(procedure);
    if (definition.kind != ProcedureKind::Sub && slot && result >= 0 && location_of(result)) {
        const Location local = *location_of(result);
        assign(signature.result, {Place::Data, *slot}, [&] { load(signature.result, local); });
    }
    // The frame goes away: its strings must not stay owners in string space, nor its arrays
    // hold their memory.
    for (const auto& local : m_frame->strings) {
        address(local);
        m_module.call_routine(routine::ERASE_STRING);
    }
    for (int array : m_frame->own_arrays) erase_array(array);
    m_a.push(uint16_t(ARGUMENT_BYTES * definition.parameters.size()));
    m_module.call_routine(routine::FRAME_EXIT);

    m_module.fill_word(frame_size, m_frame->bytes);
    m_frame.reset();
    m_fp_spill_slots = std::move(module_spill_slots);
}

// Every argument is a far address. A variable, record field or element of the parameter's own
// type is passed by reference: the procedure works on it, so it is one variable for the whole
// call. While the element's address is on the stack the run-time moves neither its far block
// nor its string array's block in the block heap, and lets no ERASE or REDIM free it
// (core::far_references). Any other argument, a parenthesised variable, every argument of a
// DEF FN and a string of the other kind or length are passed as a hidden copy; a by-reference
// one is copied back after the call. Subscripts and copies are computed first, in source
// order, and the addresses pushed after them. A DEF FN is entered like a FUNCTION, with a
// frame of its own.
void CodeGenerator::call_procedure(Position position, int procedure, const std::vector<ExpressionPointer>& arguments) {
    if (procedure < 0 || size_t(procedure) >= m_program.procedures.size()) return not_supported(position, "this call");
    const auto& signature = m_program.procedures[size_t(procedure)];
    // A DEF FN takes its arguments by value.
    const bool by_value = signature.kind == ProcedureKind::DefFn;
    if (!signature.defined && !is_external(procedure)) {
        const bool sub = signature.kind == ProcedureKind::Sub;
        return m_diagnostics.report(position,
                                    (sub ? "Subprogram not defined: " : "Function not defined: ") + signature.name);
    }
    if (arguments.size() != signature.parameters.size()) return not_supported(position, "this call");
    struct Passed {
        std::optional<Slot> slot;  // whose far address is pushed
        int array = -1;            // or the array whose descriptor is
    };
    std::vector<Passed> passed;
    std::vector<std::pair<Slot, Slot>> copied_back;  // (argument, copy)
    for (size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = *arguments[i];
        const Type type = signature.parameters[i];
        if (signature.parameter_is_array[i]) {
            const auto* array = std::get_if<NameReference>(&argument.node);
            if (array && array_location_of(array->symbol))
                passed.push_back({std::nullopt, array->symbol});
            else
                not_supported(argument.position, "this array argument");
            continue;
        }
        if (!is_storable(type)) {
            not_supported(argument.position, "this argument");
            continue;
        }
        const auto slot = slot_of(argument);
        const bool by_reference = slot && !by_value && argument.grouping == Grouping::None;
        if (by_reference && slot->element) fix_subscripts(*slot->element);
        if (by_reference && argument.type == type) {
            passed.push_back({slot, -1});
            continue;
        }
        const Slot copy{type, allocate(type)};
        if (slot)
            copy_slot(*slot, copy);
        else
            store_slot(copy, [&] { value(argument); });
        if (by_reference) copied_back.emplace_back(*slot, copy);
        passed.push_back({copy, -1});
    }
    for (const auto& argument : passed) {
        if (argument.array >= 0) {
            m_a.pushr(Reg::DS);
            push_descriptor(argument.array);
        } else {
            push_far_address(*argument.slot);
        }
    }
    // The procedure may use every FP register, and may call itself.
    const int spilled = spill_fpu();
    if (signature.defined)
        m_module.call_far(m_procedure_labels[size_t(procedure)]);
    else
        m_module.call_external(signature.name);
    for (const auto& [original, copy] : copied_back) copy_slot(copy, original);
    for (const auto& argument : arguments)
        if (const auto* element = std::get_if<NameReference>(&argument->node)) m_fixed_subscripts.erase(element);
    reload_fpu(spilled, false);
}

void CodeGenerator::fix_subscripts(const NameReference& element) {
    std::vector<Location> subscripts;
    for (const auto& subscript : element.arguments) {
        subscripts.push_back(allocate(INTEGER_TYPE));
        assign(INTEGER_TYPE, subscripts.back(), [&] { value(*subscript); });
    }
    m_fixed_subscripts[&element] = std::move(subscripts);
}

bool CodeGenerator::is_external(int procedure) const {
    const auto& signature = m_program.procedures[size_t(procedure)];
    return !signature.defined && m_context.procedures && m_context.procedures->contains(signature.name);
}

// The defining module's result slot, its address filled in when the image is written.
void CodeGenerator::load_external_result(int procedure, Type type) {
    const uint16_t at = m_a.here();
    load(type, {Place::Data, 0});
    // Every absolute load and the push of an address have their word right after the opcode.
    m_module.refer_to_external_data(uint16_t(at + 1), m_program.procedures[size_t(procedure)].name);
}

}  // namespace basrun::compiler
