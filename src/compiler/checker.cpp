/*
 * Builds the symbol, record, procedure and label tables of a parsed program and resolves names
 * against them. Each scope maps names to indexes into the program's tables; scope 0 is the module
 * and scope n + 1 belongs to procedure n. The collecting pass must finish before statements are
 * checked, since it numbers the procedures, sizes the scope list and enters the labels. The find
 * methods look a name up without creating it and give -1 when nothing visible matches, while the
 * declare and implicit methods add a symbol to the current scope. Errors go to the diagnostics,
 * and checking carries on with a fallback type or -1.
 */
#include "compiler/checker.h"

#include <utility>

namespace basrun::compiler {

namespace {

constexpr std::int64_t IMPLICIT_UPPER_BOUND = 10;

}  // namespace

void check_program(Program& program, Diagnostics& diagnostics) { Checker(program, diagnostics).run(); }

Checker::Checker(Program& program, Diagnostics& diagnostics) : m_program(program), m_diagnostics(diagnostics) {
    m_default_types.fill(TypeKind::Single);
}

// Two passes: the first learns every TYPE, SUB, FUNCTION, DECLARE and label, so calls and
// jumps may come before their targets; the second checks the statements in source order, the
// order in which DEFtype, $DYNAMIC and OPTION BASE take effect.
void Checker::run() {
    m_scopes.assign(1, Scope{});
    collect(m_program.body, 0);
    // Collecting has left the table as the last DEFtype set it. Without this reset, a name above
    // the first DEFtype would take the type of one further down.
    m_default_types.fill(TypeKind::Single);
    m_dynamic_arrays = false;
    check_block(m_program.body);
}

void Checker::error(Position position, std::string message) { m_diagnostics.report(position, std::move(message)); }

// The order matters: types and procedures are taken in source order, then the scopes are sized,
// and only then are labels entered, because a procedure's labels go into the scope its index
// selects. Only the block's own statements are searched for declarations, not the blocks nested in
// them.
void Checker::collect(Block& block, int scope) {
    for (auto& statement : block) {
        if (const auto* def = std::get_if<DefType>(&statement.node)) {
            // Both ends of a range are included, and letters must be upper case A to Z to index
            // the table. The defaults are tracked in this pass too, because an unsuffixed
            // parameter or FUNCTION name takes the type in force where it stands.
            for (const auto& range : def->ranges)
                for (char letter = range.first; letter <= range.last; ++letter)
                    m_default_types[static_cast<std::size_t>(letter - 'A')] = def->kind;
        } else if (auto* type = std::get_if<TypeDefinition>(&statement.node)) {
            collect_type(*type);
        } else if (auto* procedure = std::get_if<ProcedureDefinition>(&statement.node)) {
            if (procedure->kind != ProcedureKind::DefFn) collect_procedure(statement, procedure, nullptr);
        } else if (auto* declare = std::get_if<Declare>(&statement.node)) {
            collect_procedure(statement, nullptr, declare);
        }
    }
    // One scope for the module and one for each procedure: with 3 procedures there are 4 scopes,
    // and procedure 2 uses scope 3. collect_labels indexes this list, so it must have its full
    // size first.
    m_scopes.resize(m_program.procedures.size() + 1);
    for (std::size_t index = 0; index < m_program.procedures.size(); ++index)
        m_scopes[index + 1].procedure = static_cast<int>(index);
    collect_labels(block, scope);
}

// Enters the labels of a block and its nested blocks into one scope, so a label inside a loop or
// IF shares its names with the code around it. Names need be unique only within a scope.
void Checker::collect_labels(const Block& block, int scope) {
    for (const auto& statement : block) {
        if (const auto* label = std::get_if<LabelDefinition>(&statement.node)) {
            auto& labels = m_scopes[static_cast<std::size_t>(scope)].labels;
            // The first definition keeps the name; a later one is reported and gets no entry in
            // the program's label table.
            if (labels.count(label->name) != 0) {
                error(statement.position, "Duplicate label " + label->name);
                continue;
            }
            labels[label->name] = static_cast<int>(m_program.labels.size());
            m_program.labels.push_back({label->name, label->is_line_number, scope, statement.position});
            continue;
        }
        // A DEF FN belongs to the module-level code; a SUB or FUNCTION has its own labels.
        const auto* procedure = std::get_if<ProcedureDefinition>(&statement.node);
        if (procedure && procedure->kind != ProcedureKind::DefFn) {
            // A procedure's scope is its index plus 1. A name that was never collected has no
            // scope, so its body is passed over.
            if (auto found = m_procedures.find(procedure->name); found != m_procedures.end() && scope == 0)
                collect_labels(procedure->body, found->second + 1);
            continue;
        }
        for_each_nested_block(statement, [&](const Block& inner) { collect_labels(inner, scope); });
    }
}

// The record's name is entered only after its fields are resolved, so a field can use a TYPE
// defined earlier but not its own or a later one.
void Checker::collect_type(TypeDefinition& definition) {
    if (m_records.count(definition.name) != 0) {
        // The definition is located by its first field; with no fields there is only an empty
        // position to report.
        error(definition.fields.empty() ? Position{} : definition.fields.front().position,
              "Duplicate definition of TYPE " + definition.name);
        return;
    }
    Record record;
    record.name = definition.name;
    for (auto& field : definition.fields) {
        for (const auto& existing : record.fields)
            if (existing.name == field.name) error(field.position, "Duplicate definition of " + field.name);
        const auto type = as_clause_type(field.type);
        if (type.kind == TypeKind::String) error(field.position, "a field needs a fixed-length STRING * n");
        // (A variable-length field, reported above, takes no room.)
        const int size = type.kind == TypeKind::String ? 0 : size_of_type(m_program.records, type);
        // A field's offset is the size so far, with no padding. Fields of 2, 5 and 4 bytes get
        // offsets 0, 2 and 7, and the record's size becomes 11.
        record.fields.push_back({field.name, type, record.size});
        record.size += size;
    }
    // The index is read before the push, so it is the place the record is about to take.
    definition.record = static_cast<int>(m_program.records.size());
    m_records[definition.name] = definition.record;
    m_program.records.push_back(std::move(record));
}

// Exactly one of definition and declare is given, and the other is null. DECLAREs and definitions
// of one name, in either order, merge into a single signature whose index never changes. SUBs and
// FUNCTIONs share one name table, keyed without the suffix.
void Checker::collect_procedure(const Statement& statement, ProcedureDefinition* definition, Declare* declare) {
    ProcedureSignature signature;
    signature.kind = definition ? definition->kind : declare->kind;
    signature.name = definition ? definition->name : declare->name;
    const char suffix = definition ? definition->suffix : declare->suffix;
    signature.position = statement.position;
    if (signature.kind == ProcedureKind::Function)
        signature.result = name_type(signature.name, suffix, statement.position);
    auto& parameters = definition ? definition->parameters : declare->parameters;
    for (auto& parameter : parameters) {
        signature.parameters.push_back(parameter.type
                                           ? as_clause_type(*parameter.type)
                                           : name_type(parameter.name, parameter.suffix, parameter.position));
        signature.parameter_is_array.push_back(parameter.is_array);
    }
    signature.defined = definition != nullptr;
    // A definition's parameters are always known, even when it has none; a DECLARE's are known
    // only if it has a list.
    signature.parameters_known = definition != nullptr || declare->has_parameter_list;
    if (definition) signature.static_locals = definition->static_locals;

    auto found = m_procedures.find(signature.name);
    if (found == m_procedures.end()) {
        if (definition) definition->procedure = static_cast<int>(m_program.procedures.size());
        m_procedures[signature.name] = static_cast<int>(m_program.procedures.size());
        m_program.procedures.push_back(std::move(signature));
        return;
    }
    auto& existing = m_program.procedures[static_cast<std::size_t>(found->second)];
    // Only a second definition is a duplicate. Repeated DECLAREs go on to the comparison below.
    if (existing.defined && definition) {
        error(statement.position, "Duplicate definition of " + signature.name);
        return;
    }
    // A DECLARE without a parameter list promises nothing about the parameters.
    const bool compare_parameters = existing.parameters_known && signature.parameters_known;
    // The suffix is not part of the table's key, so a DECLARE of F% and a definition of F& meet
    // here and differ in result type. The earlier signature stays as it was.
    if (existing.kind != signature.kind || existing.result != signature.result ||
        (compare_parameters && (existing.parameters != signature.parameters ||
                                existing.parameter_is_array != signature.parameter_is_array))) {
        error(statement.position, "DECLARE does not match the definition of " + signature.name);
        return;
    }
    // The first list seen completes a signature that had none. After DECLARE SUB S and then
    // DECLARE SUB S (A%), later ones are compared with the single parameter A%.
    if (signature.parameters_known && !existing.parameters_known) {
        existing.parameters = signature.parameters;
        existing.parameter_is_array = signature.parameter_is_array;
        existing.parameters_known = true;
    }
    // The definition takes over the index its DECLARE was given, and its own position and STATIC
    // setting replace the DECLARE's.
    if (definition) {
        definition->procedure = found->second;
        existing.defined = true;
        existing.static_locals = signature.static_locals;
        existing.position = signature.position;
    }
}

Type Checker::default_type(const std::string& name) const {
    // An empty name, or one that starts with anything but A to Z, uses the entry for A, which
    // keeps the index within the 26 letters.
    const char first = name.empty() ? 'A' : name[0];
    const auto index = first >= 'A' && first <= 'Z' ? static_cast<std::size_t>(first - 'A') : 0;
    return Type{m_default_types[index]};
}

// A suffix outranks the DEFtype default, and '\0' means there is none. After DEFINT A-Z, X is an
// integer but X! is still a single.
Type Checker::name_type(const std::string& name, char suffix, Position) {
    return suffix != '\0' ? type_of_suffix(suffix) : default_type(name);
}

Type Checker::as_clause_type(AsClause& as_clause) {
    if (as_clause.kind == TypeKind::Record) {
        auto found = m_records.find(as_clause.record_name);
        if (found == m_records.end()) {
            error(as_clause.position, "Type not defined: " + as_clause.record_name);
            // The unknown type has been reported; a single lets checking continue with a valid
            // type.
            return SINGLE_TYPE;
        }
        return Type{TypeKind::Record, 0, found->second};
    }
    if (as_clause.kind == TypeKind::FixedString) {
        // A missing length and one that is not constant both end up without a value and get the
        // same error. The fallback length of 1 keeps the type within the permitted range.
        const auto value = as_clause.length ? constant_integer(as_clause.length) : std::nullopt;
        if (!value || *value < 1 || *value > 32767) {
            error(as_clause.position, "STRING * needs a constant length from 1 to 32767");
            return Type{TypeKind::FixedString, 1};
        }
        return Type{TypeKind::FixedString, static_cast<int>(*value)};
    }
    return Type{as_clause.kind};
}

// Makes the text under which a typed name is stored, so that variables differing only in type stay
// apart: X as an integer gives "X%". Record types have no suffix, so their index is used instead,
// as in "X@3".
std::string Checker::key(const std::string& name, Type type) const {
    if (type.kind == TypeKind::Record) return name + "@" + std::to_string(type.record);
    return name + suffix_of_type(type.kind);
}

int Checker::add_symbol(Symbol symbol) {
    m_program.symbols.push_back(std::move(symbol));
    return static_cast<int>(m_program.symbols.size()) - 1;
}

// Module-level code and DEF FN use module storage. In a SUB or FUNCTION, variables are static if
// the procedure is STATIC and local otherwise.
Storage Checker::local_storage() const {
    if (m_procedure < 0) return Storage::Module;
    const auto& procedure = m_program.procedures[static_cast<std::size_t>(m_procedure)];
    if (procedure.kind == ProcedureKind::DefFn) return Storage::Module;
    return procedure.static_locals == StaticLocals::Yes ? Storage::Static : Storage::Local;
}

// The current scope comes first, so a procedure's constant hides the module's of the same name.
// Module constants need no SHARED to be seen in a procedure.
int Checker::find_constant(const std::string& name) const {
    for (const auto* scope : {&m_scopes[static_cast<std::size_t>(m_scope)], &m_scopes[0]}) {
        auto found = scope->constants.find(name);
        if (found != scope->constants.end()) return found->second;
    }
    return -1;
}

namespace {

// A name's symbol in one scope's maps: by its declared ("AS") entry or by name and type.
int lookup(const std::map<std::string, int>& declared, const std::map<std::string, int>& typed, const std::string& name,
           const std::string& typed_key) {
    // The AS entry wins whatever type the key names, because such a variable is found by its bare
    // name.
    if (auto found = declared.find(name); found != declared.end()) return found->second;
    if (auto found = typed.find(typed_key); found != typed.end()) return found->second;
    return -1;
}

}  // namespace

// Looks in the current scope, then in the module's. A result of -1 means no variable is visible,
// not that an error was reported.
int Checker::find_scalar(const std::string& name, char suffix, Position position) {
    const auto typed_key = key(name, name_type(name, suffix, position));
    const bool in_sub =
        m_procedure >= 0 && m_program.procedures[static_cast<std::size_t>(m_procedure)].kind != ProcedureKind::DefFn;
    for (int scope_index : {m_scope, 0}) {
        const auto& scope = m_scopes[static_cast<std::size_t>(scope_index)];
        const int found = lookup(scope.declared_scalars, scope.scalars, name, typed_key);
        if (found < 0) continue;
        const auto& symbol = m_program.symbols[static_cast<std::size_t>(found)];
        // A SUB or FUNCTION sees a module variable only if it is SHARED; otherwise the search ends
        // as if there were none. DEF FN is exempt and sees them all.
        if (scope_index == 0 && m_scope != 0 && in_sub && symbol.sharing != Sharing::Shared) break;
        // A hit through the AS entry can disagree with the suffix used: after DIM X AS LONG, X and
        // X& are fine but X% is reported. Fixed-length strings count as strings, so X$ may name a
        // STRING * 5. The symbol is returned even after the error.
        if (suffix != '\0' && type_of_suffix(suffix).kind !=
                                  (symbol.type.kind == TypeKind::FixedString ? TypeKind::String : symbol.type.kind))
            error(position, "Duplicate definition: " + name + " is declared " + type_name(symbol.type));
        return found;
    }
    return -1;
}

int Checker::find_array(const std::string& name, char suffix, Position position) {
    const auto typed_key = key(name, name_type(name, suffix, position));
    const bool in_sub =
        m_procedure >= 0 && m_program.procedures[static_cast<std::size_t>(m_procedure)].kind != ProcedureKind::DefFn;
    // The same visibility rule as for scalars: the current scope, then the module's, where a SUB
    // or FUNCTION finds only SHARED arrays.
    for (int scope_index : {m_scope, 0}) {
        const auto& scope = m_scopes[static_cast<std::size_t>(scope_index)];
        const int found = lookup(scope.declared_arrays, scope.arrays, name, typed_key);
        if (found < 0) continue;
        if (scope_index == 0 && m_scope != 0 && in_sub &&
            m_program.symbols[static_cast<std::size_t>(found)].sharing != Sharing::Shared)
            break;
        return found;
    }
    return -1;
}

int Checker::declare_scalar(DeclaredName& name, Storage storage, Sharing sharing) {
    Symbol symbol;
    symbol.name = name.name;
    symbol.type = name.type ? as_clause_type(*name.type) : name_type(name.name, name.suffix, name.position);
    symbol.storage = storage;
    symbol.sharing = sharing;
    symbol.scope = m_scope;
    symbol.position = name.position;
    auto& tables = scope();
    const auto typed_key = key(name.name, symbol.type);
    // A% and A$ can exist side by side, but an AS declaration claims the bare name: DIM A AS
    // INTEGER is refused after either, and both are refused after it. A visible constant also
    // blocks the name.
    if (tables.scalars.count(typed_key) != 0 || tables.declared_scalars.count(name.name) != 0 ||
        (name.type && tables.scalars.count(name.name + '%') + tables.scalars.count(name.name + '&') +
                              tables.scalars.count(name.name + '!') + tables.scalars.count(name.name + '#') +
                              tables.scalars.count(name.name + '$') !=
                          0) ||
        find_constant(name.name) >= 0) {
        error(name.position, "Duplicate definition of " + name.name);
        // After an error the result is the existing variable of the same name and type if there is
        // one, otherwise -1, so callers must allow for -1.
        return tables.scalars.count(typed_key) ? tables.scalars[typed_key] : -1;
    }
    const int index = add_symbol(std::move(symbol));
    // An AS variable goes into both maps: by bare name, so that any use finds it, and by name and
    // type like the others.
    if (name.type) tables.declared_scalars[name.name] = index;
    tables.scalars[typed_key] = index;
    return index;
}

// Arrays have maps of their own, so an array and a scalar may share a name. The bounds are not set
// here; that is left to the caller. A duplicate gives -1.
int Checker::declare_array(DeclaredName& name, Storage storage, Sharing sharing, int dimensions, bool dynamic) {
    Symbol symbol;
    symbol.name = name.name;
    symbol.type = name.type ? as_clause_type(*name.type) : name_type(name.name, name.suffix, name.position);
    symbol.kind = SymbolKind::Array;
    symbol.storage = storage;
    symbol.sharing = sharing;
    symbol.scope = m_scope;
    symbol.dimensions = dimensions;
    symbol.is_dynamic = dynamic;
    symbol.position = name.position;
    auto& tables = scope();
    const auto typed_key = key(name.name, symbol.type);
    if (tables.arrays.count(typed_key) != 0 || tables.declared_arrays.count(name.name) != 0) {
        error(name.position, "Array already dimensioned: " + name.name);
        return -1;
    }
    const int index = add_symbol(std::move(symbol));
    if (name.type) tables.declared_arrays[name.name] = index;
    tables.arrays[typed_key] = index;
    return index;
}

int Checker::implicit_scalar(const std::string& name, char suffix, Position position) {
    DeclaredName declared;
    declared.name = name;
    declared.suffix = suffix;
    declared.position = position;
    // A DEF FN's own variables belong to the module, as the rest of module-level code.
    const auto saved = m_scope;
    // declare_scalar writes to the current scope and records it in the symbol, so the switch to
    // scope 0 must come before the call and be undone after it.
    if (m_procedure >= 0 && m_program.procedures[static_cast<std::size_t>(m_procedure)].kind == ProcedureKind::DefFn)
        m_scope = 0;
    const int index = declare_scalar(declared, local_storage(), Sharing::Local);
    m_scope = saved;
    return index;
}

int Checker::implicit_array(const std::string& name, char suffix, int dimensions, Position position) {
    DeclaredName declared;
    declared.name = name;
    declared.suffix = suffix;
    declared.position = position;
    declared.is_array = true;
    const auto saved = m_scope;
    if (m_procedure >= 0 && m_program.procedures[static_cast<std::size_t>(m_procedure)].kind == ProcedureKind::DefFn)
        m_scope = 0;
    // An array used without DIM has bounds 0 (or OPTION BASE) to 10 in each dimension. A
    // non-STATIC procedure's is made anew for each call, as its other arrays are.
    const auto storage = local_storage();
    // Only arrays in local storage are dynamic; those of the module, of DEF FN and of STATIC
    // procedures are not.
    const int index = declare_array(declared, storage, Sharing::Local, dimensions, storage == Storage::Local);
    // Every dimension gets the same bounds. With OPTION BASE 1 and two dimensions that is 1 to 10
    // twice, 100 elements; with base 0 it is 121. A failed declaration has no symbol to fill in.
    if (index >= 0)
        m_program.symbols[static_cast<std::size_t>(index)].bounds.assign(
            static_cast<std::size_t>(dimensions), ArrayBound{m_option_base, IMPLICIT_UPPER_BOUND});
    m_scope = saved;
    return index;
}

// Searches the given scope alone, with no fallback to the module, so a label in module-level code
// is not found from a procedure's scope. On failure the reference is left unchanged and the result
// is -1.
int Checker::resolve_label(LabelReference& reference, int scope_index) {
    const auto& labels = m_scopes[static_cast<std::size_t>(scope_index)].labels;
    auto found = labels.find(reference.name);
    if (found == labels.end()) {
        error(reference.position, "Label not defined: " + reference.name);
        return -1;
    }
    reference.label = found->second;
    return found->second;
}

}  // namespace basrun::compiler
