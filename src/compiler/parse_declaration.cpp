// Declarations: DIM and friends, CONST, DEFtype, TYPE, SUB, FUNCTION, DECLARE and DEF.

#include <array>
#include <utility>

#include "compiler/keywords.h"
#include "compiler/parser.h"

namespace basrun::compiler {

namespace {

// The built-in type words parse_as_clause tries after AS. Another identifier there is taken for a
// record name.
constexpr std::array<std::pair<const char*, TypeKind>, 5> TYPE_WORDS{{
    {"INTEGER", TypeKind::Integer},
    {"LONG", TypeKind::Long},
    {"SINGLE", TypeKind::Single},
    {"DOUBLE", TypeKind::Double},
    {"STRING", TypeKind::String},
}};

}  // namespace

// An empty result has two meanings: there was no AS, which is no error here, or a type name was
// missing after it, which has been reported.
std::optional<AsClause> Parser::parse_as_clause() {
    if (!accept_keyword("AS")) return std::nullopt;
    AsClause type;
    type.position = current().position;
    for (const auto& [word, kind] : TYPE_WORDS) {
        if (accept_keyword(word)) {
            type.kind = kind;
            if (kind == TypeKind::String && accept_symbol("*")) {
                type.kind = TypeKind::FixedString;
                // The length is a single atom, not a full expression: in STRING * 4 + 1 the length
                // is 4 and the plus sign is left for the caller. A longer expression has to stand
                // in parentheses.
                type.length = parse_atom();
            }
            return type;
        }
    }
    // Whether a record of this name exists is not checked here; the name is just kept in the tree.
    if (current().kind == TokenKind::Identifier && current().suffix == '\0') {
        type.kind = TypeKind::Record;
        type.record_name = current().text;
        advance();
        return type;
    }
    error_here("expected a type name after AS");
    return std::nullopt;
}

// Reads name, optional parentheses and optional AS clause for DIM, REDIM, COMMON, SHARED and
// STATIC. The result is empty only when the name itself is missing; after a faulty AS clause the
// name is still returned, without a type.
std::optional<DeclaredName> Parser::parse_declared_name(Bounds bounds) {
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable name");
        return std::nullopt;
    }
    DeclaredName declared;
    declared.position = current().position;
    declared.name = current().text;
    declared.suffix = current().suffix;
    advance();
    if (accept_symbol("(")) {
        declared.is_array = true;
        // Empty parentheses, as in A(), make an array without bounds.
        if (!current().is_symbol(")")) {
            if (bounds == Bounds::Ignored) {
                // COMMON and SHARED accept an old-style dimension count; it is ignored.
                parse_expression();
            } else {
                do {
                    Bound bound;
                    bound.upper = parse_expression();
                    // The first expression is taken for the upper bound until TO shows that it was
                    // the lower one. For 1 TO 10, upper first holds 1; the exchange then moves 1
                    // to lower and stores 10 in upper. For a plain 10, lower stays unset.
                    if (accept_keyword("TO")) bound.lower = std::exchange(bound.upper, parse_expression());
                    declared.bounds.push_back(std::move(bound));
                } while (accept_symbol(","));
            }
        }
        expect_symbol(")");
    }
    declared.type = parse_as_clause();
    return declared;
}

void Parser::parse_dim(Block& block) { parse_dim_list(block, DimKind::Dim); }
void Parser::parse_redim(Block& block) { parse_dim_list(block, DimKind::Redim); }

// The names gather in one statement that is pushed at the end. If one of them fails, the method
// returns before the push and the whole statement is left out of the block.
void Parser::parse_dim_list(Block& block, DimKind kind) {
    DimStatement dim;
    dim.kind = kind;
    if (accept_keyword("SHARED")) dim.sharing = Sharing::Shared;
    do {
        auto declared = parse_declared_name(Bounds::Allowed);
        if (!declared) return;
        // The name has been consumed by now, so the error is placed at the position saved with it
        // and not at the current token.
        if (kind == DimKind::Redim && !declared->is_array) {
            error(declared->position, "REDIM needs array bounds");
            return;
        }
        dim.names.push_back(std::move(*declared));
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(dim));
}

