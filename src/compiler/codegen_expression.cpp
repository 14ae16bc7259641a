#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

// Run-time routines the expressions call (docs/runtime.md).
namespace routine = abi::routine;
// Of a pair of numbers that name one routine, SINGLE calls the first and DOUBLE the second.

bool is_floating(Type type) { return type.kind == TypeKind::Single || type.kind == TypeKind::Double; }

// A SINGLE that an operation or a built-in function's own code computed carries extended
// precision on the FP stack; widened to DOUBLE it keeps only what SINGLE holds. Loads, literals
// and results read from the numeric accumulator are exact already.
bool is_computed(const Expression& expression) {
    if (const auto* reference = std::get_if<NameReference>(&expression.node))
        return reference->resolution == Resolution::BuiltinCall &&
               builtin(reference->builtin).rule != BuiltinRule::Routine;
    return !std::holds_alternative<NumberLiteral>(expression.node);
}

// Whether the expression is 0 written as a whole number, widened or not.
bool is_whole_zero(const Expression& expression) {
    const Expression* written = &expression;
    if (const auto* conversion = std::get_if<Conversion>(&expression.node)) written = conversion->operand.get();
    const auto* number = std::get_if<NumberLiteral>(&written->node);
    return number && is_integral(written->type) && number->integer == 0;
}

struct ComparisonConditions {
    BinaryOperator op;
    Condition signed_condition;    // after CMP and CMPL
    Condition unsigned_condition;  // after FCOM, which answers as an unsigned compare
};
constexpr ComparisonConditions COMPARISONS[] = {
    {BinaryOperator::Equal, Condition::E, Condition::E},
    {BinaryOperator::NotEqual, Condition::NE, Condition::NE},
    {BinaryOperator::Less, Condition::L, Condition::B},
    {BinaryOperator::Greater, Condition::G, Condition::A},
    {BinaryOperator::LessEqual, Condition::LE, Condition::BE},
    {BinaryOperator::GreaterEqual, Condition::GE, Condition::AE},
};

}  // namespace

bool contains(const Expression& expression, const std::function<bool(const Expression&)>& holds) {
    if (holds(expression)) return true;
    return std::visit(
        [&](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, NameReference>) {
            for (const auto& argument : node.arguments)
                if (argument && contains(*argument, holds)) return true;
            return false;
        } else if constexpr (std::is_same_v<Node, Unary> || std::is_same_v<Node, Conversion>) {
            return contains(*node.operand, holds);
        } else if constexpr (std::is_same_v<Node, Binary>) {
            return contains(*node.left, holds) || contains(*node.right, holds);
        } else {
            return false;
        }
        },
        expression.node);
}

bool is_procedure_call(const Expression& expression) {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    return reference &&
           (reference->resolution == Resolution::FunctionCall || reference->resolution == Resolution::DefFnCall);
}

const NameReference* builtin_call(const Expression& expression, uint16_t routine) {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    const bool called = reference && reference->resolution == Resolution::BuiltinCall &&
                        builtin(reference->builtin).rule == BuiltinRule::Routine &&
                        builtin(reference->builtin).routine == routine;
    return called ? reference : nullptr;
}

// A variable-length string element's value is its descriptor's offset inside its array's block,
// which a FUNCTION may move (an ERASE and a DIM compact the block heap); a temporary stays put.
void CodeGenerator::waiting_value(const Expression& expression, bool procedure_runs_after) {
    value(expression);
    if (!procedure_runs_after || expression.type.kind != TypeKind::String || !is_array_element(expression)) return;
    m_module.call_routine(routine::COPY_TO_TEMPORARY);
    m_a.pushr(Reg::AX);
}

std::optional<Location> CodeGenerator::place_of(const Expression& target) {
    const auto* reference = std::get_if<NameReference>(&target.node);
    if (!reference || reference->resolution != Resolution::Variable) return std::nullopt;
    auto location = location_of(reference->symbol);
    if (!location || reference->field_offsets.size() != reference->fields.size()) return std::nullopt;
    const uint16_t offset = field_offset(*reference);
    if (location->place == Place::Reference)
        location->field = offset;
    else
        location->at = uint16_t(location->at + offset);
    return location;
}

void CodeGenerator::address(Location location) {
    switch (location.place) {
        case Place::Data: m_a.push(location.at); break;
        case Place::Frame: m_a.lea(int16_t(location.at)); break;
        case Place::Reference:
            m_a.ld16_loc(int16_t(location.at));
            if (location.field != 0) m_a.push(location.field).add();
            break;
    }
}

