// Checking of declarations: DIM, REDIM, ERASE, CONST, COMMON, SHARED, STATIC, DEFtype, TYPE
// and the procedure definitions, whose bodies are checked in their own scopes.

#include <utility>

#include "compiler/checker.h"

namespace basrun::compiler {

namespace {

// The value is stored both as an integer and as a real, so the literal reads the same through
// either field. Its type is INTEGER whatever the value's size.
ExpressionPointer integer_literal(std::int64_t value, Position position) {
    return make_literal(ConstantValue{INTEGER_TYPE, value, static_cast<double>(value), {}}, position);
}

// A negative procedure means module level, so it is tested before the index is used and gives
// false for each kind.
bool in_procedure_kind(const Program& program, int procedure, ProcedureKind kind) {
    return procedure >= 0 && program.procedures[static_cast<std::size_t>(procedure)].kind == kind;
}

// One segment.
constexpr std::int64_t MAXIMUM_STATIC_ARRAY_BYTES = 65536;

}  // namespace

// Each array name goes through three steps: its bounds are completed and folded, the array is
// classed as static or dynamic, and then it either completes or reuses a symbol already visible or
// gets a new one. A scalar needs only its declaration.
void Checker::check(Statement& statement, DimStatement& dim) {
    // True in a SUB or FUNCTION only. A DEF FN body is excluded, so the rule below for arrays that
    // live as long as one call does not apply to it.
    const bool in_sub = m_procedure >= 0 && !in_procedure_kind(m_program, m_procedure, ProcedureKind::DefFn);
    if (dim.sharing == Sharing::Shared && m_scope != 0) error(statement.position, "DIM SHARED only at module level");
    for (auto& name : dim.names) {
        if (!name.is_array) {
            name.symbol = declare_scalar(name, local_storage(), dim.sharing);
            continue;
        }
        std::vector<ArrayBound> bounds;
        std::vector<Position> inverted;  // bounds the wrong way round: an error if the array is static
        bool constant = true;
        for (auto& bound : name.bounds) {
            // A missing lower bound takes the base in force at this point: after OPTION BASE 1,
            // DIM A(10) becomes 1 TO 10. The literal borrows the upper bound's position, so that
            // an error about it has a place in the source.
            if (!bound.lower) bound.lower = integer_literal(m_option_base, bound.upper->position);
            check_numeric(bound.lower, INTEGER_TYPE);
            check_numeric(bound.upper, INTEGER_TYPE);
            // Only an overflow is reported here. A bound that does not fold for another reason is
            // no error in itself; it makes the array dynamic.
            for (const auto* limit : {&bound.lower, &bound.upper})
                if (fold_constant(**limit).error == FoldError::Overflow) error((*limit)->position, "Overflow");
            // One bound without a constant value is enough to clear the flag for the whole array.
            // The bounds list is then shorter than the number of dimensions, which does no harm
            // because the list is used only for static arrays.
            const auto lower = constant_integer(bound.lower);
            const auto upper = constant_integer(bound.upper);
            if (lower && upper && *lower > *upper) inverted.push_back(bound.upper->position);
            if (lower && upper)
                bounds.push_back({*lower, *upper});
            else
                constant = false;
        }
        const int dimensions = static_cast<int>(name.bounds.size());
        // Local arrays of a non-STATIC procedure live as long as one call: always dynamic.
        const bool dynamic_bounds = m_dynamic_arrays || !constant;
        // With dynamic arrays not switched on, DIM A(10) at module level is static, while DIM A(N)
        // with a variable N is dynamic. REDIM gives a dynamic array even when its bounds are
        // constant.
        const bool dynamic =
            dim.kind == DimKind::Redim || dynamic_bounds || (in_sub && local_storage() == Storage::Local);
        int symbol = find_array(name.name, name.suffix, name.position);
        // An array found in another scope does not stop a DIM, which then declares a new one in
        // this scope. REDIM instead works on whichever array is visible, so a procedure can
        // redimension a shared one.
        const bool local_symbol = symbol >= 0 && m_program.symbols[static_cast<std::size_t>(symbol)].scope == m_scope;
        if (symbol >= 0 && (local_symbol || dim.kind == DimKind::Redim)) {
            auto& existing = m_program.symbols[static_cast<std::size_t>(symbol)];
            // COMMON, SHARED and STATIC name an array whose shape a later DIM gives. A STATIC
            // one keeps its elements between calls; a COMMON one is dimensioned where its DIM
            // stands, since another module may be the one that does it.
            if (existing.dimensions < 0 && dim.kind == DimKind::Dim) {
                // A count of -1 marks a shape not given yet. Storing the real count here makes a
                // second DIM of the same array take one of the branches below.
                existing.dimensions = dimensions;
                // The general rule is not used for Static storage because it may count a local
                // array in a SUB as dynamic. With constant bounds and dynamic arrays off, a STATIC
                // array therefore stays static, while a COMMON one is dynamic even with constant
                // bounds.
                existing.is_dynamic = existing.storage == Storage::Common || dynamic_bounds ||
                                      (existing.storage != Storage::Static && dynamic);
                // Bounds are kept only for a static array; for a dynamic one the list is emptied,
                // since its bounds come from the DIM at run time.
                existing.bounds = existing.is_dynamic ? std::vector<ArrayBound>{} : bounds;
                if (!existing.is_dynamic) check_static_array(existing, inverted);
            } else if (!existing.is_dynamic) {
                // A dynamic array may be dimensioned again once ERASE has freed it; while it is
                // still allocated the run-time says so.
                error(name.position, "Array already dimensioned: " + name.name);
            } else if (existing.dimensions >= 0 && existing.dimensions != dimensions) {
                // The count must match because the symbol holds one number of dimensions for the
                // whole program. While it is still -1, a REDIM with any count passes this test.
                error(name.position, "Wrong number of dimensions for " + name.name);
            }
            name.symbol = symbol;
            continue;
        }
        // REDIM at module level asks for Module storage outright instead of taking what
        // local_storage() gives.
        const auto storage = dim.kind == DimKind::Redim && m_scope == 0 ? Storage::Module : local_storage();
        symbol = declare_array(name, storage, dim.sharing, dimensions, dynamic);
        // A negative symbol means the declaration failed, so there is nothing to give bounds to.
        // The name keeps the negative number.
        if (symbol >= 0 && !dynamic) {
            auto& declared = m_program.symbols[static_cast<std::size_t>(symbol)];
            declared.bounds = bounds;
            check_static_array(declared, inverted);
        }
        name.symbol = symbol;
    }
}

// A static array's bounds are fixed here; a dynamic one's are checked by DIM at run time, where
// ON ERROR can trap them.
void Checker::check_static_array(const Symbol& array, const std::vector<Position>& inverted) {
    // Each inverted pair gets its own message, and the size is then not computed: 5 TO 1 would
    // give a factor of -3 and a meaningless product.
    for (const auto& position : inverted) error(position, "Subscript out of range");
    if (!inverted.empty()) return;
    std::int64_t bytes = size_of_type(m_program.records, array.type);
    // Both ends count, hence the + 1. An INTEGER array 0 TO 32767 has 32768 elements of 2 bytes,
    // exactly 65536, and is accepted; one more element is too big. The product is kept in 64 bits
    // so that it can exceed a segment and still be compared.
    for (const auto& bound : array.bounds) bytes *= bound.upper - bound.lower + 1;
    if (bytes > MAXIMUM_STATIC_ARRAY_BYTES) error(array.position, "Array too big: " + array.name);
}

void Checker::check(Statement&, EraseStatement& erase) {
    for (auto& name : erase.names) {
        name.symbol = find_array(name.name, name.suffix, name.position);
        if (name.symbol < 0) error(name.position, "Array not defined: " + name.name);
    }
}

void Checker::check(Statement& statement, OptionBase& option) {
    if (m_scope != 0) error(statement.position, "OPTION BASE only at module level");
    // The base acts in checking order: a DIM checked earlier already has its lower bound filled in
    // and keeps it.
    m_option_base = option.base;
}

void Checker::check(Statement&, ConstStatement& statement) {
    for (auto& constant : statement.constants) {
        const auto type = check_expression(constant.value);
        // An expression without a type defines no constant, and no further message is given for it
        // here.
        if (type.kind == TypeKind::None) continue;
        auto folded = fold_constant(*constant.value);
        // A suffix on the name decides the constant's type. The conversion can fail although the
        // expression itself folded, so the test below covers both steps.
        if (folded.value && constant.suffix != '\0')
            folded = convert_constant(*folded.value, type_of_suffix(constant.suffix));
        if (!folded.value) {
            error(constant.value->position, folded.error == FoldError::Overflow         ? "Overflow"
                                            : folded.error == FoldError::DivisionByZero ? "Division by zero"
                                                                                        : "Invalid constant");
            continue;
        }
        auto& tables = scope();
        // Only the current scope's tables are searched, so a procedure may reuse the name of a
        // module-level constant.
        if (tables.constants.count(constant.name) != 0 || tables.declared_scalars.count(constant.name) != 0) {
            error(constant.position, "Duplicate definition of " + constant.name);
            continue;
        }
        Symbol symbol;
        symbol.name = constant.name;
        symbol.kind = SymbolKind::Constant;
        // The type is that of the folded value after any conversion to the suffix, not the one
        // check_expression returned.
        symbol.type = folded.value->type;
        symbol.storage = m_scope == 0 ? Storage::Module : Storage::Local;
        symbol.scope = m_scope;
        symbol.constant_number = NumberLiteral{folded.value->integer, folded.value->real};
        symbol.constant_string = folded.value->text;
        symbol.position = constant.position;
        constant.symbol = add_symbol(std::move(symbol));
        tables.constants[constant.name] = constant.symbol;
        // The expression is replaced by its value, so later passes find a plain literal. The old
        // expression's position is passed on to it.
        constant.value = make_literal(*folded.value, constant.value->position);
    }
}

void Checker::check(Statement& statement, VariableList& list) {
    const bool in_sub = m_scope != 0 && !in_procedure_kind(m_program, m_procedure, ProcedureKind::DefFn);
    switch (list.kind) {
        case VariableListKind::Common:
            if (m_scope != 0) {
                error(statement.position, "COMMON only at module level");
                return;
            }
            for (auto& name : list.names) {
                // A COMMON array starts with -1 dimensions and as dynamic; a later DIM fills in
                // the count.
                name.symbol = name.is_array ? declare_array(name, Storage::Common, list.sharing, -1, true)
                                            : declare_scalar(name, Storage::Common, list.sharing);
                if (name.symbol >= 0)
                    m_program.symbols[static_cast<std::size_t>(name.symbol)].common_block = list.block;
            }
            return;
        case VariableListKind::Static:
            if (m_scope == 0) {
                error(statement.position, "STATIC only inside SUB, FUNCTION or DEF FN");
                return;
            }
            for (auto& name : list.names)
                name.symbol = name.is_array ? declare_array(name, Storage::Static, Sharing::Local, -1, false)
                                            : declare_scalar(name, Storage::Static, Sharing::Local);
            return;
        case VariableListKind::Shared: break;
    }
    if (!in_sub) {
        error(statement.position, "SHARED only inside SUB or FUNCTION");
        return;
    }
    // The module variable, created there when module code has not used it yet, becomes
    // visible under its name in this procedure.
    for (auto& name : list.names) {
        // Lookup and declaration work on the current scope, so the checker steps out to module
        // level for them. Both members must be restored before scope() is called below, or the
        // name would be entered in the module's tables instead of the procedure's.
        const auto saved = std::exchange(m_scope, 0);
        const auto saved_procedure = std::exchange(m_procedure, -1);
        int symbol = name.is_array ? find_array(name.name, name.suffix, name.position)
                                   : find_scalar(name.name, name.suffix, name.position);
        if (symbol < 0)
            symbol = name.is_array ? declare_array(name, Storage::Module, Sharing::Local, -1, false)
                                   : declare_scalar(name, Storage::Module, Sharing::Local);
        m_scope = saved;
        m_procedure = saved_procedure;
        name.symbol = symbol;
        if (symbol < 0) continue;
        const auto& shared = m_program.symbols[static_cast<std::size_t>(symbol)];
        auto& tables = scope();
        // The key uses the type of the module's symbol, not the one the SHARED statement spells.
        // The entry holds the same symbol number, so both scopes refer to one variable.
        const auto typed_key = key(name.name, shared.type);
        if (name.is_array) {
            tables.arrays[typed_key] = symbol;
            if (name.type) tables.declared_arrays[name.name] = symbol;
        } else {
            tables.scalars[typed_key] = symbol;
            if (name.type) tables.declared_scalars[name.name] = symbol;
        }
    }
}

void Checker::check(Statement&, DefType& def) {
    // The table is indexed from 'A', so a range A-C sets entries 0 to 2. The letters must be upper
    // case to stay inside it.
    for (const auto& range : def.ranges)
        for (char letter = range.first; letter <= range.last; ++letter)
            m_default_types[static_cast<std::size_t>(letter - 'A')] = def.kind;
}

void Checker::check(Statement& statement, TypeDefinition& definition) {
    if (definition.record < 0) error(statement.position, "TYPE definition only at module level");
}

void Checker::check(Statement& statement, Declare&) {
    if (m_scope != 0) error(statement.position, "DECLARE only at module level");
}

// Parameters become symbols of the procedure's scope; a FUNCTION or DEF FN also gets the
// variable its name is assigned to.
void Checker::enter_procedure(int procedure, std::vector<Parameter>& parameters) {
    m_procedure = procedure;
    // Scope 0 is the module, so procedure 0 has scope 1. Neither member is restored here; the
    // caller saves them first.
    m_scope = procedure + 1;
    const auto& signature = m_program.procedures[static_cast<std::size_t>(procedure)];
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        auto& parameter = parameters[index];
        DeclaredName declared;
        declared.position = parameter.position;
        declared.name = parameter.name;
        declared.suffix = parameter.suffix;
        declared.is_array = parameter.is_array;
        // The type was resolved into the signature already; the copy only marks an AS name.
        if (parameter.type) {
            // The clause built here carries no length expression, so a STRING * n parameter is
            // declared as a plain STRING and gets its real type back from the signature below.
            const auto kind = parameter.type->kind == TypeKind::FixedString ? TypeKind::String : parameter.type->kind;
            declared.type = AsClause{parameter.type->position, kind, nullptr, parameter.type->record_name};
        }
        parameter.symbol = parameter.is_array ? declare_array(declared, Storage::Parameter, Sharing::Local, -1, true)
                                              : declare_scalar(declared, Storage::Parameter, Sharing::Local);
        // A STRING * n parameter type has been resolved once already; keep that type.
        // (A duplicate definition may have other parameters than the signature.)
        if (parameter.symbol >= 0 && index < signature.parameters.size())
            m_program.symbols[static_cast<std::size_t>(parameter.symbol)].type = signature.parameters[index];
    }
    if (signature.kind != ProcedureKind::Sub) {
        Symbol result;
        result.name = signature.name;
        result.type = signature.result;
        result.storage = Storage::Local;
        result.scope = m_scope;
        result.position = signature.position;
        scope().result_symbol = add_symbol(std::move(result));
    }
}

