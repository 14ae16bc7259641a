#pragma once
// The syntax tree. The parser builds it; the checker fills in the annotations (types,
// resolutions, symbol and label indexes) and wraps operands in Conversion nodes, so that a code
// generator walking it needs none of the language's typing rules.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/types.h"

namespace basrun::compiler {

struct Expression;
struct Statement;
using ExpressionPointer = std::unique_ptr<Expression>;
using Block = std::vector<Statement>;

// ---------------------------------------------------------------------------------------------
// Expressions

struct NumberLiteral {
    std::int64_t integer = 0;  // INTEGER and LONG literals
    double real = 0.0;         // every literal
};

struct StringLiteral {
    std::string value;
};

// What a name in an expression turned out to be; set by the checker.
enum class Resolution {
    Unresolved,
    Variable,      // scalar: symbol
    ArrayElement,  // symbol, arguments are the subscripts
    WholeArray,    // "a()" or an array name given to LBOUND/UBOUND/ERASE
    Constant,      // symbol; only left on targets the checker rejects: uses become literals
    FunctionCall,  // procedure
    DefFnCall,     // procedure
    BuiltinCall,   // builtin
};

// A name with optional parenthesised arguments and record fields: a variable, an array
// element, a constant, or a call of a FUNCTION, DEF FN or built-in function. The parser cannot
// tell these apart; the checker can.
struct NameReference {
    std::string name;  // upper-cased, without suffix; may contain dots
    char suffix = '\0';
    bool has_parentheses = false;
    std::vector<ExpressionPointer> arguments;
    std::vector<std::string> fields;  // ".field" parts after a subscript or after a record name
    // Checker annotations.
    Resolution resolution = Resolution::Unresolved;
    int symbol = -1;
    int procedure = -1;
    int builtin = -1;
    // Fixed offsets of the fields within the record, one per entry of fields.
    std::vector<int> field_offsets;
};

enum class UnaryOperator { Negate, Not };

enum class BinaryOperator {
    Power,
    Multiply,
    Divide,
    IntegerDivide,
    Modulo,
    Add,
    Subtract,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

constexpr bool is_relational(BinaryOperator op) {
    return op == BinaryOperator::Equal || op == BinaryOperator::NotEqual || op == BinaryOperator::Less ||
           op == BinaryOperator::Greater || op == BinaryOperator::LessEqual || op == BinaryOperator::GreaterEqual;
}

struct Unary {
    UnaryOperator op;
    ExpressionPointer operand;
};

struct Binary {
    BinaryOperator op;
    ExpressionPointer left;
    ExpressionPointer right;
    // Checker: the type both operands have been converted to (for a comparison this differs
    // from the result type).
    Type operand_type;
};

// Inserted by the checker: the operand's value converted to this expression's type.
struct Conversion {
    ExpressionPointer operand;
};

enum class Grouping { None, Parenthesized };

struct Expression {
    Position position;
    std::variant<NumberLiteral, StringLiteral, NameReference, Unary, Binary, Conversion> node;
    // The parser notes parentheses: "(x)" passed as an argument is a copy, not a reference.
    Grouping grouping = Grouping::None;
    // Checker: the result type. A literal's type is set by the parser from its form.
    Type type;
};

// ---------------------------------------------------------------------------------------------
// Declarations shared by several statements

// "AS INTEGER", "AS STRING * 10", "AS record": record_name is set for a user type.
struct AsClause {
    Position position;
    TypeKind kind = TypeKind::None;
    ExpressionPointer length;  // STRING * length
    std::string record_name;
};

struct Bound {
    ExpressionPointer lower;  // null: OPTION BASE
    ExpressionPointer upper;
};

struct DeclaredName {
    Position position;
    std::string name;
    char suffix = '\0';
    bool is_array = false;      // "a()" or bounds given
    std::vector<Bound> bounds;  // empty for a scalar or an "a()" reference
    std::optional<AsClause> type;
    int symbol = -1;  // checker
};

struct Parameter {
    Position position;
    std::string name;
    char suffix = '\0';
    bool is_array = false;
    std::optional<AsClause> type;
    int symbol = -1;  // checker
};

// ---------------------------------------------------------------------------------------------
// Statements

// A line number or a "name:" label in front of a statement.
struct LabelDefinition {
    std::string name;  // the digits for a line number
    bool is_line_number = false;
    int label = -1;  // checker: index into Program::labels
};

// A GOTO/GOSUB/RESUME/THEN target. "0" in ON ERROR GOTO 0 is kept as the name "0".
struct LabelReference {
    Position position;
    std::string name;
    int label = -1;  // checker
};

struct Assignment {
    ExpressionPointer target;  // a NameReference (MID$(...) for the MID$ statement)
    ExpressionPointer value;
};

enum class PrintSeparator { None, Semicolon, Comma };
struct PrintItem {
    ExpressionPointer value;  // null for a bare separator
    PrintSeparator separator = PrintSeparator::None;
};
struct PrintStatement {
    bool printer = false;            // LPRINT
    ExpressionPointer file;          // PRINT #n: the file number; null for the console
    ExpressionPointer using_format;  // PRINT USING's format; null for a plain PRINT
    std::vector<PrintItem> items;
};
struct WriteStatement {
    ExpressionPointer file;        // WRITE #n: the file number; null for the console
    std::vector<PrintItem> items;  // every value present; the last one's separator None
};

struct IfBranch {
    ExpressionPointer condition;
    Block body;
};
enum class IfForm { SingleLine, Block };
struct IfStatement {
    IfForm form = IfForm::Block;
    std::vector<IfBranch> branches;  // IF, then each ELSEIF
    Block else_body;
};

enum class CaseTestKind { Value, Range, Is };
struct CaseTest {
    CaseTestKind kind = CaseTestKind::Value;
    BinaryOperator comparison = BinaryOperator::Equal;  // Is
    ExpressionPointer first;
    ExpressionPointer last;  // Range
    // Checker: the type the subject and the values are compared in; the values are already
    // converted to it, the subject is converted by the code generator when it differs.
    Type comparison_type;
};
struct CaseClause {
    Position position;
    bool is_else = false;
    std::vector<CaseTest> tests;
    Block body;
};
struct SelectCase {
    ExpressionPointer subject;
    std::vector<CaseClause> clauses;
};

struct ForLoop {
    ExpressionPointer variable;
    ExpressionPointer start;
    ExpressionPointer end;
    ExpressionPointer step;  // null: 1
    Block body;
    Position next_position;  // the NEXT that closes it (line 0: none)
};

struct WhileLoop {
    ExpressionPointer condition;
    Block body;
};

enum class LoopTest { None, WhileAtTop, UntilAtTop, WhileAtBottom, UntilAtBottom };
struct DoLoop {
    LoopTest test = LoopTest::None;
    ExpressionPointer condition;
    Block body;
};

enum class ExitKind { For, Do, Sub, Function, Def };
struct ExitStatement {
    ExitKind kind;
};

enum class JumpKind { Goto, Gosub };
struct Jump {
    JumpKind kind;
    LabelReference target;
};
struct OnJump {
    JumpKind kind;
    ExpressionPointer selector;
    std::vector<LabelReference> targets;
};
struct ReturnStatement {
    std::optional<LabelReference> target;
};

struct OnErrorGoto {
    LabelReference target;  // "0" disables the handler
};
enum class ResumeKind { Retry, Next, Label };  // RESUME and RESUME 0 retry
struct ResumeStatement {
    ResumeKind kind = ResumeKind::Retry;
    std::optional<LabelReference> target;
};

// A statement that is one call of a run-time routine, as its row in routine_statements.cpp
// says: END, STOP, SYSTEM, TRON, TROFF, ERROR n, POKE a, v.
struct RoutineStatement {
    int description = -1;                      // the row
    std::vector<ExpressionPointer> arguments;  // one per argument of the row; null: left out
};

enum class DimKind { Dim, Redim };
enum class Sharing { Local, Shared };
struct DimStatement {
    DimKind kind = DimKind::Dim;
    Sharing sharing = Sharing::Local;
    std::vector<DeclaredName> names;
};
struct EraseStatement {
    std::vector<DeclaredName> names;
};
struct OptionBase {
    int base = 0;
};

struct ConstantDefinition {
    Position position;
    std::string name;
    char suffix = '\0';
    ExpressionPointer value;
    int symbol = -1;  // checker
};
struct ConstStatement {
    std::vector<ConstantDefinition> constants;
};

enum class VariableListKind { Common, Shared, Static };
// COMMON [SHARED] list, SHARED list and STATIC list inside a procedure.
struct VariableList {
    VariableListKind kind;
    Sharing sharing = Sharing::Local;  // COMMON SHARED
    std::vector<DeclaredName> names;
    std::string block;  // COMMON /name/: the block's name; empty for the blank COMMON
};

struct LetterRange {
    char first;
    char last;
};
struct DefType {
    TypeKind kind;
    std::vector<LetterRange> ranges;
};

struct FieldDefinition {
    Position position;
    std::string name;
    AsClause type;
};
struct TypeDefinition {
    std::string name;
    std::vector<FieldDefinition> fields;
    int record = -1;  // checker
};

enum class ProcedureKind { Sub, Function, DefFn };
enum class StaticLocals { No, Yes };
// SUB, FUNCTION or DEF FN definition (DEF FN: body holds "FNname = expression" for the
// one-line form).
struct ProcedureDefinition {
    ProcedureKind kind = ProcedureKind::Sub;
    std::string name;
    char suffix = '\0';
    std::vector<Parameter> parameters;
    StaticLocals static_locals = StaticLocals::No;
    Block body;
    // Where END SUB, END FUNCTION or END DEF stands (the definition itself for a one-line DEF
    // FN): the exit code gets a line of its own, so RESUME NEXT after the body's last statement
    // has somewhere to go.
    Position end_position;
    int procedure = -1;  // checker
};
struct Declare {
    ProcedureKind kind = ProcedureKind::Sub;
    std::string name;
    char suffix = '\0';
    std::vector<Parameter> parameters;
    bool has_parameter_list = false;
};

enum class CallSyntax { Keyword, Implicit };
struct CallStatement {
    CallSyntax syntax = CallSyntax::Keyword;
    std::string name;
    std::vector<ExpressionPointer> arguments;
    int procedure = -1;  // checker
};

struct DefSeg {
    ExpressionPointer segment;  // null: the default data segment
};
enum class Justify { Left, Right };
struct SetStatement {  // LSET and RSET
    Justify justify;
    ExpressionPointer target;
    ExpressionPointer value;
};
struct SwapStatement {
    ExpressionPointer first;
    ExpressionPointer second;
};

// INPUT and LINE INPUT, from the console or (with `file`) after an INPUT # start.
struct InputStatement {
    bool line = false;                  // LINE INPUT
    ExpressionPointer file;             // INPUT #n: the file number; null for the console
    std::optional<std::string> prompt;  // the literal before the variables
    bool no_question = false;           // the prompt was followed by a comma
    bool keep_line = false;             // INPUT; : no newline after Enter
    std::vector<ExpressionPointer> targets;
};
struct ReadStatement {
    std::vector<ExpressionPointer> targets;
};
// The items as written; the code generator collects the module's DATA into its DataList.
struct DataStatement {
    std::string text;
};
struct RestoreStatement {
    std::optional<LabelReference> target;
};
struct RandomizeStatement {
    ExpressionPointer seed;  // null: ask for it
};
// DATE$ = text and TIME$ = text.
enum class ClockPart { Date, Time };
struct ClockAssignment {
    ClockPart part;
    ExpressionPointer value;
};

// OPEN name FOR mode [ACCESS a] [lock] AS [#]n [LEN = r], and OPEN mode$, [#]n, name$ [, r].
struct OpenStatement {
    ExpressionPointer name;
    ExpressionPointer file;
    ExpressionPointer record_length;  // null: no LEN=
    ExpressionPointer short_mode;     // the short form's mode string; null for the full form
    uint16_t mode_word = 0;           // the full form's mode, ACCESS and lock (abi/file_record.h)
};
// CLOSE [[#]n {, [#]n}]: no numbers closes every file.
struct CloseStatement {
    std::vector<ExpressionPointer> files;
};
// WIDTH #n, w and WIDTH device$, w.
struct WidthStatement {
    bool file = false;
    bool printer = false;      // WIDTH LPRINT: only the width
    ExpressionPointer target;  // the file number or the device name
    ExpressionPointer width;
};
// A point of a graphics statement: (x, y) or STEP (x, y), an offset from the graphics cursor.
struct Coordinate {
    bool step = false;
    ExpressionPointer x, y;
};
// VIEW PRINT [top TO bottom]; VIEW [SCREEN] (x1, y1)-(x2, y2) [, [fill] [, border]]; VIEW.
enum class ViewKind { Print, Graphics };
struct ViewStatement {
    ViewKind kind = ViewKind::Graphics;
    bool screen = false;
    ExpressionPointer top, bottom;       // VIEW PRINT; both null without arguments
    std::optional<Coordinate> from, to;  // VIEW; none without arguments
    ExpressionPointer fill, border;      // null: left out
};
// WINDOW [SCREEN] (x1, y1)-(x2, y2); WINDOW.
struct WindowStatement {
    bool screen = false;
    std::optional<Coordinate> from, to;
};

// GET and PUT of a file: GET [#]n [, [r] [, v]]. GET or PUT followed by coordinates is the
// graphics statement.
struct RecordStatement {
    bool put = false;
    ExpressionPointer file;
    ExpressionPointer position;  // none: the next record or byte
    ExpressionPointer variable;  // none: the record buffer
};
// FIELD [#]n, w AS s$ {, w AS s$}.
struct FieldItem {
    ExpressionPointer width;
    ExpressionPointer variable;
};
struct FieldStatement {
    ExpressionPointer file;
    std::vector<FieldItem> items;
};
// LOCK and UNLOCK [#]n [, r | , [r1] TO r2]: the whole file without a range; r alone is r TO r.
struct LockStatement {
    bool unlock = false;
    ExpressionPointer file;
    bool range = false;
    ExpressionPointer first;  // none after the comma: 1
    ExpressionPointer last;   // none: the first alone
};

enum class MetacommandKind { Dynamic, Static };
struct Metacommand {
    MetacommandKind kind;
};

// Every kind of statement, once, with the keywords that start it and the Parser member that
// parses what follows the keyword. NODE makes the Statement variant, and the checker, the code
// generator and the tree printer have one overload per node, so a node that misses one does not
// build; KEYWORD makes the parser's statement table and the reserved words. A statement that is
// one routine call is a row of routine_statements.cpp instead.
#define BASRUN_STATEMENTS(NODE, KEYWORD)                                                                             \
    NODE(LabelDefinition)                                                                                            \
    NODE(Assignment)                                                                                                 \
    KEYWORD("LET", parse_let)                                                                                        \
    NODE(PrintStatement)                                                                                             \
    KEYWORD("PRINT", parse_print)                                                                                    \
    KEYWORD("LPRINT", parse_lprint)                                                                                  \
    NODE(WriteStatement)                                                                                             \
    KEYWORD("WRITE", parse_write) NODE(IfStatement) KEYWORD("IF", parse_if) NODE(SelectCase)                         \
        KEYWORD("SELECT", parse_select) NODE(ForLoop) KEYWORD("FOR", parse_for) NODE(WhileLoop)                      \
            KEYWORD("WHILE", parse_while) NODE(DoLoop) KEYWORD("DO", parse_do) NODE(ExitStatement)                   \
                KEYWORD("EXIT", parse_exit) NODE(Jump) KEYWORD("GOTO", parse_goto) KEYWORD("GOSUB", parse_gosub)     \
                    NODE(OnJump) KEYWORD("ON", parse_on) /* and ON ERROR GOTO */                                     \
        NODE(ReturnStatement) KEYWORD("RETURN", parse_return) NODE(OnErrorGoto) NODE(ResumeStatement)                \
            KEYWORD("RESUME", parse_resume) NODE(RoutineStatement) NODE(DimStatement) KEYWORD("DIM", parse_dim)      \
                KEYWORD("REDIM", parse_redim) NODE(EraseStatement) KEYWORD("ERASE", parse_erase) NODE(OptionBase)    \
                    KEYWORD("OPTION", parse_option) NODE(ConstStatement) KEYWORD("CONST", parse_const)               \
                        NODE(VariableList) KEYWORD("COMMON", parse_common) KEYWORD("SHARED", parse_shared)           \
                            KEYWORD("STATIC", parse_static) NODE(DefType) KEYWORD("DEFINT", parse_defint)            \
                                KEYWORD("DEFLNG", parse_deflng) KEYWORD("DEFSNG", parse_defsng)                      \
                                    KEYWORD("DEFDBL", parse_defdbl) KEYWORD("DEFSTR", parse_defstr)                  \
                                        NODE(TypeDefinition) KEYWORD("TYPE", parse_type) NODE(ProcedureDefinition)   \
                                            KEYWORD("SUB", parse_sub) KEYWORD("FUNCTION", parse_function)            \
                                                KEYWORD("DEF", parse_def) /* and DEF SEG */                          \
        NODE(Declare) KEYWORD("DECLARE", parse_declare) NODE(CallStatement) KEYWORD("CALL", parse_call) NODE(DefSeg) \
            NODE(SetStatement) KEYWORD("LSET", parse_lset) KEYWORD("RSET", parse_rset) NODE(SwapStatement)           \
                KEYWORD("SWAP", parse_swap) NODE(Metacommand) NODE(InputStatement) KEYWORD("INPUT", parse_input)     \
                    NODE(ReadStatement) KEYWORD("READ", parse_read) NODE(DataStatement) KEYWORD("DATA", parse_data)  \
                        NODE(RestoreStatement) KEYWORD("RESTORE", parse_restore) NODE(RandomizeStatement)            \
                            KEYWORD("RANDOMIZE", parse_randomize) NODE(ClockAssignment) NODE(OpenStatement)          \
                                KEYWORD("OPEN", parse_open) NODE(CloseStatement) KEYWORD("CLOSE", parse_close)       \
                                    NODE(WidthStatement) NODE(ViewStatement)                                        \
                                        KEYWORD("VIEW", parse_view) NODE(WindowStatement) KEYWORD("WINDOW", parse_window) \
                                            NODE(RecordStatement) KEYWORD("GET", parse_get) KEYWORD("PUT", parse_put) \
                                                NODE(FieldStatement) KEYWORD("FIELD", parse_field) NODE(LockStatement) \
                                                    KEYWORD("LOCK", parse_lock) KEYWORD("UNLOCK", parse_unlock)

// For a use of the list that needs only the nodes or only the keywords.
#define BASRUN_NO_NODE(Node)
#define BASRUN_NO_KEYWORD(word, parse)

// std::variant of the types after the first: the list gives ", Node" for each node.
template <typename Unused, typename... Nodes>
struct VariantOfRest {
    using Type = std::variant<Nodes...>;
};
#define BASRUN_NODE_TYPE(Node) , Node

struct Statement {
    Position position;
    VariantOfRest<void BASRUN_STATEMENTS(BASRUN_NODE_TYPE, BASRUN_NO_KEYWORD)>::Type node;
};

#undef BASRUN_NODE_TYPE

// Calls `visit` with each block nested directly in the statement: the branches of IF, the
// clauses of SELECT CASE, and the `body` of any node that has one (loops, procedures).
template <typename Visit>
void for_each_nested_block(const Statement& statement, Visit&& visit) {
    std::visit(
        [&](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, IfStatement>) {
            for (const auto& branch : node.branches) visit(branch.body);
            visit(node.else_body);
        } else if constexpr (std::is_same_v<Node, SelectCase>) {
            for (const auto& clause : node.clauses) visit(clause.body);
        } else if constexpr (requires { node.body; }) {
            visit(node.body);
        }
        },
        statement.node);
}

// ---------------------------------------------------------------------------------------------
// Tables the checker builds

enum class SymbolKind { Scalar, Array, Constant };
struct ArrayBound {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
};
enum class Storage { Module, Local, Static, Parameter, Common };
struct Symbol {
    std::string name;  // as written, without suffix
    Type type;
    SymbolKind kind = SymbolKind::Scalar;
    Storage storage = Storage::Module;
    Sharing sharing = Sharing::Local;  // module variables: visible in procedures
    int scope = 0;                     // 0: module level; otherwise 1 + index into Program::procedures
    int dimensions = 0;                // arrays; -1 while unknown (a parameter "a()")
    bool is_dynamic = false;           // arrays: allocated at run time
    std::vector<ArrayBound> bounds;    // static arrays and arrays used without DIM: one per dimension
    std::string common_block;          // Storage::Common: the block's name, empty for the blank COMMON
    NumberLiteral constant_number;     // constants
    std::string constant_string;
    Position position;
};

struct RecordField {
    std::string name;
    Type type;
    int offset = 0;
};
struct Record {
    std::string name;
    std::vector<RecordField> fields;
    int size = 0;
};

// The bytes a variable of the type takes: a variable-length string is its descriptor; 0 for
// no type.
inline int size_of_type(const std::vector<Record>& records, Type type) {
    switch (type.kind) {
        case TypeKind::Integer: return 2;
        case TypeKind::Long:
        case TypeKind::Single:
        case TypeKind::String: return 4;
        case TypeKind::Double: return 8;
        case TypeKind::FixedString: return type.length;
        case TypeKind::Record:
            return type.record >= 0 && static_cast<std::size_t>(type.record) < records.size()
                       ? records[static_cast<std::size_t>(type.record)].size
                       : 0;
        case TypeKind::None: return 0;
    }
    return 0;
}

struct ProcedureSignature {
    ProcedureKind kind = ProcedureKind::Sub;
    std::string name;
    Type result;  // FUNCTION and DEF FN
    std::vector<Type> parameters;
    std::vector<bool> parameter_is_array;
    bool parameters_known = true;  // false for a DECLARE without a parameter list
    bool defined = false;
    StaticLocals static_locals = StaticLocals::No;
    Position position;
};

struct Label {
    std::string name;
    bool is_line_number = false;
    int scope = 0;
    Position position;
};

struct Program {
    SourceFiles files;
    Block body;  // module-level code, with the SUB and FUNCTION definitions in source order
    // Checker output.
    std::vector<Symbol> symbols;
    std::vector<Record> records;
    std::vector<ProcedureSignature> procedures;
    std::vector<Label> labels;
};

}  // namespace basrun::compiler