void CodeGenerator::far_address(Location location) {
    if (location.place != Place::Reference) {
        // Variables and frames lie in the data segment (SS = DS).
        m_a.pushr(Reg::DS);
        return address(location);
    }
    m_a.ld16_loc(int16_t(location.at + ARGUMENT_SEGMENT));
    address(location);
}

void CodeGenerator::load(Type type, Location location) {
    // A string's value is its descriptor's address.
    if (type.kind == TypeKind::String) return address(location);
    const int16_t at = int16_t(location.at);
    if (location.place == Place::Reference) far_address(location);
    const bool data = location.place == Place::Data, frame = location.place == Place::Frame;
    switch (type.kind) {
        case TypeKind::Integer: data ? m_a.ld16_abs(location.at) : frame ? m_a.ld16_loc(at) : m_a.ld16_far(); break;
        case TypeKind::Long: data ? m_a.ld32_abs(location.at) : frame ? m_a.ld32_loc(at) : m_a.ld32_far(); break;
        case TypeKind::Single: data ? m_a.flds_abs(location.at) : frame ? m_a.flds_loc(at) : m_a.flds_far(); break;
        case TypeKind::Double: data ? m_a.fldd_abs(location.at) : frame ? m_a.fldd_loc(at) : m_a.fldd_far(); break;
        default: break;
    }
}

// An indirect store wants the address below the value on the word stack, so the address goes
// first. A variable-length string is named by its descriptor, which lies in the data segment.
void CodeGenerator::assign(Type type, Location location, const std::function<void()>& emit_value) {
    if (type.kind == TypeKind::String) {
        emit_value();
        address(location);
        m_module.call_routine(routine::STRING_ASSIGN);
        return;
    }
    const int16_t at = int16_t(location.at);
    const bool data = location.place == Place::Data, frame = location.place == Place::Frame;
    if (location.place == Place::Reference) far_address(location);
    emit_value();
    switch (type.kind) {
        case TypeKind::Integer: data ? m_a.st16_abs(location.at) : frame ? m_a.st16_loc(at) : m_a.st16_far(); break;
        case TypeKind::Long: data ? m_a.st32_abs(location.at) : frame ? m_a.st32_loc(at) : m_a.st32_far(); break;
        case TypeKind::Single: data ? m_a.fsts_abs(location.at) : frame ? m_a.fsts_loc(at) : m_a.fsts_far(); break;
        case TypeKind::Double: data ? m_a.fstd_abs(location.at) : frame ? m_a.fstd_loc(at) : m_a.fstd_far(); break;
        default: break;
    }
}

void CodeGenerator::jump_if_false(const Expression& condition, CodeLabel target) {
    // A comparison jumps on the FLAGS it sets, with no truth value in between.
    if (const auto* operation = std::get_if<Binary>(&condition.node); operation && is_relational(operation->op)) {
        // An INTEGER or LONG tested against 0 for equality is its own truth value.
        if (is_integral(operation->operand_type) && is_whole_zero(*operation->right) &&
            (operation->op == BinaryOperator::Equal || operation->op == BinaryOperator::NotEqual)) {
            value(*operation->left);
            if (operation->operand_type.kind == TypeKind::Long) m_a.or_();
            operation->op == BinaryOperator::Equal ? m_a.jtrue(target) : m_a.jfalse(target);
            return;
        }
        m_a.jump_if(opposite(comparison(*operation)), target);
        return;
    }
    value(condition);
    switch (condition.type.kind) {
        case TypeKind::Integer: break;
        // A LONG is 0 when both its words are.
        case TypeKind::Long: m_a.or_(); break;
        case TypeKind::Single:
        case TypeKind::Double: m_a.ftst().je(target); return;
        default: return;
    }
    m_a.jfalse(target);
}

void CodeGenerator::value_in_place(const Expression& expression) {
    if (expression.type.kind == TypeKind::FixedString) {
        if (const auto slot = slot_of(expression)) return load_slot(*slot);
    }
    if (!is_numeric(expression.type) && expression.type.kind != TypeKind::String)
        return not_supported(expression.position, type_name(expression.type) + " value");
    std::visit(
        [&](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, NumberLiteral>)
            literal(expression, node);
        else if constexpr (std::is_same_v<Node, StringLiteral>)
            push_literal(node.value);
        else if constexpr (std::is_same_v<Node, NameReference>)
            name(expression, node);
        else if constexpr (std::is_same_v<Node, Unary>)
            unary(expression, node);
        else if constexpr (std::is_same_v<Node, Binary>)
            binary(expression, node);
        else
            converted_value(*node.operand, expression.type);
        },
        expression.node);
}

