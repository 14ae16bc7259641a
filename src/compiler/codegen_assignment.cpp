// Statements that store into variables: assignment, SWAP, LSET and RSET, the MID$ statement.

#include "compiler/builtins.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

namespace {

namespace routine = abi::routine;

struct NumericSwap {
    uint16_t bytes;
    uint16_t routine;
};
constexpr NumericSwap NUMERIC_SWAPS[] = {{2, routine::SWAP_2}, {4, routine::SWAP_4}, {8, routine::SWAP_8}};

}  // namespace

void CodeGenerator::generate(const Statement& statement, const Assignment& assignment) {
    // The MID$ statement is an assignment to the MID$ function.
    if (const auto* mid = std::get_if<NameReference>(&assignment.target->node);
        mid && mid->resolution == Resolution::BuiltinCall)
        return mid_statement(*mid, *assignment.value);
    const auto target = slot_of(*assignment.target);
    const Type type = assignment.target->type;
    if (!target || !is_storable(type)) return not_supported(statement.position, "assignment to this target");
    // A record, or a fixed-length string from another, is copied byte for byte.
    if (type.kind == TypeKind::Record || assignment.value->type.kind == TypeKind::FixedString) {
        if (const auto source = slot_of(*assignment.value)) return copy_slot(*source, *target);
    }
    if (type.kind == TypeKind::Record) return not_supported(statement.position, "assignment of this record");
    store_slot(*target, [&] { value(*assignment.value); });
}

// Numbers exchange their bytes; two variable-length strings their descriptors; a fixed-length
// string exchanges its value with the other string; records of one type exchange their bytes
// as two fixed-length strings of the record's size.
void CodeGenerator::generate(const Statement& statement, const SwapStatement& swap) {
    const auto first = slot_of(*swap.first);
    const auto second = slot_of(*swap.second);
    if (!first || !second) return not_supported(statement.position, "SWAP of these variables");
    const Type type = first->type;
    if (is_numeric(type)) {
        push_far_address(*first);
        push_far_address(*second);
        for (const auto& entry : NUMERIC_SWAPS)
            if (entry.bytes == size_of(type)) m_module.call_routine(entry.routine);
    } else if (type.kind == TypeKind::String && second->type.kind == TypeKind::String) {
        // A descriptor's offset alone pins nothing: a FUNCTION among the second element's
        // subscripts could move the first one's block, so both elements' subscripts come first.
        const bool elements = first->element && second->element;
        if (elements) {
            fix_subscripts(*first->element);
            fix_subscripts(*second->element);
        }
        push_offset(*first);
        push_offset(*second);
        m_module.call_routine(routine::EXCHANGE_DESCRIPTORS);
        if (elements) {
            m_fixed_subscripts.erase(first->element);
            m_fixed_subscripts.erase(second->element);
        }
    } else {
        push_operand(*first);
        push_operand(*second);
        m_module.call_routine(routine::SWAP_FIXED);
    }
}

// The target's characters from the start position on are overwritten; its length stays.
void CodeGenerator::mid_statement(const NameReference& target, const Expression& source) {
    const auto& arguments = target.arguments;
    const auto slot = slot_of(*arguments.at(0));
    if (!slot) return not_supported(arguments.at(0)->position, "MID$ of this variable");
    push_operand(*slot);
    value(source);
    if (arguments.size() == 3)
        value(*arguments[2]);
    else
        m_a.push(MID_REST_OF_STRING);
    value(*arguments.at(1));
    m_module.call_routine(routine::MID_STATEMENT);
}

// A string target keeps its length: the value is cut or filled with blanks on the right (LSET)
// or the left (RSET). LSET of a record copies the other record's bytes the same way.
void CodeGenerator::generate(const Statement& statement, const SetStatement& set) {
    const auto target = slot_of(*set.target);
    if (!target) return not_supported(statement.position, "this LSET or RSET");
    if (target->type.kind == TypeKind::Record) {
        const auto source = slot_of(*set.value);
        if (!source) return not_supported(statement.position, "LSET of this record");
        return copy_slot(*source, *target);
    }
    value(*set.value);
    push_operand(*target);
    m_module.call_routine(set.justify == Justify::Left ? routine::LSET : routine::RSET);
}

}  // namespace basrun::compiler
