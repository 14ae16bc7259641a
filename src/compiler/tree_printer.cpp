/*
 * Turns a syntax tree into compact nested text by walking it recursively. Each public print
 * function makes a short-lived TreePrinter that holds just the choice of showing types. Its
 * statement and expression methods use std::visit to pick the print overload for a node, and that
 * overload calls back into them for its children. Most forms are put together by list, which drops
 * empty strings. A clause passed as "" therefore vanishes when absent, while an operand passed
 * through optional leaves "_" in its place.
 */
#include "compiler/tree_printer.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

// In BinaryOperator order.
constexpr std::array<const char*, 18> OPERATOR_TEXTS{
    "^", "*", "/", "\\", "MOD", "+", "-", "=", "<>", "<", ">", "<=", ">=", "AND", "OR", "XOR", "EQV", "IMP",
};

// A '\0' suffix means there is none, and it must not be appended, since std::string would store
// the zero byte as a real character. A with '%' gives A%.
std::string suffixed(const std::string& name, char suffix) { return suffix ? name + suffix : name; }

// std::visit needs a callable overload for each alternative of the node variants, so a new node
// type needs its own print before this compiles.
class TreePrinter {
public:
    explicit TreePrinter(PrintTypes types) : m_types(types) {}

    // The type is added last, so it follows the closing parenthesis: a parenthesized A of type
    // INTEGER gives (group A):INTEGER. Operands come back through here and carry their own types.
    std::string expression(const Expression& expression) {
        auto text = std::visit([&](const auto& node) { return print(node); }, expression.node);
        // For a name reference this mark is the sole sign that (A) was written and not A.
        // Parentheses around other nodes leave no trace, as the nesting already shows how operands
        // group.
        if (expression.grouping == Grouping::Parenthesized && std::holds_alternative<NameReference>(expression.node))
            text = "(group " + text + ")";
        // A tree whose types are not set yet prints without marks, even when types are asked for,
        // instead of showing ":none" everywhere.
        if (m_types == PrintTypes::Yes && expression.type.kind != TypeKind::None)
            text += ":" + type_name(expression.type);
        return text;
    }

    // The placeholder keeps later operands in position: a PUT on file F with no record position
    // and variable X prints (put #F _ X).
    std::string optional(const ExpressionPointer& pointer) { return pointer ? expression(*pointer) : "_"; }

    std::string statement(const Statement& statement) {
        return std::visit([&](const auto& node) { return print(node); }, statement.node);
    }

    // An empty block gives an empty string, which list drops, so a loop without a body leaves no
    // gap.
    std::string block(const Block& block) {
        std::string text;
        for (const auto& entry : block) {
            if (!text.empty()) text += ' ';
            text += statement(entry);
        }
        return text;
    }

private:
    // Joins a head and parts into "(head part part)", dropping empty parts.
    static std::string list(std::string head, std::initializer_list<std::string> parts) {
        // The space is added together with its part, so list("return", {""}) gives (return) with
        // no stray blank.
        for (const auto& part : parts)
            if (!part.empty()) head += " " + part;
        return "(" + head + ")";
    }

    // The parameter hides the list method in this body. A null entry still prints "_", so a
    // missing first argument before X gives "_ X".
    std::string expressions(const std::vector<ExpressionPointer>& list) {
        std::string text;
        for (const auto& entry : list) text += (text.empty() ? "" : " ") + optional(entry);
        return text;
    }

    // Only the real value is printed, so literals of equal value but different type look alike
    // unless types are shown.
    std::string print(const NumberLiteral& literal) { return fmt::format("{}", literal.real); }
    std::string print(const StringLiteral& literal) { return "\"" + literal.value + "\""; }
    // Arguments are wrapped before the fields are added, so A(I).X prints (A I).X. Empty
    // parentheses still count: A() gives (A), which differs from a bare A.
    std::string print(const NameReference& reference) {
        auto text = suffixed(reference.name, reference.suffix);
        if (reference.has_parentheses) text = list(text, {expressions(reference.arguments)});
        for (const auto& field : reference.fields) text += "." + field;
        return text;
    }
    std::string print(const Unary& unary) {
        return list(unary.op == UnaryOperator::Negate ? "neg" : "not", {optional(unary.operand)});
    }
    // The operator comes first and each operand is complete in itself, so precedence can be read
    // from the nesting: A + B * C gives (+ A (* B C)).
    std::string print(const Binary& binary) {
        return list(operator_text(binary.op), {optional(binary.left), optional(binary.right)});
    }
    // The text does not name the target type. It appears when types are shown, because expression
    // adds the node's type: (cvt A:INTEGER):DOUBLE.
    std::string print(const Conversion& conversion) { return list("cvt", {optional(conversion.operand)}); }

