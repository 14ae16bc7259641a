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

// Whether two expressions are written alike out of literals, variables, elements and operators,
// so that they read the same value twice; a call of anything is never alike.
bool alike(const Expression& a, const Expression& b) {
    if (a.type != b.type || a.node.index() != b.node.index()) return false;
    return std::visit(
        [&](const auto& x) {
        using Node = std::decay_t<decltype(x)>;
        const auto& y = std::get<Node>(b.node);
        if constexpr (std::is_same_v<Node, NumberLiteral>) {
            return x.integer == y.integer && x.real == y.real;
        } else if constexpr (std::is_same_v<Node, StringLiteral>) {
            return x.value == y.value;
        } else if constexpr (std::is_same_v<Node, NameReference>) {
            const bool place = x.resolution == Resolution::Variable || x.resolution == Resolution::ArrayElement;
            if (!place || x.resolution != y.resolution || x.symbol != y.symbol || x.field_offsets != y.field_offsets ||
                x.arguments.size() != y.arguments.size())
                return false;
            for (size_t i = 0; i < x.arguments.size(); ++i)
                if (!x.arguments[i] || !y.arguments[i] || !alike(*x.arguments[i], *y.arguments[i])) return false;
            return true;
        } else if constexpr (std::is_same_v<Node, Unary>) {
            return x.op == y.op && alike(*x.operand, *y.operand);
        } else if constexpr (std::is_same_v<Node, Binary>) {
            return x.op == y.op && alike(*x.left, *y.left) && alike(*x.right, *y.right);
        } else {
            return alike(*x.operand, *y.operand);
        }
        },
        a.node);
}

const Binary* string_sum(const Expression& expression) {
    const auto* sum = std::get_if<Binary>(&expression.node);
    return sum && sum->op == BinaryOperator::Add && sum->operand_type.kind == TypeKind::String ? sum : nullptr;
}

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
    if (append_statement(*target, *assignment.target, *assignment.value)) return;
    store_slot(*target, [&] { value(*assignment.value); });
}

// s$ = s$ + e appends e (321), which grows s$ where its string lies when there is room, and
// otherwise assigns the sum as before, needing no more string space than it did. The target is
// read once, after e, which is when the sum reads s$ too, unless a FUNCTION runs in e: it could
// change an element's subscripts or move its block, so then only a variable appends. A longer
// sum, s$ = s$ + a$ + b$, is assigned: appending a$ + b$ would hold that temporary and the sum
// at once.
bool CodeGenerator::append_statement(const Slot& target, const Expression& target_expression,
                                     const Expression& assigned) {
    const Binary* sum = string_sum(assigned);
    if (target.type.kind != TypeKind::String || !sum || !alike(*sum->left, target_expression)) return false;
    if (target.element && contains(*sum->right, is_procedure_call)) return false;
    // s$ = s$ + CHR$(n) appends the character with no temporary (322).
    if (const auto* call = builtin_call(*sum->right, routine::CHR)) {
        pass_arguments(call->arguments, compiler::builtin(call->builtin).arguments);
        push_offset(target);
        m_module.call_routine(routine::STRING_APPEND_CHARACTER);
        return true;
    }
    value(*sum->right);
    push_offset(target);
    m_module.call_routine(routine::STRING_APPEND);
    return true;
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