void Parser::parse_erase(Block& block) {
    EraseStatement erase;
    do {
        if (current().kind != TokenKind::Identifier) {
            error_expected_name("expected an array name");
            return;
        }
        DeclaredName declared;
        declared.position = current().position;
        declared.name = current().text;
        declared.suffix = current().suffix;
        // ERASE takes bare names, so they are marked as arrays here although no parentheses were
        // read.
        declared.is_array = true;
        erase.names.push_back(std::move(declared));
        advance();
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(erase));
}

void Parser::parse_option(Block& block) {
    if (!expect_keyword("BASE")) return;
    const auto& token = current();
    if (token.kind != TokenKind::Number || !token.plain_digits || token.integer_value > 1) {
        error_here("expected 0 or 1 after OPTION BASE");
        return;
    }
    // token refers to the current token, so its value is read before advance moves on.
    push(block, m_statement_position, OptionBase{static_cast<int>(token.integer_value)});
    advance();
}

// CONST A = 1, B = 2 becomes one statement with two definitions. The values stay expression trees;
// nothing is evaluated here.
void Parser::parse_const(Block& block) {
    ConstStatement statement;
    do {
        if (current().kind != TokenKind::Identifier) {
            error_expected_name("expected a constant name");
            return;
        }
        ConstantDefinition constant;
        constant.position = current().position;
        constant.name = current().text;
        constant.suffix = current().suffix;
        advance();
        if (!expect_symbol("=")) return;
        constant.value = parse_expression();
        statement.constants.push_back(std::move(constant));
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(statement));
}

void Parser::parse_common(Block& block) {
    const auto sharing = accept_keyword("SHARED") ? Sharing::Shared : Sharing::Local;
    // The name stays empty both without slashes and for an empty pair of them, so COMMON // also
    // means the blank block.
    std::string name;
    if (accept_symbol("/")) {
        // A named COMMON block: modules share it by its name, the blank one by position.
        if (current().kind == TokenKind::Identifier) {
            name = current().text;
            advance();
        }
        expect_symbol("/");
    }
    parse_variable_list(block, VariableListKind::Common, sharing, std::move(name));
}

void Parser::parse_shared(Block& block) { parse_variable_list(block, VariableListKind::Shared, Sharing::Shared); }
void Parser::parse_static(Block& block) { parse_variable_list(block, VariableListKind::Static, Sharing::Local); }

// The shared tail of COMMON, SHARED and STATIC. Bounds are parsed but not kept, so an entry
// records that it is an array but not its size. As with DIM, one bad name drops the whole list.
void Parser::parse_variable_list(Block& block, VariableListKind kind, Sharing sharing, std::string common_block) {
    VariableList list{kind, sharing, {}, std::move(common_block)};
    do {
        auto declared = parse_declared_name(Bounds::Ignored);
        if (!declared) return;
        list.names.push_back(std::move(*declared));
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(list));
}

void Parser::parse_defint(Block& block) { parse_def_type(block, TypeKind::Integer); }
void Parser::parse_deflng(Block& block) { parse_def_type(block, TypeKind::Long); }
void Parser::parse_defsng(Block& block) { parse_def_type(block, TypeKind::Single); }
void Parser::parse_defdbl(Block& block) { parse_def_type(block, TypeKind::Double); }
void Parser::parse_defstr(Block& block) { parse_def_type(block, TypeKind::String); }

void Parser::parse_def_type(Block& block, TypeKind kind) {
    DefType def{kind, {}};
    // Takes one single-letter name without a suffix. On anything else it reports the error and
    // returns a zero character, which the loop below uses as its signal to give up.
    auto letter = [this]() -> char {
        const auto& token = current();
        if (token.kind != TokenKind::Identifier || token.text.size() != 1 || token.suffix != '\0') {
            error_here("expected a letter");
            return '\0';
        }
        advance();
        return token.text[0];
    };
    do {
        const char first = letter();
        if (first == '\0') return;
        char last = first;
        // The second letter is read only after a dash; otherwise last keeps the value of first.
        // A-C, X thus gives the ranges A to C and X to X.
        if (accept_symbol("-") && (last = letter()) == '\0') return;
        if (last < first) {
            error(m_statement_position, "letter range backwards");
            return;
        }
        def.ranges.push_back({first, last});
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(def));
}