// SUB and FUNCTION arrive with their procedure number already set, whereas a DEF FN is registered
// here, when its definition is reached. Both then have their body checked in their own scope.
void Checker::check(Statement& statement, ProcedureDefinition& definition) {
    int procedure = -1;
    if (definition.kind == ProcedureKind::DefFn) {
        const auto result = name_type(definition.name, definition.suffix, statement.position);
        // The result type is part of the key, so two DEF FN names that differ only in type are
        // separate functions.
        const auto function_key = key(definition.name, result);
        if (m_procedures.count(function_key) != 0) {
            error(statement.position, "Duplicate definition of " + definition.name);
            return;
        }
        ProcedureSignature signature;
        signature.kind = ProcedureKind::DefFn;
        signature.name = definition.name;
        signature.result = result;
        for (auto& parameter : definition.parameters) {
            if (parameter.is_array) error(parameter.position, "a DEF FN parameter cannot be an array");
            signature.parameters.push_back(parameter.type
                                               ? as_clause_type(*parameter.type)
                                               : name_type(parameter.name, parameter.suffix, parameter.position));
            signature.parameter_is_array.push_back(false);
        }
        signature.defined = true;
        signature.position = statement.position;
        // The number is the size before the push, and one scope is added for each procedure, which
        // keeps scope number = procedure + 1. With two procedures and three scopes, the new one
        // becomes procedure 2 with scope 3.
        procedure = static_cast<int>(m_program.procedures.size());
        m_procedures[function_key] = procedure;
        m_program.procedures.push_back(std::move(signature));
        m_scopes.emplace_back();
        m_scopes.back().procedure = procedure;
    } else {
        // Unset for a duplicate or for a definition in the wrong place; both are reported.
        if (definition.procedure < 0 || m_scope != 0) return;
        procedure = definition.procedure;
    }
    definition.procedure = procedure;
    const auto saved_scope = m_scope;
    const auto saved_procedure = m_procedure;
    // Loops open around the definition do not count as open inside its body, so both depths start
    // at zero and are put back afterwards.
    const auto saved_for = std::exchange(m_for_depth, 0);
    const auto saved_do = std::exchange(m_do_depth, 0);
    enter_procedure(procedure, definition.parameters);
    check_block(definition.body);
    m_scope = saved_scope;
    m_procedure = saved_procedure;
    m_for_depth = saved_for;
    m_do_depth = saved_do;
}

}  // namespace basrun::compiler
