// Built-in functions, as their entries in builtins.cpp say: one routine call with the
// arguments passed by their kinds, or a generator of their own.

#include <algorithm>

#include "abi/errors.h"
#include "abi/module_formats.h"
#include "abi/routines.h"
#include "compiler/builtins.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

namespace routine = abi::routine;

// The type codes of the VARPTR$ string, by the variable's type.
struct VarptrCode {
    TypeKind kind;
    uint8_t code;
};
constexpr VarptrCode VARPTR_CODES[] = {
    {TypeKind::Integer, abi::type_code::INTEGER}, {TypeKind::Long, abi::type_code::LONG},
    {TypeKind::Single, abi::type_code::SINGLE},   {TypeKind::Double, abi::type_code::DOUBLE},
    {TypeKind::String, abi::type_code::STRING},
};

bool is_floating(TypeKind kind) { return kind == TypeKind::Single || kind == TypeKind::Double; }

}  // namespace

void CodeGenerator::builtin(const Expression& expression, const NameReference& reference) {
    const auto& entry = compiler::builtin(reference.builtin);
    // Only routine calls take no argument.
    const auto& argument = reference.arguments.empty() ? expression : *reference.arguments.front();
    switch (entry.rule) {
        case BuiltinRule::Routine: call_builtin_routine(reference); return push_result(expression.type);
        case BuiltinRule::Conversion: return converted_value(argument, expression.type);
        case BuiltinRule::Truncation:
            value(argument);
            if (is_floating(argument.type.kind)) m_module.call_routine(routine_for(entry, argument.type.kind));
            return;
        case BuiltinRule::MathFunction:
            // The checker made the argument SINGLE or DOUBLE.
            value(argument);
            m_module.call_routine(routine_for(entry, argument.type.kind));
            return;
        case BuiltinRule::Absolute: return absolute_value(argument);
        case BuiltinRule::SquareRoot:
            value(argument);
            convert(argument.type, expression.type);
            m_a.fsqrt();
            return;
        case BuiltinRule::Sign: return sign(argument, routine_for(entry, argument.type.kind));
        case BuiltinRule::Length:
            // Any variable but a variable-length string has the length of its type.
            if (argument.type.kind == TypeKind::String) {
                // A variable's or an element's length is its descriptor's first word, which
                // is read in place; anything else may be a temporary the routine releases.
                if (const auto slot = slot_of(argument);
                    slot && (slot->element || slot->location->place != Place::Reference)) {
                    if (slot->element) {
                        element_far_address(*slot->element);
                        m_a.ld16_far();
                    } else {
                        load(INTEGER_TYPE, *slot->location);
                    }
                    return;
                }
                value(argument);
                m_module.call_routine(entry.routine);
                return push_result(expression.type);
            }
            if (!is_storable(argument.type)) return not_supported(expression.position, "LEN of this variable");
            m_a.push(size_of(argument.type));
            return;
        case BuiltinRule::NumberText: {
            static constexpr uint16_t BY_TYPE[] = {routine::STR_INTEGER, routine::STR_LONG, routine::STR_SINGLE,
                                                   routine::STR_DOUBLE};
            value(argument);
            // SINGLE and DOUBLE travel by value on the word stack.
            if (argument.type.kind == TypeKind::Single) m_a.fsts_stk();
            if (argument.type.kind == TypeKind::Double) m_a.fstd_stk();
            m_module.call_routine(BY_TYPE[int(argument.type.kind) - int(TypeKind::Integer)]);
            return push_result(expression.type);
        }
        case BuiltinRule::VariableOffset:
        case BuiltinRule::VariableSegment:
        case BuiltinRule::StringAddress:
        case BuiltinRule::VariableReference: return address_builtin(expression, argument, entry);
        case BuiltinRule::PortInput:
            pass_argument(argument, ArgumentKind::Word);
            m_a.in8();
            return;
        case BuiltinRule::NotYet: break;
    }
    not_supported(expression.position, std::string(entry.name));
}

void CodeGenerator::call_builtin_routine(const NameReference& reference) {
    const auto& entry = compiler::builtin(reference.builtin);
    // ASC(MID$(s$, i, n)) reads the character where it lies, with no temporary (324).
    if (const auto* mid = entry.routine == routine::ASC && !reference.arguments.empty() && reference.arguments[0]
                              ? builtin_call(*reference.arguments[0], routine::MID)
                              : nullptr) {
        pass_arguments(mid->arguments, compiler::builtin(mid->builtin).arguments);
        m_module.call_routine(routine::ASC_MID);
        return;
    }
    pass_arguments(reference.arguments, entry.arguments);
    uint16_t routine = entry.routine;
    for (size_t i = 0; i < reference.arguments.size(); ++i)
        if (entry.arguments[i].kind == ArgumentKind::StringOrInteger && is_string(reference.arguments[i]->type))
            routine = entry.string_routine;
    m_module.call_routine(routine);
}

void CodeGenerator::pass_arguments(const std::vector<ExpressionPointer>& given, const RoutineArguments& arguments) {
    std::vector<const Expression*> pointers;
    for (const auto& expression : given) pointers.push_back(expression.get());
    pass_arguments(pointers, arguments);
}