    std::string type(const std::optional<AsClause>& as_clause) { return as_clause ? type(*as_clause) : ""; }
    // Records and fixed strings are handled first because a Type built from the kind alone has no
    // record name and a length of 0, so type_name would give "record" or "STRING*0". The length is
    // an expression here and is printed as one.
    std::string type(const AsClause& as_clause) {
        if (as_clause.kind == TypeKind::Record) return "AS " + as_clause.record_name;
        if (as_clause.kind == TypeKind::FixedString) return "AS STRING*" + optional(as_clause.length);
        return "AS " + type_name(Type{as_clause.kind});
    }
    // Bounds are wrapped first and the type goes around the result. A(L TO U, N) AS INTEGER gives
    // ((A() (L U) (N)) AS INTEGER), and an array with no bounds gives (A()).
    std::string declared(const DeclaredName& name) {
        auto text = suffixed(name.name, name.suffix);
        if (name.is_array) {
            std::string bounds;
            // A bound without a lower end prints just its upper end; the default lower bound is
            // not filled in.
            for (const auto& bound : name.bounds)
                bounds +=
                    (bounds.empty() ? "" : " ") + (bound.lower ? list(optional(bound.lower), {optional(bound.upper)})
                                                               : list(optional(bound.upper), {}));
            text = list(text + "()", {bounds});
        }
        return name.type ? list(text, {type(name.type)}) : text;
    }
    std::string declared_list(const std::vector<DeclaredName>& names) {
        std::string text;
        for (const auto& name : names) text += (text.empty() ? "" : " ") + declared(name);
        return text;
    }
    // Unlike the other joining helpers, this one returns "()" for an empty list, so list does not
    // drop it and an empty parameter list stays visible.
    std::string parameters(const std::vector<Parameter>& parameters) {
        std::string text;
        for (const auto& parameter : parameters) {
            auto entry = suffixed(parameter.name, parameter.suffix) + (parameter.is_array ? "()" : "");
            if (parameter.type) entry = list(entry, {type(parameter.type)});
            text += (text.empty() ? "" : " ") + entry;
        }
        return "(" + text + ")";
    }

