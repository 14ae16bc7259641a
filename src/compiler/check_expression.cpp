// Type checking of expressions: every node gets its type, operands get explicit conversions,
// and names are resolved to variables, array elements, constants or calls.

#include <utility>

#include "compiler/builtins.h"
#include "compiler/checker.h"
#include "compiler/keywords.h"

namespace basrun::compiler {

namespace {

// Walks an expression tree from the leaves up, giving nodes a type and wrapping operands in
// Conversion nodes where an operator, argument or parameter wants another numeric type.
// check_expression is the way in: it sends names, unary and binary nodes to their own checks,
// which call it again for operands and arguments. Names are tried as a DEF FN function, a builtin,
// a procedure and lastly a variable, and the choice is stored in the reference. Kind None mostly
// means that a check failed; callers then skip their own tests to avoid follow-up errors.
constexpr bool is_integer_operator(BinaryOperator op) {
    return op == BinaryOperator::IntegerDivide || op == BinaryOperator::Modulo || op == BinaryOperator::And ||
           op == BinaryOperator::Or || op == BinaryOperator::Xor || op == BinaryOperator::Eqv ||
           op == BinaryOperator::Imp;
}

// INTEGER when both are INTEGER, LONG otherwise: the operand type of \, MOD and the logical
// operators.
constexpr Type integer_operand(Type left, Type right) {
    return left.kind == TypeKind::Integer && right.kind == TypeKind::Integer ? INTEGER_TYPE : LONG_TYPE;
}

// Only DOUBLE stays DOUBLE. INTEGER and LONG both become SINGLE here, which decides the result of
// / and ^ on whole numbers.
constexpr Type floating(Type type) { return type.kind == TypeKind::Double ? DOUBLE_TYPE : SINGLE_TYPE; }

}  // namespace

// Takes the pointer by reference because the node it holds may be replaced by a Conversion that
// owns the old node. Strings and records never get a Conversion: two strings are accepted as they
// are, and records must be of the same type.
void Checker::convert(ExpressionPointer& expression, Type target) {
    const auto source = expression->type;
    if (source.kind == TypeKind::None || target.kind == TypeKind::None) return;
    if (is_string(source) || is_string(target) || source.kind == TypeKind::Record || target.kind == TypeKind::Record) {
        const bool compatible = (is_string(source) && is_string(target)) || source == target;
        if (!compatible) error(expression->position, "Type mismatch");
        return;
    }
    // Equal kinds need no node, so converting an operand to the kind it already has leaves the
    // tree unchanged.
    if (source.kind == target.kind) return;
    auto conversion = std::make_unique<Expression>();
    conversion->position = expression->position;
    conversion->type = Type{target.kind};
    // The move empties expression, so its position has to be copied before this line.
    conversion->node = Conversion{std::move(expression)};
    expression = std::move(conversion);
}

// A target of kind None means that every numeric type will do and the operand keeps its own, as
// for an IF condition. Otherwise the operand is converted in place.
void Checker::check_numeric(ExpressionPointer& expression, Type target) {
    const auto type = check_expression(expression);
    if (type.kind != TypeKind::None && !is_numeric(type)) {
        error(expression->position, "Type mismatch");
        return;
    }
    if (target.kind != TypeKind::None) convert(expression, target);
}

void Checker::check_string(ExpressionPointer& expression) {
    const auto type = check_expression(expression);
    if (type.kind != TypeKind::None && !is_string(type)) error(expression->position, "Type mismatch");
}

// Tells whether an argument can be passed by reference. It reads the resolution that
// check_expression stores, so the expression must have been checked first. A grouped variable such
// as (X) does not count, nor does a whole array or a call.
bool Checker::is_reference(const Expression& expression) const {
    const auto* reference = std::get_if<NameReference>(&expression.node);
    return expression.grouping == Grouping::None && reference != nullptr &&
           (reference->resolution == Resolution::Variable || reference->resolution == Resolution::ArrayElement);
}

// Swaps the expression for a literal at the same position when it folds to a value; otherwise it
// stays as it is.
void Checker::fold(ExpressionPointer& expression) {
    auto result = fold_constant(*expression);
    if (result.value) expression = make_literal(*result.value, expression->position);
}

// An expression without a type has not been checked yet (literals get theirs from the parser).
std::optional<std::int64_t> Checker::constant_integer(ExpressionPointer& expression) {
    if (expression->type.kind == TypeKind::None) check_numeric(expression, Type{});
    // Folding here only reads the tree. An expression that is not constant, is a string or cannot
    // be converted to LONG gives nullopt without an error from this method, so the caller has to
    // report it.
    const auto folded = fold_constant(*expression);
    if (!folded.value || !is_numeric(folded.value->type)) return std::nullopt;
    const auto converted = convert_constant(*folded.value, LONG_TYPE);
    if (!converted.value) return std::nullopt;
    return converted.value->integer;
}

// Nodes other than names, unary and binary operators, such as literals and conversions, keep the
// type they already have. Usage tells the name checks where the value stands: only a PRINT item
// may hold a print control function, and only an argument may be a whole array.
Type Checker::check_expression(ExpressionPointer& expression, Usage usage) {
    auto& node = *expression;
    Type type = node.type;
    if (auto* reference = std::get_if<NameReference>(&node.node))
        type = check_name(node, *reference, usage);
    else if (auto* unary = std::get_if<Unary>(&node.node))
        type = check_unary(node, *unary);
    else if (auto* binary = std::get_if<Binary>(&node.node))
        type = check_binary(node, *binary);
    // node still refers to the same Expression here: the checks may change what it holds, as when
    // a constant becomes a literal, but they do not replace the Expression itself.
    node.type = type;
    return type;
}

Type Checker::check_unary(Expression&, Unary& unary) {
    const auto type = check_expression(unary.operand);
    if (type.kind == TypeKind::None) return type;
    if (!is_numeric(type)) {
        error(unary.operand->position, "Type mismatch");
        return {};
    }
    // Negation keeps the operand's type. The other case works on whole numbers, so a SINGLE
    // operand is converted to LONG and the result is LONG, while an INTEGER stays INTEGER.
    if (unary.op == UnaryOperator::Negate) return type;
    const auto operand = integer_operand(type, type);
    convert(unary.operand, operand);
    return operand;
}

Type Checker::check_binary(Expression& expression, Binary& binary) {
    const auto left = check_expression(binary.left);
    // Both sides are checked before either type is tested, so mistakes on the right are reported
    // even when the left has failed.
    const auto right = check_expression(binary.right);
    if (left.kind == TypeKind::None || right.kind == TypeKind::None) return {};
    if (!is_numeric(left) || !is_numeric(right)) {
        const bool strings = is_string(left) && is_string(right);
        // Two strings can only be joined or compared. "A" + "B" gives a string, "A" < "B" gives an
        // INTEGER with STRING as operand type, and "A" - "B" is an error, as is mixing a string
        // with a number.
        if (!strings || !(binary.op == BinaryOperator::Add || is_relational(binary.op))) {
            error(expression.position, "Type mismatch");
            return {};
        }
        binary.operand_type = STRING_TYPE;
        return binary.op == BinaryOperator::Add ? STRING_TYPE : INTEGER_TYPE;
    }
    Type operand = promote(left, right);
    Type result = operand;
    if (binary.op == BinaryOperator::Divide || binary.op == BinaryOperator::Power)
        operand = result = floating(operand);
    else if (is_integer_operator(binary.op))
        operand = result = integer_operand(left, right);
    else if (is_relational(binary.op))
        result = INTEGER_TYPE;
    convert(binary.left, operand);
    convert(binary.right, operand);
    // Stored apart from the node's own type because a comparison's INTEGER result no longer shows
    // in which type its sides were compared.
    binary.operand_type = operand;
    return result;
}

// The order of the lookups decides what a name means: a builtin hides a procedure of the same
// name, and a procedure hides a variable. A name that matches none of them is read as a variable,
// which may declare it.
Type Checker::check_name(Expression& expression, NameReference& reference, Usage usage) {
    const auto position = expression.position;
    if (is_def_fn_name(reference.name)) {
        // DEF FN functions are named with their type, as variables are: FNA$ is not FNA.
        auto found = m_procedures.find(key(reference.name, name_type(reference.name, reference.suffix, position)));
        if (found == m_procedures.end() ||
            m_program.procedures[static_cast<std::size_t>(found->second)].kind != ProcedureKind::DefFn) {
            error(position, "Function not defined: " + reference.name);
            return {};
        }
        const auto& signature = m_program.procedures[static_cast<std::size_t>(found->second)];
        reference.resolution = Resolution::DefFnCall;
        reference.procedure = found->second;
        check_arguments(reference.arguments, signature, position);
        return signature.result;
    }
    // The suffix is kept apart from the name and is zero when there is none, so it is joined on
    // again here for the builtin lookup: LEFT with suffix $ is looked up as LEFT$.
    const std::string spelled = reference.suffix ? reference.name + reference.suffix : reference.name;
    if (auto index = find_builtin(spelled, reference.arguments.size()))
        return check_builtin(expression, reference, *index, usage);
    // Procedures are found by the name without its suffix, unlike DEF FN functions, whose key
    // includes the type. Inside a FUNCTION, reading its own name also ends here and is a recursive
    // call; only writing to it reaches the result variable.
    if (auto found = m_procedures.find(reference.name); found != m_procedures.end()) {
        const auto& signature = m_program.procedures[static_cast<std::size_t>(found->second)];
        if (signature.kind == ProcedureKind::Sub) {
            error(position, "SUB " + reference.name + " used as a function");
            return {};
        }
        reference.resolution = Resolution::FunctionCall;
        reference.procedure = found->second;
        check_arguments(reference.arguments, signature, position);
        return signature.result;
    }
    return check_variable(expression, reference, Access::Read, usage);
}

// A negative dimension count means that the shape is not yet known. If an array parameter is first
// used as A(1, 2), its count becomes 2, and a later A(3) is an error. Subscripts are checked even
// after such an error and converted to INTEGER.
void Checker::check_subscripts(NameReference& reference, int symbol, Position position) {
    auto& array = m_program.symbols[static_cast<std::size_t>(symbol)];
    const int count = static_cast<int>(reference.arguments.size());
    if (array.dimensions < 0)
        array.dimensions = count;  // an array parameter takes its shape from its first use
    else if (array.dimensions != count)
        error(position, "Wrong number of dimensions for " + reference.name);
    // Checking a subscript can itself declare a symbol, as in A(I) with a new I, so array should
    // not be used after this loop. The caller looks the symbol up again by its index for the same
    // reason.
    for (auto& argument : reference.arguments) check_numeric(argument, INTEGER_TYPE);
}

// Resolves a name to storage and returns the type of the variable, element or field. Access::Write
// changes two cases: a constant becomes an error, and a function's own name stands for its result.
// A negative symbol from the lookups means not found; from the implicit declarations it means
// failure, and type None is returned.
Type Checker::check_variable(Expression& expression, NameReference& reference, Access access, Usage usage) {
    const auto position = expression.position;
    if (reference.has_parentheses) {
        int symbol = find_array(reference.name, reference.suffix, position);
        if (reference.arguments.empty()) {
            if (symbol < 0) {
                error(position, "Array not defined: " + reference.name);
                return {};
            }
            // The reference is still resolved after this error, so the array's element type is
            // known to the caller.
            if (usage != Usage::Argument) error(position, "an array name needs subscripts here");
            reference.resolution = Resolution::WholeArray;
            reference.symbol = symbol;
            return m_program.symbols[static_cast<std::size_t>(symbol)].type;
        }
        // An unknown array is declared by its first use, with as many dimensions as there are
        // subscripts: B(1, 2) asks for two.
        if (symbol < 0)
            symbol = implicit_array(reference.name, reference.suffix, static_cast<int>(reference.arguments.size()),
                                    position);
        if (symbol < 0) return {};
        check_subscripts(reference, symbol, position);
        reference.resolution = Resolution::ArrayElement;
        reference.symbol = symbol;
        return check_fields(reference, m_program.symbols[static_cast<std::size_t>(symbol)].type, position);
    }
    if (const int constant = find_constant(reference.name); constant >= 0 && reference.fields.empty()) {
        const auto& symbol = m_program.symbols[static_cast<std::size_t>(constant)];
        if (access == Access::Write) {
            error(position, "Duplicate definition: " + reference.name + " is a constant");
            // Even after the error the constant's type is returned, so the assigned value can
            // still be checked against it.
            reference.resolution = Resolution::Constant;
            reference.symbol = constant;
            return symbol.type;
        }
        ConstantValue value{symbol.type, symbol.constant_number.integer, symbol.constant_number.real,
                            symbol.constant_string};
        auto literal = make_literal(value, position);
        // This destroys the NameReference that reference refers to, so reference must not be
        // touched afterwards. What remains is a plain literal, which needs no symbol when it is
        // used.
        expression.node = std::move(literal->node);
        return symbol.type;
    }
    // "a.b" is a field of record a when a is a record variable, otherwise a plain name.
    if (const auto dot = reference.name.find('.'); dot != std::string::npos && dot > 0) {
        const auto base = reference.name.substr(0, dot);
        const int record = find_scalar(base, '\0', position);
        if (record >= 0 && m_program.symbols[static_cast<std::size_t>(record)].type.kind == TypeKind::Record) {
            std::vector<std::string> fields;
            std::size_t start = dot + 1;
            for (std::size_t next; (next = reference.name.find('.', start)) != std::string::npos; start = next + 1)
                fields.push_back(reference.name.substr(start, next - start));
            fields.push_back(reference.name.substr(start));
            fields.insert(fields.end(), reference.fields.begin(), reference.fields.end());
            // The name is overwritten only now because the pieces above are cut from it.
            reference.name = base;
            reference.fields = std::move(fields);
        }
    }
    // Assigning to the name of the running function stores into its result variable instead of
    // declaring a new variable. Scope 0 is module level, where there is no such result.
    if (m_scope != 0 && reference.fields.empty()) {
        const auto& scope_tables = scope();
        const auto& procedure = m_program.procedures[static_cast<std::size_t>(scope_tables.procedure)];
        if (scope_tables.result_symbol >= 0 && reference.name == procedure.name && access == Access::Write) {
            reference.resolution = Resolution::Variable;
            reference.symbol = scope_tables.result_symbol;
            return procedure.result;
        }
    }
    int symbol = find_scalar(reference.name, reference.suffix, position);
    if (symbol < 0) symbol = implicit_scalar(reference.name, reference.suffix, position);
    if (symbol < 0) return {};
    reference.resolution = Resolution::Variable;
    reference.symbol = symbol;
    return check_fields(reference, m_program.symbols[static_cast<std::size_t>(symbol)].type, position);
}

// Follows the fields one level at a time: each found field's type becomes the type in which the
// next one is looked up. For A.B.C, B must itself be a record that contains C. Without fields the
// type is returned unchanged.
Type Checker::check_fields(NameReference& reference, Type type, Position position) {
    // Cleared first so that checking the same reference twice does not add its offsets twice. One
    // offset is kept for each level; they are not added up here.
    reference.field_offsets.clear();
    for (const auto& field : reference.fields) {
        if (type.kind != TypeKind::Record) {
            error(position, "Element not defined: " + field);
            return {};
        }
        const auto& record = m_program.records[static_cast<std::size_t>(type.record)];
        const RecordField* found = nullptr;
        for (const auto& entry : record.fields)
            if (entry.name == field) found = &entry;
        if (found == nullptr) {
            error(position, "Element not defined: " + field);
            return {};
        }
        reference.field_offsets.push_back(found->offset);
        type = found->type;
    }
    return type;
}

// Tests the argument count before the arguments, because the rule for each argument is taken from
// the table entry by index. The result type is chosen last, since it may depend on the checked
// type of the first argument.
Type Checker::check_builtin(Expression& expression, NameReference& reference, int index, Usage usage) {
    const auto& entry = builtin(index);
    const auto position = expression.position;
    reference.resolution = Resolution::BuiltinCall;
    reference.builtin = index;
    const auto count = reference.arguments.size();
    if (entry.rule == BuiltinRule::NotYet) {
        error(position, std::string(entry.name) + " is not supported yet");
        return {};
    }
    if (count < entry.arguments.required() || count > entry.arguments.size()) {
        error(position, "Argument-count mismatch for " + std::string(entry.name));
        return {};
    }
    if (entry.result == ResultKind::PrintControl && usage != Usage::PrintItem) {
        error(position, std::string(entry.name) + " is only allowed in PRINT");
        return {};
    }
    for (std::size_t argument = 0; argument < count; ++argument)
        check_argument(reference.arguments[argument], entry.arguments[argument].kind, entry.name);
    switch (entry.result) {
        case ResultKind::Integer: return INTEGER_TYPE;
        case ResultKind::Long: return LONG_TYPE;
        case ResultKind::Single: return SINGLE_TYPE;
        case ResultKind::Double: return DOUBLE_TYPE;
        case ResultKind::String: return STRING_TYPE;
        case ResultKind::PrintControl: return {};
        // Only the kind is copied. If the first argument failed its check, the kind is None and
        // the call quietly fails with it.
        case ResultKind::SameAsArgument: return Type{reference.arguments.front()->type.kind};
        case ResultKind::FloatOfArgument: {
            const auto type = floating(reference.arguments.front()->type);
            // The argument is converted to the result's own type, so an INTEGER argument is passed
            // as SINGLE and the call gives SINGLE, while a DOUBLE stays DOUBLE throughout.
            convert(reference.arguments.front(), type);
            return type;
        }
    }
    return {};
}

void Checker::check_argument(ExpressionPointer& value, ArgumentKind kind, std::string_view routine_name) {
    switch (kind) {
        case ArgumentKind::Numeric: check_numeric(value, Type{}); return;
        case ArgumentKind::Integer:
        case ArgumentKind::FileNumber: check_numeric(value, INTEGER_TYPE); return;
        case ArgumentKind::Single: check_numeric(value, SINGLE_TYPE); return;
        case ArgumentKind::Double: check_numeric(value, DOUBLE_TYPE); return;
        case ArgumentKind::Word:
            // An INTEGER is its own word; anything else reaches the word conversion as a
            // floating value, which a LONG becomes exactly.
            check_numeric(value, Type{});
            if (value->type.kind == TypeKind::Long) convert(value, DOUBLE_TYPE);
            return;
        case ArgumentKind::Long:
        case ArgumentKind::Bits: check_numeric(value, LONG_TYPE); return;
        case ArgumentKind::String: check_string(value); return;
        case ArgumentKind::StringOrInteger: {
            const auto type = check_expression(value);
            if (is_numeric(type))
                convert(value, INTEGER_TYPE);
            else if (type.kind != TypeKind::None && !is_string(type))
                error(value->position, "Type mismatch");
            return;
        }
        case ArgumentKind::Any: check_expression(value); return;
        case ArgumentKind::Variable:
        case ArgumentKind::StringOrVariable:
        case ArgumentKind::StringVariable: {
            // Usage::Argument lets A() resolve without an error of its own; is_reference then
            // refuses it, so there is one message. StringOrVariable takes a string expression of
            // every form, but a value that is not a string must be a variable or array element.
            const auto type = check_expression(value, Usage::Argument);
            const bool string_value = kind == ArgumentKind::StringOrVariable && is_string(type);
            if (type.kind != TypeKind::None && !string_value && !is_reference(*value))
                error(value->position, std::string(routine_name) + " needs a variable");
            else if (kind == ArgumentKind::StringVariable && !is_string(type))
                error(value->position, "Type mismatch");
            return;
        }
        case ArgumentKind::Array: {
            auto* name = std::get_if<NameReference>(&value->node);
            if (name == nullptr || !name->arguments.empty()) {
                error(value->position, std::string(routine_name) + " needs an array name");
                return;
            }
            // Lets a bare A stand for the array A(). Without this, check_variable would look for a
            // scalar A and might declare one.
            name->has_parentheses = true;
            check_expression(value, Usage::Argument);
            return;
        }
    }
}

// Checks the arguments of a call against the signature, for SUBs, FUNCTIONs and DEF FN alike, and
// converts those that are passed as copies.
void Checker::check_arguments(std::vector<ExpressionPointer>& arguments, const ProcedureSignature& signature,
                              Position position) {
    if (arguments.size() != signature.parameters.size()) {
        error(position, "Argument-count mismatch for " + signature.name);
        // With the wrong count there is nothing to match them against, but the arguments are still
        // checked for mistakes of their own.
        for (auto& argument : arguments) check_expression(argument, Usage::Argument);
        return;
    }
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        auto& argument = arguments[index];
        const auto parameter = signature.parameters[index];
        const auto type = check_expression(argument, Usage::Argument);
        const auto* name = std::get_if<NameReference>(&argument->node);
        const bool whole_array = name && name->resolution == Resolution::WholeArray;
        // An array parameter takes only a whole array, and a whole array goes only to such a
        // parameter.
        if (signature.parameter_is_array[index] != whole_array) {
            error(argument->position, "Parameter type mismatch");
            continue;
        }
        if (type.kind == TypeKind::None) continue;
        // A variable is passed by reference, so its type must be the parameter's; any other
        // expression is a temporary copy converted to the parameter's type.
        if (whole_array || is_reference(*argument)) {
            // With a LONG parameter, an INTEGER variable N% is an error, while N% + 1 is
            // converted. Two string variables match whatever their string kinds, but whole arrays
            // must agree in kind exactly. Records must also be of the same record type.
            const bool same = type.kind == parameter.kind || (is_string(type) && is_string(parameter) && !whole_array);
            if (!same || (type.kind == TypeKind::Record && type.record != parameter.record))
                error(argument->position, "Parameter type mismatch");
        } else {
            // convert reports a mismatch itself, for example a string expression given for a
            // numeric parameter.
            convert(argument, parameter);
        }
    }
}

}  // namespace basrun::compiler
