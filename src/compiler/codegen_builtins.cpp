#include "abi/module_formats.h"
#include "compiler/builtins.h"
#include "compiler/codegen_internal.h"

namespace basrun::compiler {

using platform::Reg;

namespace {

// Built-ins that are one run-time routine: the arguments pushed in source order, the result
// in AX (DX:AX for LONG).
struct RoutineBuiltin {
    std::string_view name;
    uint16_t routine;
};
constexpr RoutineBuiltin ROUTINE_BUILTINS[] = {
    {"ASC", 48},      {"CHR$", 50},     {"SPACE$", 203}, {"LEFT$", 108}, {"RIGHT$", 179},
    {"UCASE$", 222},  {"LCASE$", 106},  {"LTRIM$", 116}, {"RTRIM$", 186}, {"HEX$", 60},
    {"OCT$", 76},     {"ERR", 244},     {"ERL", 243},    {"ERDEV", 29},   {"ERDEV$", 28},
    {"SETMEM", 199},
};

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

}  // namespace

void CodeGenerator::builtin(const Expression& expression, const NameReference& reference) {
    const std::string_view name = compiler::builtin(reference.builtin).name;
    if (name == "HEX$" || name == "OCT$") {
        // An INTEGER shows its own 16-bit pattern: widened with zeros, not with its sign.
        const auto* conversion = std::get_if<Conversion>(&reference.arguments.front()->node);
        if (conversion && conversion->operand->type.kind == TypeKind::Integer) {
            m_a.push(0);
            value(*conversion->operand);
            m_module.call_routine(name == "HEX$" ? routine::HEX : routine::OCT);
            return push_result(expression.type);
        }
    }
    for (const auto& entry : ROUTINE_BUILTINS) {
        if (entry.name != name) continue;
        for (const auto& argument : reference.arguments) value(*argument);
        m_module.call_routine(entry.routine);
        return push_result(expression.type);
    }
    if (name == "LBOUND" || name == "UBOUND") return array_bound_for(expression, reference, name);
    if (string_builtin(expression, reference, name) || numeric_builtin(expression, reference, name) ||
        address_builtin(expression, reference, name))
        return;
    not_supported(expression.position, std::string(name));
}

bool CodeGenerator::string_builtin(const Expression& expression, const NameReference& reference, std::string_view name) {
    const auto& arguments = reference.arguments;
    if (name == "MID$") {
        for (const auto& argument : arguments) value(*argument);
        if (arguments.size() == 2) m_a.push(MID_REST_OF_STRING);
        m_module.call_routine(routine::MID);
    } else if (name == "INSTR") {
        for (const auto& argument : arguments) value(*argument);
        m_module.call_routine(arguments.size() == 3 ? routine::INSTR_FROM : routine::INSTR);
    } else if (name == "STRING$") {
        value(*arguments.at(0));
        const auto& filler = *arguments.at(1);
        value(filler);
        if (filler.type.kind == TypeKind::String) m_module.call_routine(routine::STRING_OF_STRING);
        else {
            convert(filler.type, INTEGER_TYPE);
            m_module.call_routine(routine::STRING_OF_CODE);
        }
    } else if (name == "STR$") {
        const auto& number = *arguments.at(0);
        value(number);
        static constexpr uint16_t BY_TYPE[] = {routine::STR_INTEGER, routine::STR_LONG, routine::STR_SINGLE,
                                               routine::STR_DOUBLE};
        // SINGLE and DOUBLE travel by value on the word stack.
        if (number.type.kind == TypeKind::Single) m_a.fsts_stk();
        if (number.type.kind == TypeKind::Double) m_a.fstd_stk();
        m_module.call_routine(BY_TYPE[int(number.type.kind) - int(TypeKind::Integer)]);
    } else if (name == "LEN") {
        // Any variable but a variable-length string has the length of its type.
        const auto& argument = *arguments.at(0);
        if (argument.type.kind != TypeKind::String) {
            if (!is_storable(argument.type)) {
                not_supported(expression.position, "LEN of this variable");
                return true;
            }
            m_a.push(size_of(argument.type));
            return true;
        }
        value(argument);
        m_module.call_routine(routine::LEN);
    } else if (name == "FRE") {
        const auto& argument = *arguments.at(0);
        value(argument);
        if (argument.type.kind == TypeKind::String) m_module.call_routine(routine::FRE_STRING);
        else {
            convert(argument.type, INTEGER_TYPE);
            m_module.call_routine(routine::FRE_NUMBER);
        }
    } else if (name == "PEEK") {
        value(*arguments.at(0));
        m_a.ltow();  // addresses above 32767 are LONG values; the low word is the offset
        m_module.call_routine(routine::PEEK);
    } else {
        return false;
    }
    push_result(expression.type);
    return true;
}

bool CodeGenerator::numeric_builtin(const Expression& expression, const NameReference& reference, std::string_view name) {
    if (reference.arguments.size() != 1) return false;
    const auto& argument = *reference.arguments.front();
    const TypeKind kind = argument.type.kind;
    const bool floating = kind == TypeKind::Single || kind == TypeKind::Double;
    if (name == "CINT" || name == "CLNG" || name == "CSNG" || name == "CDBL") {
        converted_value(argument, expression.type);
    } else if (name == "INT" || name == "FIX") {
        value(argument);
        if (floating) m_module.call_routine(name == "INT" ? routine::INT : routine::FIX);
    } else if (name == "ABS") {
        value(argument);
        if (floating) m_a.fabs();
        else {
            const auto done = m_a.new_label();
            if (kind == TypeKind::Integer) m_a.dup().push(0).cmp().jge(done).neg().into();
            else m_a.dupl().pushl(0).cmpl().jge(done).negl().into();
            m_a.bind(done);
        }
    } else if (name == "SQR") {
        value(argument);
        convert(argument.type, expression.type);
        m_a.fsqrt();
    } else if (name == "SGN") {
        value(argument);
        if (kind == TypeKind::Integer) {
            // (a < 0) - (a > 0) with true as -1
            m_a.dup().push(0).cmp().set(Condition::L).swap().push(0).cmp().set(Condition::G).sub();
        } else {
            if (kind == TypeKind::Long) m_a.fildl_stk();
            m_module.call_routine(routine::SGN);
            m_a.fistw_stk();
        }
    } else {
        return false;
    }
    return true;
}

// VARPTR is the offset of a variable, record field or element, VARSEG its segment. SADD is the
// address of a string's characters: a fixed-length string's own, a variable-length one's as
// its descriptor says. VARPTR$ holds a type code and the offset, for DRAW and PLAY, which find
// the variable in the data segment.
bool CodeGenerator::address_builtin(const Expression& expression, const NameReference& reference, std::string_view name) {
    if (name != "VARPTR" && name != "VARSEG" && name != "SADD" && name != "VARPTR$") return false;
    const auto& argument = *reference.arguments.at(0);
    const auto slot = slot_of(argument);
    if (name == "SADD" && argument.type.kind == TypeKind::String) {
        value(argument);
        m_module.call_routine(routine::SADD);
        m_a.pushr(Reg::AX);
        return true;
    }
    if (!slot) {
        not_supported(expression.position, std::string(name) + " of this variable");
        return true;
    }
    if (name == "VARSEG") {
        push_segment(*slot);
        return true;
    }
    if (name != "VARPTR$") {
        push_offset(*slot);
        return true;
    }
    const VarptrCode* code = nullptr;
    for (const auto& entry : VARPTR_CODES)
        if (entry.kind == argument.type.kind) code = &entry;
    const bool in_data = !slot->element || argument.type.kind == TypeKind::String;
    if (!code || !in_data) {
        m_diagnostics.report(argument.position,
                             "VARPTR$ needs a number or a variable-length string that is not an element of a numeric array");
        return true;
    }
    push_offset(*slot);
    m_a.push(code->code);
    m_module.call_routine(routine::VARPTR_STRING);
    m_a.pushr(Reg::AX);
    return true;
}

}  // namespace basrun::compiler
