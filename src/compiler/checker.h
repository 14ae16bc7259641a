#pragma once
// Names, types, scopes and constants: annotates the parsed tree in place and fills the
// program's symbol, record, procedure and label tables.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/constant_value.h"
#include "compiler/diagnostics.h"
#include "compiler/routine_arguments.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

void check_program(Program& program, Diagnostics& diagnostics);

class Checker {
public:
    Checker(Program& program, Diagnostics& diagnostics);
    void run();

private:
    // One symbol table per scope: 0 is the module, 1 + n the procedure n.
    struct Scope {
        std::map<std::string, int> scalars;  // "NAME%" and the like
        std::map<std::string, int> arrays;
        std::map<std::string, int> declared_scalars;  // "DIM x AS ..." by bare name
        std::map<std::string, int> declared_arrays;
        std::map<std::string, int> constants;  // by bare name
        std::map<std::string, int> labels;
        int procedure = -1;
        int result_symbol = -1;  // a FUNCTION's or DEF FN's return value
    };
    enum class Access { Read, Write };
    enum class Usage { Value, Argument, PrintItem };

    // Declarations and scopes (checker.cpp)
    void collect(Block& block, int scope);
    void collect_labels(const Block& block, int scope);
    void collect_procedure(const Statement& statement, ProcedureDefinition* definition, Declare* declare);
    void collect_type(TypeDefinition& definition);
    Type default_type(const std::string& name) const;
    Type name_type(const std::string& name, char suffix, Position position);
    Type as_clause_type(AsClause& as_clause);
    std::string key(const std::string& name, Type type) const;
    Scope& scope() { return m_scopes[static_cast<std::size_t>(m_scope)]; }
    int add_symbol(Symbol symbol);
    int find_constant(const std::string& name) const;
    int find_scalar(const std::string& name, char suffix, Position position);
    int find_array(const std::string& name, char suffix, Position position);
    int declare_scalar(DeclaredName& name, Storage storage, Sharing sharing);
    int declare_array(DeclaredName& name, Storage storage, Sharing sharing, int dimensions, bool dynamic);
    int implicit_scalar(const std::string& name, char suffix, Position position);
    int implicit_array(const std::string& name, char suffix, int dimensions, Position position);
    Storage local_storage() const;
    int resolve_label(LabelReference& reference, int scope);
    int label_scope() const;
    void enter_procedure(int procedure, std::vector<Parameter>& parameters);
    void error(Position position, std::string message);

    // Expressions (check_expression.cpp)
    Type check_expression(ExpressionPointer& expression, Usage usage = Usage::Value);
    Type check_name(Expression& expression, NameReference& reference, Usage usage);
    Type check_variable(Expression& expression, NameReference& reference, Access access, Usage usage);
    Type check_fields(NameReference& reference, Type type, Position position);
    void check_subscripts(NameReference& reference, int symbol, Position position);
    Type check_builtin(Expression& expression, NameReference& reference, int index, Usage usage);
    // One argument of a built-in or of a statement that calls a routine; `routine_name` is
    // the built-in's or the statement's, for the messages.
    void check_argument(ExpressionPointer& value, ArgumentKind kind, std::string_view routine_name);
    void check_coordinate(std::optional<Coordinate>& coordinate, ArgumentKind kind, std::string_view name);
    Type check_unary(Expression& expression, Unary& unary);
    Type check_binary(Expression& expression, Binary& binary);
    void check_arguments(std::vector<ExpressionPointer>& arguments, const ProcedureSignature& signature,
                         Position position);
    void check_numeric(ExpressionPointer& expression, Type target);
    void check_string(ExpressionPointer& expression);
    void convert(ExpressionPointer& expression, Type target);
    bool is_reference(const Expression& expression) const;
    void fold(ExpressionPointer& expression);
    std::optional<std::int64_t> constant_integer(ExpressionPointer& expression);

    // Statements: one check per node (syntax_tree.h), in check_statement.cpp for executable
    // statements, check_declaration.cpp for declarations.
    void check_block(Block& block);
    void check_statement(Statement& statement);
#define BASRUN_DECLARE_CHECK(Node) void check(Statement&, Node&);
    BASRUN_STATEMENTS(BASRUN_DECLARE_CHECK, BASRUN_NO_KEYWORD)
#undef BASRUN_DECLARE_CHECK
    Type check_target(ExpressionPointer& target);
    void check_static_array(const Symbol& array, const std::vector<Position>& inverted);

    Program& m_program;
    Diagnostics& m_diagnostics;
    std::vector<Scope> m_scopes;
    int m_scope = 0;
    std::array<TypeKind, 26> m_default_types{};
    std::map<std::string, int> m_procedures;
    std::map<std::string, int> m_records;
    bool m_dynamic_arrays = false;
    int m_option_base = 0;
    int m_for_depth = 0;
    int m_do_depth = 0;
    // The procedure whose body is being checked, or -1 at module level.
    int m_procedure = -1;
    // FOR variables of the loops being checked, innermost last.
    std::vector<int> m_for_variables;
};

}  // namespace basrun::compiler