void CodeGenerator::literal(const Expression& expression, const NumberLiteral& number) {
    switch (expression.type.kind) {
        case TypeKind::Integer: m_a.push(uint16_t(number.integer)); break;
        case TypeKind::Long: m_a.pushl(uint32_t(number.integer)); break;
        case TypeKind::Single: m_a.fldi(double(float(number.real))); break;
        default: m_a.fldi(number.real); break;
    }
}

void CodeGenerator::name(const Expression& expression, const NameReference& reference) {
    switch (reference.resolution) {
        case Resolution::Variable:
            if (const auto location = place_of(expression)) return load(expression.type, *location);
            return not_supported(expression.position, "this variable");
        case Resolution::BuiltinCall: return builtin(expression, reference);
        case Resolution::ArrayElement:
            if (is_array_element(expression)) return load_element(reference, expression.type);
            return not_supported(expression.position, "this array element");
        case Resolution::FunctionCall:
        case Resolution::DefFnCall: {
            call_procedure(expression.position, reference.procedure, reference.arguments);
            const auto slot = m_storage.result_slots.at(size_t(reference.procedure));
            const bool external = is_external(reference.procedure);
            if (!slot && !external) return;
            auto load_result = [&](Type type) {
                if (external)
                    load_external_result(reference.procedure, type);
                else
                    load(type, {Place::Data, *slot});
            };
            if (expression.type.kind == TypeKind::String) {
                // The caller owns the result as a temporary.
                load_result(STRING_TYPE);
                m_module.call_routine(routine::TRANSFER_TO_TEMPORARY);
                m_a.pushr(Reg::AX);
            } else {
                load_result(expression.type);
            }
            return;
        }
        default: return not_supported(expression.position, "this name");
    }
}

void CodeGenerator::push_result(Type type) {
    // A floating-point result lies in the numeric accumulator, whose address comes in AX.
    if (type.kind == TypeKind::Double || type.kind == TypeKind::Single) {
        m_a.pushr(Reg::AX);
        type.kind == TypeKind::Double ? m_a.fldd_ind() : m_a.flds_ind();
        return;
    }
    if (type.kind == TypeKind::Long) m_a.pushr(Reg::DX);
    m_a.pushr(Reg::AX);
}

// Floating to INTEGER and LONG goes through CINT and CLNG, which round half to even and raise
// Overflow; INTEGER and LONG to floating are the FPU's exact loads.
void CodeGenerator::converted_value(const Expression& operand, Type to) {
    // A whole number written in the program is loaded in the wider type at once: every INTEGER
    // and LONG is exact in LONG and DOUBLE, and so on the FP stack.
    const auto* number = std::get_if<NumberLiteral>(&operand.node);
    if (number && is_integral(operand.type) && (to.kind == TypeKind::Long || is_floating(to))) {
        if (to.kind == TypeKind::Long)
            m_a.pushl(uint32_t(number->integer));
        else if (number->integer == 0)
            m_a.fldz();
        else if (number->integer == 1)
            m_a.fld1();
        else
            m_a.fldi(double(number->integer));
        return;
    }
    value(operand);
    convert(operand.type, to);
    if (operand.type.kind == TypeKind::Single && to.kind == TypeKind::Double && is_computed(operand))
        m_a.fsts_stk().flds_stk();
}

void CodeGenerator::convert(Type from, Type to) {
    if (from.kind == to.kind) return;
    switch (to.kind) {
        case TypeKind::Integer:
            if (from.kind == TypeKind::Long)
                m_a.ltow().into();
            else {
                m_module.call_routine(routine::CINT);
                m_a.pushr(Reg::AX);
            }
            break;
        case TypeKind::Long:
            if (from.kind == TypeKind::Integer)
                m_a.cwdl();
            else {
                m_module.call_routine(routine::CLNG);
                m_a.pushr(Reg::DX).pushr(Reg::AX);
            }
            break;
        case TypeKind::Single:
        case TypeKind::Double:
            if (from.kind == TypeKind::Integer)
                m_a.fildw_stk();
            else if (from.kind == TypeKind::Long)
                m_a.fildl_stk();
            // DOUBLE to SINGLE rounds through a SINGLE store.
            else if (to.kind == TypeKind::Single)
                m_a.fsts_stk().flds_stk();
            break;
        default: break;
    }
}