void Parser::parse_type(Block& block) {
    // The loop below moves m_statement_position to each field in turn, so the position of the TYPE
    // line is kept here for the closer check and the finished definition.
    const auto position = m_statement_position;
    TypeDefinition type;
    if (current().kind != TokenKind::Identifier || current().suffix != '\0') {
        error_expected_name("expected a type name");
        skip_to_statement_end();
        return;
    }
    type.name = current().text;
    advance();
    finish_statement();
    for (;;) {
        while (current().kind == TokenKind::EndOfLine || current().kind == TokenKind::Metacommand ||
               current().is_symbol(":"))
            advance();
        // Each field counts as a statement of its own. Clearing the flag keeps an error in one
        // field from marking the next one as failed.
        m_statement_failed = false;
        m_statement_position = current().position;
        // Any closer ends the field list, even the wrong one; expect_closer below decides whether
        // it is END TYPE. Without this stop a missing END TYPE would let the loop run on through
        // the following code.
        if (current().kind == TokenKind::EndOfFile || closer_here() != Closer::None) break;
        if (current().kind != TokenKind::Identifier) {
            error_expected_name("expected a field name");
            // The rest of the line is skipped so that the loop does not meet the same token again.
            skip_to_line_end();
            continue;
        }
        FieldDefinition field;
        field.position = current().position;
        field.name = current().text;
        // The suffix is reported but the field is kept, so its AS clause is still read.
        if (current().suffix != '\0') error(field.position, "a field name has no type suffix");
        advance();
        if (auto as_clause = parse_as_clause())
            field.type = std::move(*as_clause);
        else
            error_here("expected AS");
        type.fields.push_back(std::move(field));
        finish_statement();
    }
    m_statement_position = position;
    // The definition enters the block only when its closer was found.
    if (expect_closer(Closer::EndType, "TYPE")) push(block, position, std::move(type));
}

// A missing list and an empty pair of parentheses both give an empty vector; a caller that must
// tell them apart has to look for the parenthesis beforehand, as parse_declare does. After a bad
// name the parameters read so far are returned.
std::vector<Parameter> Parser::parse_parameters() {
    std::vector<Parameter> parameters;
    if (!accept_symbol("(")) return parameters;
    if (accept_symbol(")")) return parameters;
    do {
        if (current().kind != TokenKind::Identifier) {
            error_expected_name("expected a parameter name");
            return parameters;
        }
        Parameter parameter;
        parameter.position = current().position;
        parameter.name = current().text;
        parameter.suffix = current().suffix;
        advance();
        // An array parameter is written with empty parentheses; a dimension count inside them is
        // an error.
        if (accept_symbol("(")) {
            parameter.is_array = true;
            expect_symbol(")");
        }
        parameter.type = parse_as_clause();
        parameters.push_back(std::move(parameter));
    } while (accept_symbol(","));
    expect_symbol(")");
    return parameters;
}

void Parser::parse_sub(Block& block) { parse_procedure(block, ProcedureKind::Sub); }
void Parser::parse_function(Block& block) { parse_procedure(block, ProcedureKind::Function); }