    std::string print(const LabelDefinition& label) { return list("label", {label.name}); }
    std::string print(const Assignment& assignment) {
        return list("let", {optional(assignment.target), optional(assignment.value)});
    }
    // An item can have a value, a separator or both, and each piece brings its own leading space.
    // PRINT A; B, gives (print A ; B ,), so a trailing separator is kept.
    std::string print(const PrintStatement& print) {
        std::string text;
        for (const auto& item : print.items) {
            if (item.value) text += " " + expression(*item.value);
            if (item.separator != PrintSeparator::None)
                text += item.separator == PrintSeparator::Semicolon ? " ;" : " ,";
        }
        const std::string file = print.file ? " #" + expression(*print.file) : "";
        const std::string name = print.printer ? "lprint" : "print";
        // The format goes between the file and the items: (print-using #N F A).
        if (print.using_format)
            return "(" + name + "-using" + file + " " + expression(*print.using_format) + text + ")";
        return "(" + name + file + text + ")";
    }
    // A comma is WRITE's usual separator and is left out; a semicolon is shown.
    std::string print(const WriteStatement& write) {
        std::string text;
        for (const auto& item : write.items) {
            // A WRITE item must have a value, since it is dereferenced without the test that PRINT
            // items get.
            text += " " + expression(*item.value);
            if (item.separator == PrintSeparator::Semicolon) text += " ;";
        }
        return "(write" + (write.file ? " #" + expression(*write.file) : "") + text + ")";
    }
    // The form with a mode expression keeps that mode first, as in (open M #F N R). The other form
    // starts with the name and shows mode_word as a decimal number. In both, a missing record
    // length prints "_".
    std::string print(const OpenStatement& open) {
        if (open.short_mode)
            return list("open", {optional(open.short_mode), "#" + optional(open.file), optional(open.name),
                                 optional(open.record_length)});
        return list("open", {optional(open.name), std::to_string(open.mode_word), "#" + optional(open.file),
                             optional(open.record_length)});
    }
    std::string print(const CloseStatement& close) { return list("close", {expressions(close.files)}); }
    // The printer form returns early because it uses no target. Otherwise "#" tells a file target,
    // (width #F W), from a plain one, (width C W).
    std::string print(const WidthStatement& width) {
        if (width.printer) return list("width-lprint", {optional(width.width)});
        return list("width", {(width.file ? "#" : "") + optional(width.target), optional(width.width)});
    }
    std::string print(const RecordStatement& record) {
        return list(record.put ? "put" : "get",
                    {"#" + optional(record.file), optional(record.position), optional(record.variable)});
    }
    std::string print(const FieldStatement& field) {
        std::string items;
        for (const auto& item : field.items)
            items += (items.empty() ? "" : " ") + list("as", {optional(item.width), optional(item.variable)});
        return list("field", {"#" + optional(field.file), items});
    }
    // Without a range the whole part is dropped, giving (lock #F). With one, a missing end keeps
    // its place, as in (lock #F (to _ L)).
    std::string print(const LockStatement& lock) {
        const std::string range = lock.range ? list("to", {optional(lock.first), optional(lock.last)}) : "";
        return list(lock.unlock ? "unlock" : "lock", {"#" + optional(lock.file), range});
    }
    // The first branch is labelled then and later ones elseif, each holding its condition and
    // body: (if (then A ...) (elseif B ...) (else ...)). An ELSE with an empty body prints the
    // same as no ELSE.
    std::string print(const IfStatement& statement) {
        std::string text = "(if";
        for (std::size_t index = 0; index < statement.branches.size(); ++index) {
            const auto& branch = statement.branches[index];
            text += " " + list(index == 0 ? "then" : "elseif", {optional(branch.condition), block(branch.body)});
        }
        if (!statement.else_body.empty()) text += " " + list("else", {block(statement.else_body)});
        return text + ")";
    }
    // The tests of a clause get parentheses of their own, which separates them from the body: CASE
    // A, B TO C, IS > D gives (case (A (to B C) (is > D)) ...).
    std::string print(const SelectCase& select) {
        std::string text = "(select " + optional(select.subject);
        for (const auto& clause : select.clauses) {
            std::string tests;
            for (const auto& test : clause.tests) {
                tests += tests.empty() ? "" : " ";
                if (test.kind == CaseTestKind::Value)
                    tests += optional(test.first);
                else if (test.kind == CaseTestKind::Range)
                    tests += list("to", {optional(test.first), optional(test.last)});
                else
                    tests += list("is " + operator_text(test.comparison), {optional(test.first)});
            }
            text += " " + (clause.is_else ? list("case-else", {block(clause.body)})
                                          : list("case", {"(" + tests + ")", block(clause.body)}));
        }
        return text + ")";
    }
    // The step has its own form, so it cannot be taken for the first statement of the body: (for I
    // S E (step T) ...).
    std::string print(const ForLoop& loop) {
        return list("for", {optional(loop.variable), optional(loop.start), optional(loop.end),
                            loop.step ? list("step", {optional(loop.step)}) : "", block(loop.body)});
    }
    std::string print(const WhileLoop& loop) { return list("while", {optional(loop.condition), block(loop.body)}); }
    std::string print(const DoLoop& loop) {
        // Indexed by the enumerator's numeric value, so the entries must follow the order of the
        // enum and a new enumerator needs a new entry. The same holds for the KINDS tables in this
        // class.
        static constexpr std::array<const char*, 5> TESTS{"do", "do-while", "do-until", "do-loop-while",
                                                          "do-loop-until"};
        return list(TESTS[static_cast<std::size_t>(loop.test)],
                    {loop.condition ? optional(loop.condition) : "", block(loop.body)});
    }
    std::string print(const ExitStatement& exit) {
        static constexpr std::array<const char*, 5> KINDS{"for", "do", "sub", "function", "def"};
        return list("exit", {KINDS[static_cast<std::size_t>(exit.kind)]});
    }
    std::string print(const Jump& jump) {
        return list(jump.kind == JumpKind::Goto ? "goto" : "gosub", {jump.target.name});
    }
    std::string print(const OnJump& jump) {
        std::string targets;
        for (const auto& target : jump.targets) targets += (targets.empty() ? "" : " ") + target.name;
        return list(jump.kind == JumpKind::Goto ? "on-goto" : "on-gosub", {optional(jump.selector), targets});
    }
    std::string print(const ReturnStatement& statement) {
        return list("return", {statement.target ? statement.target->name : ""});
    }
    std::string print(const OnErrorGoto& statement) { return list("on-error-goto", {statement.target.name}); }
    // The target is looked at only when the kind is not Next; (resume) stands for a statement
    // without one.
    std::string print(const ResumeStatement& statement) {
        if (statement.kind == ResumeKind::Next) return "(resume-next)";
        return list("resume", {statement.target ? statement.target->name : ""});
    }
    // "(poke a v)": the keyword in lower case, then the arguments, "_" for one left out.
    std::string print(const RoutineStatement& statement) {
        std::string head(routine_statement(statement.description).keyword);
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, hence the cast to unsigned char.
        for (char& letter : head) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        return list(head, {expressions(statement.arguments)});
    }
    std::string print(const DimStatement& dim) {
        return list(dim.kind == DimKind::Dim ? "dim" : "redim",
                    {dim.sharing == Sharing::Shared ? "shared" : "", declared_list(dim.names)});
    }
    std::string print(const EraseStatement& erase) { return list("erase", {declared_list(erase.names)}); }
    std::string print(const OptionBase& option) { return list("option-base", {std::to_string(option.base)}); }
    // Each constant becomes a pair of name and value: (const (A V) (B W)).
    std::string print(const ConstStatement& statement) {
        std::string text;
        for (const auto& constant : statement.constants)
            text +=
                (text.empty() ? "" : " ") + list(suffixed(constant.name, constant.suffix), {optional(constant.value)});
        return list("const", {text});
    }
    // The word "shared" can be the head, for a list of that kind, or a part after "common", as in
    // (common shared A). Testing for Common keeps the sharing value of other kinds out of the
    // text.
    std::string print(const VariableList& variables) {
        static constexpr std::array<const char*, 3> KINDS{"common", "shared", "static"};
        return list(KINDS[static_cast<std::size_t>(variables.kind)],
                    {variables.kind == VariableListKind::Common && variables.sharing == Sharing::Shared ? "shared" : "",
                     declared_list(variables.names)});
    }
    std::string print(const DefType& def) {
        std::string ranges;
        // The letters are made into strings because adding a char to the separator literal would
        // move a pointer instead of joining text. A range from X to X prints X-X.
        for (const auto& range : def.ranges)
            ranges += (ranges.empty() ? "" : " ") + std::string(1, range.first) + "-" + std::string(1, range.last);
        return list("def " + type_name(Type{def.kind}), {ranges});
    }
    std::string print(const TypeDefinition& type_definition) {
        std::string fields;
        for (const auto& field : type_definition.fields)
            fields += (fields.empty() ? "" : " ") + list(field.name, {type(field.type)});
        return list("type " + type_definition.name, {fields});
    }
    // The parameter list is present even when empty, and the static mark stands between it and the
    // body: (sub P () static ...).
    std::string print(const ProcedureDefinition& procedure) {
        static constexpr std::array<const char*, 3> KINDS{"sub", "function", "def-fn"};
        return list(std::string(KINDS[static_cast<std::size_t>(procedure.kind)]) + " " +
                        suffixed(procedure.name, procedure.suffix),
                    {parameters(procedure.parameters), procedure.static_locals == StaticLocals::Yes ? "static" : "",
                     block(procedure.body)});
    }
    // A declaration with an empty parameter list prints (declare-sub P ()), and one with no list
    // at all prints (declare-sub P).
    std::string print(const Declare& declare) {
        return list(std::string(declare.kind == ProcedureKind::Sub ? "declare-sub " : "declare-function ") +
                        suffixed(declare.name, declare.suffix),
                    {declare.has_parameter_list ? parameters(declare.parameters) : ""});
    }
    std::string print(const CallStatement& call) { return list("call " + call.name, {expressions(call.arguments)}); }
    std::string print(const DefSeg& def) { return list("def-seg", {def.segment ? optional(def.segment) : ""}); }
    std::string print(const SetStatement& set) {
        return list(set.justify == Justify::Left ? "lset" : "rset", {optional(set.target), optional(set.value)});
    }
    std::string print(const SwapStatement& swap) { return list("swap", {optional(swap.first), optional(swap.second)}); }
    // The punctuation carries the flags: ";" after the head for keep_line, and after the prompt
    // "," for no_question or ";" otherwise. INPUT; "P", A gives (input; "P", A). Without a prompt,
    // no_question does not show.
    std::string print(const InputStatement& input) {
        std::string head = input.line ? "line-input" : "input";
        if (input.keep_line) head += ";";
        std::string prompt;
        if (input.prompt) prompt = "\"" + *input.prompt + "\"" + (input.no_question ? "," : ";");
        return list(head, {input.file ? "#" + optional(input.file) : "", prompt, expressions(input.targets)});
    }
    std::string print(const ReadStatement& read) { return list("read", {expressions(read.targets)}); }
    std::string print(const DataStatement& data) { return list("data", {"\"" + data.text + "\""}); }
    std::string print(const RestoreStatement& restore) {
        return list("restore", {restore.target ? restore.target->name : ""});
    }
    std::string print(const RandomizeStatement& randomize) {
        return list("randomize", {randomize.seed ? optional(randomize.seed) : ""});
    }
    std::string print(const ClockAssignment& clock) {
        return list(clock.part == ClockPart::Date ? "date$=" : "time$=", {optional(clock.value)});
    }
    // An absent point gives an empty string for list to drop. A point that is present must have
    // both x and y, as they are dereferenced untested.
    std::string coordinate(const std::optional<Coordinate>& point) {
        if (!point) return "";
        return list(point->step ? "step" : "point", {expression(*point->x), expression(*point->y)});
    }
    std::string print(const ViewStatement& view) {
        if (view.kind == ViewKind::Print)
            return list("view-print", {view.top ? optional(view.top) : "", view.bottom ? optional(view.bottom) : ""});
        // Fill and border are shown only along with corners, and then a missing one prints "_", so
        // a border without a fill stays in second place: (view (point A B) (point C D) _ E).
        const bool corners = view.from.has_value();
        return list("view", {view.screen ? "screen" : "", coordinate(view.from), coordinate(view.to),
                             corners ? optional(view.fill) : "", corners ? optional(view.border) : ""});
    }
    std::string print(const WindowStatement& window) {
        return list("window", {window.screen ? "screen" : "", coordinate(window.from), coordinate(window.to)});
    }
    std::string print(const Metacommand& metacommand) {
        return metacommand.kind == MetacommandKind::Dynamic ? "($dynamic)" : "($static)";
    }

    // Read only in expression, which nested expressions pass through as well, so one setting
    // covers the whole tree.
    PrintTypes m_types;
};

}  // namespace

// The operator's numeric value is the index, unchecked, so it must lie between 0 and 17; 4 gives
// MOD.
std::string operator_text(BinaryOperator op) { return OPERATOR_TEXTS[static_cast<std::size_t>(op)]; }

std::string print_expression(const Expression& expression, PrintTypes types) {
    return TreePrinter(types).expression(expression);
}

std::string print_statement(const Statement& statement, PrintTypes types) {
    return TreePrinter(types).statement(statement);
}

std::string print_block(const Block& block, PrintTypes types) { return TreePrinter(types).block(block); }

}  // namespace basrun::compiler
