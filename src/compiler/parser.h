#pragma once
// Tokens to a syntax tree. Every error is reported and the parser resynchronises at the next
// statement, so one run reports as many errors as it can find.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "abi/file_record.h"
#include "compiler/diagnostics.h"
#include "compiler/syntax_tree.h"
#include "compiler/token.h"

namespace basrun::compiler {

// Returns the text of an $INCLUDE file, or nothing when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& file_name)>;

// Parses a whole program into program.body; program.files receives the file names.
void parse_program(std::string_view source, std::string file_name, const IncludeReader& reader, Program& program,
                   Diagnostics& diagnostics);

// Appends a statement of kind `node` at `position`.
template <typename Node>
void push(Block& block, Position position, Node node) {
    Statement statement;
    statement.position = position;
    statement.node = std::move(node);
    block.push_back(std::move(statement));
}

class Parser {
public:
    static constexpr int MAXIMUM_EXPRESSION_DEPTH = 100;
    static constexpr int MAXIMUM_BLOCK_DEPTH = 60;
    static constexpr int MAXIMUM_INCLUDED_FILES = 50;
    // Operators in one statement: bounds the depth of a chain such as 1+1+1+...
    static constexpr int MAXIMUM_OPERATORS = 1000;

    Parser(std::vector<Token> tokens, const IncludeReader& reader, Program& program, Diagnostics& diagnostics);
    void parse_module();

    // Also used on its own by tests.
    ExpressionPointer parse_expression();

private:
    using StatementParser = void (Parser::*)(Block&);
    struct StatementEntry {
        const char* keyword;
        StatementParser parse;
    };
    static const std::vector<StatementEntry>& statement_table();

    // Tokens (parser.cpp)
    const Token& current() const { return m_tokens[m_index]; }
    const Token& peek(std::size_t ahead) const;
    void advance();
    bool accept_keyword(const char* word);
    bool accept_symbol(const char* symbol);
    bool expect_keyword(const char* word);
    bool expect_symbol(const char* symbol);
    bool at_statement_end() const;
    void error(Position position, std::string message);
    void error_here(std::string message);
    // A reserved word where a name was expected is reported as such, not as a syntax error.
    void error_expected_name(std::string message);
    void skip_to_statement_end();
    void skip_to_line_end();
    void expand_include(const Token& metacommand);
    Statement make_statement(Position position) const;

    // Blocks (parser.cpp)
    enum class Closer {
        None,
        Else,
        ElseIf,
        EndIf,
        Case,
        EndSelect,
        Next,
        Wend,
        Loop,
        EndSub,
        EndFunction,
        EndDef,
        EndType
    };
    Closer closer_here() const;
    void parse_block(Block& block);
    void parse_line_start(Block& block);
    void parse_statement(Block& block);
    void parse_inline_statements(Block& block);
    void finish_statement();
    void report_stray_closer(Closer closer);
    bool expect_closer(Closer closer, const char* opener_name);

    // Expressions (parse_expression.cpp)
    ExpressionPointer parse_binary_level(int level);
    ExpressionPointer parse_not();
    ExpressionPointer parse_negation();
    ExpressionPointer parse_power();
    ExpressionPointer parse_atom();
    ExpressionPointer parse_name_reference();
    ExpressionPointer make_error_expression(Position position);
    // With `file_number_after_first`, a "#" may stand before the second expression.
    std::vector<ExpressionPointer> parse_expression_list(bool file_number_after_first = false);
    bool looks_like_assignment() const;
    std::optional<LabelReference> parse_label_reference();

    // One member per statement keyword (syntax_tree.h), called after the keyword: in
    // parse_statement.cpp for executable statements, parse_declaration.cpp for declarations.
#define BASRUN_DECLARE_PARSE(word, parse) void parse(Block& block);
    BASRUN_STATEMENTS(BASRUN_NO_NODE, BASRUN_DECLARE_PARSE)
#undef BASRUN_DECLARE_PARSE

    // Statements (parse_statement.cpp)
    void parse_assignment(Block& block);
    // PRINT and LPRINT after the file number: USING and the items.
    void parse_print_items(Block& block, PrintStatement print);
    void parse_implicit_call(Block& block);
    void parse_routine_statement(Block& block, int row);
    void parse_set(Block& block, Justify justify);
    // INPUT and LINE INPUT after their keywords; DATE$ = and TIME$ = after the name.
    void parse_input_statement(Block& block, bool line);
    // WIDTH #n, w, WIDTH device$, w and WIDTH LPRINT w; the screen's WIDTH is a routine row.
    void parse_width(Block& block);
    void parse_clock_assignment(Block& block, ClockPart part);
    // (x, y), or STEP (x, y) where `step` allows it.
    std::optional<Coordinate> parse_coordinate(bool step);
    // (x1, y1)-(x2, y2); false after an error.
    bool parse_corners(std::optional<Coordinate>& from, std::optional<Coordinate>& to);
    // Variables separated by commas, at least one.
    std::vector<ExpressionPointer> parse_targets();
    void parse_case_test(CaseClause& clause);
    void parse_if_body(Block& body);

    // The clauses of OPEN, and GET and PUT of files (parse_file_statement.cpp).
    bool accept_clause_word(std::string_view word);
    abi::OpenAccess parse_access_words();
    void parse_record(Block& block, bool put);
    void parse_lock_statement(Block& block, bool unlock);
    // STEP, or a parenthesis with a comma inside: the coordinates of graphics GET and PUT.
    bool graphics_coordinates_follow() const;

    // Declarations (parse_declaration.cpp)
    void parse_dim_list(Block& block, DimKind kind);
    void parse_variable_list(Block& block, VariableListKind kind, Sharing sharing, std::string common_block = {});
    void parse_def_type(Block& block, TypeKind kind);
    void parse_procedure(Block& block, ProcedureKind kind);
    std::optional<AsClause> parse_as_clause();
    // COMMON, SHARED and STATIC name arrays with "()" only.
    enum class Bounds { Allowed, Ignored };
    std::optional<DeclaredName> parse_declared_name(Bounds bounds);
    std::vector<Parameter> parse_parameters();

    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
    const IncludeReader& m_reader;
    Program& m_program;
    Diagnostics& m_diagnostics;
    Position m_statement_position;
    bool m_statement_failed = false;
    int m_expression_depth = 0;
    int m_operator_count = 0;
    bool count_operator(Position position);
    int m_block_depth = 0;
    int m_procedure_depth = 0;
    int m_included_files = 0;
    // Inside a one-line IF, ELSE ends the statement list.
    int m_single_line_if_depth = 0;
    // After "NEXT i, j" closed the inner FOR, the ", j" still has to close the outer one.
    bool m_next_continues = false;
};

}  // namespace basrun::compiler