void CodeGenerator::pass_arguments(const std::vector<const Expression*>& given, const RoutineArguments& arguments) {
    // Whether a procedure runs after argument i, from the last argument back.
    std::vector<bool> procedure_after(arguments.size(), false);
    for (size_t i = std::min(given.size(), arguments.size()); i-- > 1;)
        procedure_after[i - 1] = procedure_after[i] || (given[i] && contains(*given[i], is_procedure_call));
    for (size_t i = 0; i < arguments.size(); ++i) {
        const bool present = i < given.size() && given[i];
        if (arguments[i].flagged) m_a.push(present ? 1 : 0);
        if (present)
            pass_argument(*given[i], arguments[i].kind, procedure_after[i]);
        else
            m_a.push(arguments[i].omitted);
        if (arguments[i].flag_after) m_a.push(present ? ARGUMENT_GIVEN : ARGUMENT_LEFT_OUT);
    }
}

void CodeGenerator::pass_argument(const Expression& argument, ArgumentKind kind, bool procedure_runs_after) {
    switch (kind) {
        case ArgumentKind::Numeric:
        case ArgumentKind::Integer:
        case ArgumentKind::FileNumber:
        case ArgumentKind::Long:
        case ArgumentKind::String:
        case ArgumentKind::StringOrInteger: return waiting_value(argument, procedure_runs_after);
        case ArgumentKind::Single:
            value(argument);
            m_a.fsts_stk();
            return;
        case ArgumentKind::Double:
            value(argument);
            m_a.fstd_stk();
            return;
        case ArgumentKind::Word:
            value(argument);
            if (is_floating(argument.type.kind)) {
                m_module.call_routine(routine::WORD_CONVERSION);
                m_a.pushr(Reg::AX);
            }
            return;
        case ArgumentKind::Bits:
            // The checker widened an INTEGER to LONG with its sign; its bits are widened with zeros.
            if (const auto* conversion = std::get_if<Conversion>(&argument.node);
                conversion && conversion->operand->type.kind == TypeKind::Integer) {
                m_a.push(0);
                return value(*conversion->operand);
            }
            return value(argument);
        case ArgumentKind::Array: {
            const auto* array = std::get_if<NameReference>(&argument.node);
            if (!array || !array_location_of(array->symbol)) return not_supported(argument.position, "this array");
            return push_descriptor(array->symbol);
        }
        case ArgumentKind::Any:
        case ArgumentKind::Variable:
        case ArgumentKind::StringOrVariable:
        case ArgumentKind::StringVariable: break;
    }
    not_supported(argument.position, "this argument");
}

void CodeGenerator::absolute_value(const Expression& argument) {
    value(argument);
    const TypeKind kind = argument.type.kind;
    if (is_floating(kind)) {
        m_a.fabs();
        return;
    }
    const auto done = m_a.new_label();
    if (kind == TypeKind::Integer)
        m_a.dup().push(0).cmp().jge(done).neg().into();
    else
        m_a.dupl().pushl(0).cmpl().jge(done).negl().into();
    m_a.bind(done);
}

void CodeGenerator::sign(const Expression& argument, uint16_t routine) {
    value(argument);
    const TypeKind kind = argument.type.kind;
    if (kind == TypeKind::Integer) {
        // (a < 0) - (a > 0) with true as -1
        m_a.dup().push(0).cmp().set(Condition::L).swap().push(0).cmp().set(Condition::G).sub();
        return;
    }
    if (kind == TypeKind::Long) m_a.fildl_stk();
    m_module.call_routine(routine);
    m_a.fistw_stk();
}

// VARPTR is the offset of a variable, record field or element, VARSEG its segment. SADD is the
// address of a string's characters: a fixed-length string's own, a variable-length one's as
// its descriptor says. VARPTR$ holds a type code and the offset, for DRAW and PLAY, which find
// the variable in the data segment.
void CodeGenerator::address_builtin(const Expression& expression, const Expression& argument, const Builtin& entry) {
    if (entry.rule == BuiltinRule::StringAddress && argument.type.kind == TypeKind::String) {
        value(argument);
        m_module.call_routine(entry.routine);
        m_a.pushr(Reg::AX);
        return;
    }
    const auto slot = slot_of(argument);
    if (!slot) return not_supported(expression.position, std::string(entry.name) + " of this variable");
    if (entry.rule == BuiltinRule::VariableSegment) return push_segment(*slot);
    if (entry.rule != BuiltinRule::VariableReference) return push_offset(*slot);
    const VarptrCode* code = nullptr;
    for (const auto& candidate : VARPTR_CODES)
        if (candidate.kind == argument.type.kind) code = &candidate;
    const bool in_data = !slot->element || argument.type.kind == TypeKind::String;
    if (!code || !in_data) {
        m_diagnostics.report(
            argument.position,
            "VARPTR$ needs a number or a variable-length string that is not an element of a numeric array");
        return;
    }
    // A by-reference parameter may be an element of a far array.
    if (slot->location && slot->location->place == Place::Reference && argument.type.kind != TypeKind::String) {
        const CodeLabel in_data = m_a.new_label();
        m_a.ld16_loc(int16_t(slot->location->at + ARGUMENT_SEGMENT)).pushr(Reg::DS).cmp().je(in_data);
        m_a.push(uint16_t(abi::error::ILLEGAL_FUNCTION_CALL));
        m_module.call_routine(routine::ERROR);
        m_a.bind(in_data);
    }
    push_offset(*slot);
    m_a.push(code->code);
    m_module.call_routine(entry.routine);
    m_a.pushr(Reg::AX);
}

}  // namespace basrun::compiler