void CodeGenerator::unary(const Expression& expression, const Unary& operation) {
    value(*operation.operand);
    const Type type = expression.type;
    if (operation.op == UnaryOperator::Negate) {
        if (type.kind == TypeKind::Integer)
            m_a.neg().into();
        else if (type.kind == TypeKind::Long)
            m_a.negl().into();
        else
            m_a.fchs();
    } else {
        if (type.kind == TypeKind::Integer)
            m_a.not_();
        else
            m_a.notl();
    }
}

// FCOM and the string comparison answer in FLAGS as an unsigned comparison would.
Condition CodeGenerator::compare_flags(BinaryOperator op, Type operand_type, uint16_t string_compare) {
    const auto entry = std::find_if(std::begin(COMPARISONS), std::end(COMPARISONS),
                                    [&](const ComparisonConditions& row) { return row.op == op; });
    switch (operand_type.kind) {
        case TypeKind::Integer: m_a.cmp(); return entry->signed_condition;
        case TypeKind::Long: m_a.cmpl(); return entry->signed_condition;
        case TypeKind::String: m_module.call_routine(string_compare); return entry->unsigned_condition;
        default: m_a.fcom(); return entry->unsigned_condition;
    }
}

void CodeGenerator::compare(BinaryOperator op, Type operand_type) { m_a.set(compare_flags(op, operand_type)); }

// MID$(s$, i, n) compared with a literal or a variable is compared where its characters lie,
// with no temporary (323): the MID$ arguments, then the other string. Anything else on the
// right could fail or run code, which must come after MID$'s own errors.
Condition CodeGenerator::comparison(const Binary& operation) {
    const auto* mid = builtin_call(*operation.left, routine::MID);
    const auto* variable = std::get_if<NameReference>(&operation.right->node);
    const bool plain_right =
        std::holds_alternative<StringLiteral>(operation.right->node) ||
        (variable && variable->resolution == Resolution::Variable && operation.right->type.kind == TypeKind::String);
    if (mid && plain_right) {
        pass_arguments(mid->arguments, compiler::builtin(mid->builtin).arguments);
        value(*operation.right);
        return compare_flags(operation.op, operation.operand_type, routine::STRING_COMPARE_MID);
    }
    waiting_value(*operation.left, contains(*operation.right, is_procedure_call));
    value_above(*operation.right, operation.left->type);
    return compare_flags(operation.op, operation.operand_type);
}

void CodeGenerator::binary(const Expression& expression, const Binary& operation) {
    const Type type = operation.operand_type;
    if (!is_numeric(type) && type.kind != TypeKind::String) return not_supported(expression.position, "this operation");
    if (is_relational(operation.op)) {
        m_a.set(comparison(operation));
        return;
    }
    waiting_value(*operation.left, contains(*operation.right, is_procedure_call));
    value_above(*operation.right, operation.left->type);
    // The checker made both operands SINGLE, or DOUBLE when either was DOUBLE.
    if (operation.op == BinaryOperator::Power) {
        m_module.call_routine(type.kind == TypeKind::Double ? routine::POWER_DOUBLE : routine::POWER_SINGLE);
        return;
    }
    if (type.kind == TypeKind::String) {
        m_module.call_routine(routine::CONCATENATE);
        m_a.pushr(Reg::AX);
        return;
    }
    const bool word = type.kind == TypeKind::Integer;
    const bool floating = is_floating(type);
    auto& a = m_a;
    switch (operation.op) {
        case BinaryOperator::Add:
            if (floating)
                a.fadd();
            else
                (word ? a.add() : a.addl()).into();
            break;
        case BinaryOperator::Subtract:
            if (floating)
                a.fsub();
            else
                (word ? a.sub() : a.subl()).into();
            break;
        case BinaryOperator::Multiply:
            if (floating)
                a.fmul();
            else
                (word ? a.imul() : a.imull()).into();
            break;
        case BinaryOperator::Divide: a.fdiv(); break;
        case BinaryOperator::IntegerDivide: word ? a.idiv() : a.idivl(); break;
        case BinaryOperator::Modulo: word ? a.imod() : a.imodl(); break;
        case BinaryOperator::And: word ? a.and_() : a.andl(); break;
        case BinaryOperator::Or: word ? a.or_() : a.orl(); break;
        case BinaryOperator::Xor: word ? a.xor_() : a.xorl(); break;
        case BinaryOperator::Eqv: word ? a.xor_().not_() : a.xorl().notl(); break;
        // a IMP b = NOT (a AND NOT b)
        case BinaryOperator::Imp: word ? a.not_().and_().not_() : a.notl().andl().notl(); break;
        default: compare(operation.op, type); break;
    }
}

}  // namespace basrun::compiler