void Parser::parse_procedure(Block& block, ProcedureKind kind) {
    const auto position = m_statement_position;
    const bool is_sub = kind == ProcedureKind::Sub;
    const char* word = is_sub ? "SUB" : "FUNCTION";
    // A definition belongs directly in the outermost block. One found elsewhere is reported but
    // still parsed to its end, so that its body and closer are not taken for parts of the
    // enclosing block.
    if (m_block_depth != 1 || m_procedure_depth > 0 || m_single_line_if_depth > 0)
        error(position, std::string(word) + " definition inside another block");
    ProcedureDefinition procedure;
    procedure.kind = kind;
    if (current().kind != TokenKind::Identifier) {
        error_expected_name(std::string("expected a ") + word + " name");
        skip_to_statement_end();
    } else {
        procedure.name = current().text;
        procedure.suffix = current().suffix;
        if (is_sub && procedure.suffix != '\0') error(current().position, "a SUB name has no type suffix");
        advance();
        procedure.parameters = parse_parameters();
        if (accept_keyword("STATIC")) procedure.static_locals = StaticLocals::Yes;
    }
    finish_statement();
    // While the body is parsed the raised depth lets a nested SUB, FUNCTION or DEF FN be
    // recognized and reported. It must be lowered again after the body, or the next definition
    // would be rejected too.
    ++m_procedure_depth;
    parse_block(procedure.body);
    --m_procedure_depth;
    // Parsing the body moves the statement position, so it is set back to the definition's own
    // line before the closer is checked.
    m_statement_position = position;
    // Read before expect_closer, while the current token is still the one that ended the body.
    procedure.end_position = current().position;
    expect_closer(is_sub ? Closer::EndSub : Closer::EndFunction, word);
    // The procedure is pushed even after an error in its name or closer; the name may then be
    // empty.
    push(block, position, std::move(procedure));
}

void Parser::parse_declare(Block& block) {
    Declare declare;
    // Without FUNCTION the word SUB is required, and kind keeps its default.
    if (accept_keyword("FUNCTION")) {
        declare.kind = ProcedureKind::Function;
    } else if (!expect_keyword("SUB")) {
        return;
    }
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a procedure name");
        return;
    }
    declare.name = current().text;
    declare.suffix = current().suffix;
    advance();
    // Must be read before parse_parameters consumes the parenthesis. It separates DECLARE SUB P,
    // which says nothing about parameters, from DECLARE SUB P (), which says there are none.
    declare.has_parameter_list = current().is_symbol("(");
    declare.parameters = parse_parameters();
    push(block, m_statement_position, std::move(declare));
}

void Parser::parse_def(Block& block) {
    const auto position = m_statement_position;
    if (accept_keyword("SEG")) {
        DefSeg def;
        // A plain DEF SEG leaves the segment expression unset.
        if (accept_symbol("=")) def.segment = parse_expression();
        push(block, position, std::move(def));
        return;
    }
    if (current().kind != TokenKind::Identifier || !is_def_fn_name(current().text)) {
        error_here("expected SEG or an FN name after DEF");
        return;
    }
    if (m_procedure_depth > 0) error(position, "DEF FN inside a procedure");
    ProcedureDefinition function;
    function.kind = ProcedureKind::DefFn;
    const auto name_position = current().position;
    function.name = current().text;
    function.suffix = current().suffix;
    advance();
    function.parameters = parse_parameters();
    // A one-line DEF FN whose parameters failed is not taken for the block form.
    if (m_statement_failed) {
        // The block form would take the following lines as the function's body and look for an END
        // DEF.
        skip_to_statement_end();
        return;
    }
    if (accept_symbol("=")) {
        // The one-line form is the block form with a single assignment to the function name.
        auto target = std::make_unique<Expression>();
        target->position = name_position;
        NameReference reference;
        reference.name = function.name;
        reference.suffix = function.suffix;
        target->node = std::move(reference);
        // DEF FNA(x) = x * 2 gets a body with the single assignment FNA = x * 2, so later stages
        // need no second form. The target carries the position of the name, while the assignment
        // carries that of the statement.
        push(function.body, position, Assignment{std::move(target), parse_expression()});
        // There is no END DEF in this form, so the end is the statement itself.
        function.end_position = position;
        push(block, position, std::move(function));
        return;
    }
    // The block form follows the same order as parse_procedure: raise the depth, parse the body,
    // lower it, restore the position, note the end and check the closer.
    finish_statement();
    ++m_procedure_depth;
    parse_block(function.body);
    --m_procedure_depth;
    m_statement_position = position;
    function.end_position = current().position;
    expect_closer(Closer::EndDef, "DEF");
    push(block, position, std::move(function));
}

}  // namespace basrun::compiler
