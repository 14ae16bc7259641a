// Executable statements: assignment, output, control flow, error handling, calls.

#include <array>
#include <utility>

#include "compiler/parser.h"
#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

// Pairs a comparison's symbol with its operator, for the tests parse_case_test reads after IS.
struct ComparisonEntry {
    const char* symbol;
    BinaryOperator op;
};
constexpr std::array<ComparisonEntry, 6> CASE_COMPARISONS{{
    {"=", BinaryOperator::Equal},
    {"<>", BinaryOperator::NotEqual},
    {"<", BinaryOperator::Less},
    {">", BinaryOperator::Greater},
    {"<=", BinaryOperator::LessEqual},
    {">=", BinaryOperator::GreaterEqual},
}};

// Event sources of ON ... GOSUB, none compiled yet.
constexpr std::array<const char*, 6> EVENT_SOURCES{"KEY", "TIMER", "COM", "PEN", "PLAY", "STRIG"};

}  // namespace

// Expects the current token to start the target; parse_let checks for a name before handing over
// to it.
void Parser::parse_assignment(Block& block) {
    const auto position = m_statement_position;
    auto target = parse_name_reference();
    expect_symbol("=");
    auto value = parse_expression();
    push(block, position, Assignment{std::move(target), std::move(value)});
}

void Parser::parse_let(Block& block) {
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable");
        return;
    }
    parse_assignment(block);
}

void Parser::parse_print(Block& block) {
    PrintStatement print;
    if (accept_symbol("#")) {
        print.file = parse_expression();
        // PRINT #1 alone is complete, so the comma is required only when something follows the
        // file number.
        if (!at_statement_end() && !expect_symbol(",")) return;
    }
    parse_print_items(block, std::move(print));
}

// LPRINT: PRINT's items, on LPT1.
void Parser::parse_lprint(Block& block) {
    PrintStatement print;
    print.printer = true;
    parse_print_items(block, std::move(print));
}

// Pushes the finished statement itself, so the caller must set file or printer before handing
// print over.
void Parser::parse_print_items(Block& block, PrintStatement print) {
    if (accept_keyword("USING")) {
        print.using_format = parse_expression();
        // Either separator may follow the format. The semicolon is tried silently, and
        // expect_symbol then reports the error if the comma is missing too.
        if (!accept_symbol(";") && !m_statement_failed) expect_symbol(",");
        // Every item goes through a field of the format, so none is left out.
        if (at_statement_end() && !m_statement_failed) print.items.push_back(PrintItem{parse_expression()});
    }
    while (!at_statement_end()) {
        PrintItem item;
        // Without USING, a bare separator makes an item with no value: PRINT , A gives an empty
        // item with Comma, then A with None. With USING a value is parsed even there.
        if (print.using_format || (!current().is_symbol(";") && !current().is_symbol(",")))
            item.value = parse_expression();
        if (accept_symbol(";"))
            item.separator = PrintSeparator::Semicolon;
        else if (accept_symbol(","))
            item.separator = PrintSeparator::Comma;
        // A separator lets the loop go on. PRINT A; still stops after one item because the
        // statement ends, and that item keeps its Semicolon, so the trailing separator is not
        // lost.
        const bool more = item.separator != PrintSeparator::None || item.value == nullptr;
        print.items.push_back(std::move(item));
        if (!more || m_statement_failed) break;
    }
    push(block, m_statement_position, std::move(print));
}

void Parser::parse_write(Block& block) {
    // WRITE writes a comma after a value whichever separator follows it; the item routine is
    // still the one of the separator written.
    WriteStatement write;
    if (accept_symbol("#")) {
        write.file = parse_expression();
        if (!at_statement_end() && !expect_symbol(",")) return;
    }
    while (!at_statement_end()) {
        // A value is parsed before any separator is looked for, so unlike PRINT without USING,
        // WRITE has no items made of a separator alone.
        PrintItem item{parse_expression()};
        if (accept_symbol(";"))
            item.separator = PrintSeparator::Semicolon;
        else if (accept_symbol(","))
            item.separator = PrintSeparator::Comma;
        const bool more = item.separator != PrintSeparator::None;
        write.items.push_back(std::move(item));
        if (!more || m_statement_failed) break;
    }
    push(block, m_statement_position, std::move(write));
}

// THEN 100 and ELSE 100 jump; otherwise statements up to ELSE or the end of the line.
void Parser::parse_if_body(Block& body) {
    // Only a number in plain digits counts as a line to jump to; any other token starts an
    // ordinary statement.
    const auto& token = current();
    if (token.kind == TokenKind::Number && token.plain_digits) {
        auto target = parse_label_reference();
        push(body, target->position, Jump{JumpKind::Goto, *target});
        return;
    }
    parse_inline_statements(body);
}

// What follows THEN picks the form: the end of the line opens a block IF, anything else a
// single-line one. In the block form parse_block reads a body and stops at a closing word, and
// closer_here tells which word that is.
void Parser::parse_if(Block& block) {
    // Kept in a local because parsing the bodies moves m_statement_position on to later
    // statements.
    const auto position = m_statement_position;
    IfStatement statement;
    IfBranch first;
    first.condition = parse_expression();
    // Has to be read before accept_keyword consumes the GOTO.
    const bool goto_form = current().is_keyword("GOTO");
    if (accept_keyword("GOTO")) {
        // IF c GOTO target [ELSE ...]
        if (auto target = parse_label_reference()) push(first.body, target->position, Jump{JumpKind::Goto, *target});
    } else if (!expect_keyword("THEN")) {
        skip_to_statement_end();
        return;
    }
    // IF A GOTO 100 may also be followed by the end of the line, yet it has no END IF. Without the
    // goto_form test it would be taken for a block and swallow the lines below.
    if (!goto_form && (current().kind == TokenKind::EndOfLine || current().kind == TokenKind::Metacommand)) {
        statement.form = IfForm::Block;
        parse_block(first.body);
        statement.branches.push_back(std::move(first));
        // parse_block leaves the closing word unconsumed, so the loop steps over ELSEIF itself
        // before reading its condition. The branches stay in source order, which is the order
        // their conditions have to be tried in.
        while (closer_here() == Closer::ElseIf) {
            advance();
            IfBranch branch;
            branch.condition = parse_expression();
            expect_keyword("THEN");
            parse_block(branch.body);
            statement.branches.push_back(std::move(branch));
        }
        if (closer_here() == Closer::Else) {
            advance();
            parse_block(statement.else_body);
        }
        // Puts the position back on the IF before the closer is checked, so it no longer refers to
        // a statement inside the body.
        m_statement_position = position;
        expect_closer(Closer::EndIf, "IF");
    } else {
        statement.form = IfForm::SingleLine;
        // For IF A GOTO 100 the body already holds its jump, so a body is read only when it is
        // still empty, as it is after THEN.
        if (first.body.empty()) parse_if_body(first.body);
        statement.branches.push_back(std::move(first));
        if (accept_keyword("ELSE")) parse_if_body(statement.else_body);
    }
    push(block, position, std::move(statement));
}

// Reads one test of a CASE list. CASE 5 keeps the default kind with first alone, CASE 1 TO 9
// becomes a Range with first and last, and CASE IS > 3 becomes Is with an operator. If no
// comparison follows IS, nothing is added to the clause.
void Parser::parse_case_test(CaseClause& clause) {
    CaseTest test;
    if (accept_keyword("IS")) {
        test.kind = CaseTestKind::Is;
        bool found = false;
        // The token is consumed only after the loop, so each entry is compared with the same one.
        for (const auto& entry : CASE_COMPARISONS) {
            if (current().is_symbol(entry.symbol)) {
                test.comparison = entry.op;
                found = true;
            }
        }
        if (!found) {
            error_here("expected a comparison after IS");
            return;
        }
        advance();
        test.first = parse_expression();
    } else {
        test.first = parse_expression();
        if (accept_keyword("TO")) {
            test.kind = CaseTestKind::Range;
            test.last = parse_expression();
        }
    }
    clause.tests.push_back(std::move(test));
}

// Reads the subject, then one clause per CASE until another closing word turns up. The clauses are
// kept in source order, with CASE ELSE marked by is_else and holding no tests.
void Parser::parse_select(Block& block) {
    const auto position = m_statement_position;
    expect_keyword("CASE");
    SelectCase select;
    select.subject = parse_expression();
    finish_statement();
    // Only blank lines, labels and comments may stand between SELECT and the first CASE.
    Block before;
    parse_block(before);
    for (const auto& statement : before) {
        if (!std::holds_alternative<LabelDefinition>(statement.node)) {
            m_diagnostics.report(statement.position, "statement outside CASE in SELECT CASE");
            // One message is enough, however many stray statements stand there.
            break;
        }
    }
    while (closer_here() == Closer::Case) {
        CaseClause clause;
        clause.position = current().position;
        advance();
        // A CASE line acts as a statement of its own, so it sets its own position and clears the
        // failure flag. A failure at the end of the previous body would otherwise carry over to
        // this clause.
        m_statement_position = clause.position;
        m_statement_failed = false;
        if (accept_keyword("ELSE")) {
            clause.is_else = true;
        } else {
            // CASE 1, 3 TO 5, IS > 9 puts three tests in the one clause.
            parse_case_test(clause);
            while (accept_symbol(",")) parse_case_test(clause);
        }
        finish_statement();
        parse_block(clause.body);
        select.clauses.push_back(std::move(clause));
    }
    m_statement_position = position;
    expect_closer(Closer::EndSelect, "SELECT CASE");
    push(block, position, std::move(select));
}

// Parses the header, the body and the closing NEXT. When the header has no variable, the body and
// NEXT are still read, so the NEXT is matched with this FOR and not left over.
void Parser::parse_for(Block& block) {
    const auto position = m_statement_position;
    ForLoop loop;
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable");
        skip_to_statement_end();
    } else {
        loop.variable = parse_name_reference();
        expect_symbol("=");
        loop.start = parse_expression();
        expect_keyword("TO");
        loop.end = parse_expression();
        if (accept_keyword("STEP")) loop.step = parse_expression();
    }
    finish_statement();
    parse_block(loop.body);
    m_statement_position = position;
    if (expect_closer(Closer::Next, "FOR")) {
        loop.next_position = current().position;
        advance();  // NEXT, or the comma of a NEXT naming several variables
        m_next_continues = false;
        if (current().kind == TokenKind::Identifier) {
            const auto& name = current();
            // The variable is null when the header was bad. There is nothing to compare then, but
            // the name after NEXT is still consumed below.
            if (loop.variable) {
                const auto* reference = std::get_if<NameReference>(&loop.variable->node);
                if (reference && (reference->name != name.text || reference->suffix != name.suffix)) {
                    // Clears a failure left over from the header or body, so the mismatch counts
                    // as a problem of its own.
                    m_statement_failed = false;
                    error(name.position, "NEXT variable does not match FOR " + reference->name);
                }
            }
            advance();
            m_next_continues = current().is_symbol(",");
        }
    }
    push(block, position, std::move(loop));
}

// The condition's line is finished before the body is read, and the position goes back to the
// WHILE before WEND is checked, as parsing the body has moved it.
void Parser::parse_while(Block& block) {
    const auto position = m_statement_position;
    WhileLoop loop;
    loop.condition = parse_expression();
    finish_statement();
    parse_block(loop.body);
    m_statement_position = position;
    expect_closer(Closer::Wend, "WHILE");
    push(block, position, std::move(loop));
}

// The condition may stand after DO or after LOOP, and loop.test records both its place and its
// sense. With neither, test stays None and the loop has no condition.
void Parser::parse_do(Block& block) {
    const auto position = m_statement_position;
    DoLoop loop;
    if (accept_keyword("WHILE")) {
        loop.test = LoopTest::WhileAtTop;
        loop.condition = parse_expression();
    } else if (accept_keyword("UNTIL")) {
        loop.test = LoopTest::UntilAtTop;
        loop.condition = parse_expression();
    }
    finish_statement();
    parse_block(loop.body);
    m_statement_position = position;
    if (expect_closer(Closer::Loop, "DO")) {
        // The test after LOOP is parsed afresh, so a failure inside the body must not count
        // against it.
        m_statement_failed = false;
        // Taken before advance(), so the error for a second condition points at the WHILE or UNTIL
        // after LOOP.
        const auto test_position = current().position;
        const bool is_while = current().is_keyword("WHILE");
        if (is_while || current().is_keyword("UNTIL")) {
            advance();
            // After the error the lower condition is still parsed and replaces the upper one,
            // which also consumes the rest of the line.
            if (loop.test != LoopTest::None) error(test_position, "DO and LOOP cannot both have a condition");
            loop.test = is_while ? LoopTest::WhileAtBottom : LoopTest::UntilAtBottom;
            loop.condition = parse_expression();
        }
    }
    push(block, position, std::move(loop));
}

// Only the word after EXIT is read here. Whether the statement stands inside a matching loop or
// routine is not checked at this point.
void Parser::parse_exit(Block& block) {
    static constexpr std::array<std::pair<const char*, ExitKind>, 5> KINDS{{
        {"FOR", ExitKind::For},
        {"DO", ExitKind::Do},
        {"SUB", ExitKind::Sub},
        {"FUNCTION", ExitKind::Function},
        {"DEF", ExitKind::Def},
    }};
    for (const auto& [word, kind] : KINDS) {
        if (accept_keyword(word)) {
            push(block, m_statement_position, ExitStatement{kind});
            return;
        }
    }
    error_here("expected FOR, DO, SUB, FUNCTION or DEF after EXIT");
}

// When no label can be read the result is empty and no jump is pushed; parse_gosub works the same
// way.
void Parser::parse_goto(Block& block) {
    if (auto target = parse_label_reference()) push(block, m_statement_position, Jump{JumpKind::Goto, *target});
}

void Parser::parse_gosub(Block& block) {
    if (auto target = parse_label_reference()) push(block, m_statement_position, Jump{JumpKind::Gosub, *target});
}

void Parser::parse_return(Block& block) {
    ReturnStatement statement;
    // RETURN alone leaves the target empty; RETURN 100 names the line to go on from.
    if (!at_statement_end()) statement.target = parse_label_reference();
    push(block, m_statement_position, std::move(statement));
}

// The order of the tests matters: event sources first, then ERROR, and only then a selector
// expression. Tried later, ON TIMER(5) GOSUB 100 could be read as a selector named TIMER.
void Parser::parse_on(Block& block) {
    const auto& token = current();
    for (const auto* source : EVENT_SOURCES) {
        if (token.text == source && (token.kind == TokenKind::Keyword || token.kind == TokenKind::Identifier)) {
            error(m_statement_position, std::string("ON ") + source + " is not supported yet");
            skip_to_statement_end();
            return;
        }
    }
    if (accept_keyword("ERROR")) {
        expect_keyword("GOTO");
        if (auto target = parse_label_reference()) push(block, m_statement_position, OnErrorGoto{*target});
        return;
    }
    OnJump jump;
    jump.selector = parse_expression();
    if (accept_keyword("GOTO")) {
        jump.kind = JumpKind::Goto;
    } else if (accept_keyword("GOSUB")) {
        jump.kind = JumpKind::Gosub;
    } else {
        error_here("expected GOTO or GOSUB");
        return;
    }
    // Targets keep the order they are written in, because the selector picks by position: ON K
    // GOTO 100, 200 goes to 200 when K is 2. One missing label drops the whole statement.
    do {
        auto target = parse_label_reference();
        if (!target) return;
        jump.targets.push_back(*target);
    } while (accept_symbol(","));
    push(block, m_statement_position, std::move(jump));
}

// Parses any statement described by a row of the routine table, which gives the separator and the
// kind of each argument. Reading stops at the first fixed argument, so the ones written in the
// source must come before the fixed ones in the table.
void Parser::parse_routine_statement(Block& block, int row) {
    const auto& arguments = routine_statement(row).arguments;
    const bool as_between = routine_statement(row).separator == ArgumentSeparator::As;
    RoutineStatement statement{row, {}};
    for (std::size_t index = 0; index < arguments.size() && !arguments[index].fixed; ++index) {
        if (index > 0 && !(as_between ? accept_keyword("AS") : accept_symbol(","))) {
            // With no separator, the list may end only once the required arguments are in. If one
            // is still due, the expect call is made for its error message, since the separator is
            // already known to be absent.
            if (index < arguments.required()) {
                if (as_between)
                    expect_keyword("AS");
                else
                    expect_symbol(",");
                return;
            }
            break;
        }
        // An optional argument may be empty before a comma or the end: for ", 5" the first slot
        // becomes null and 5 goes to the second, so later arguments keep their places.
        const bool left_out = arguments[index].optional && (at_statement_end() || current().is_symbol(","));
        if (!left_out && arguments[index].kind == ArgumentKind::FileNumber) accept_symbol("#");
        statement.arguments.push_back(left_out ? nullptr : parse_expression());
    }
    // Fills the list up to the table's length with null pointers, so that index i refers to
    // argument i of the row even when trailing arguments were omitted or are fixed.
    statement.arguments.resize(arguments.size());
    push(block, m_statement_position, std::move(statement));
}

void Parser::parse_resume(Block& block) {
    ResumeStatement statement;
    if (accept_keyword("NEXT")) {
        statement.kind = ResumeKind::Next;
    } else if (current().kind == TokenKind::Number && current().plain_digits && current().real_value == 0) {
        advance();
    } else if (!at_statement_end()) {
        statement.kind = ResumeKind::Label;
        statement.target = parse_label_reference();
    }
    push(block, m_statement_position, std::move(statement));
}

// Handles a call written as a bare name with its arguments after it. A bracket here is not
// stripped as in parse_call, so in S (A), B it belongs to the first argument.
void Parser::parse_implicit_call(Block& block) {
    CallStatement call;
    call.syntax = CallSyntax::Implicit;
    const auto& token = current();
    call.name = token.text;
    // Parsing goes on after this error, so the arguments are consumed too.
    if (token.suffix != '\0') error(token.position, "a SUB name has no type suffix");
    advance();
    if (!at_statement_end()) call.arguments = parse_expression_list();
    push(block, m_statement_position, std::move(call));
}

void Parser::parse_call(Block& block) {
    CallStatement call;
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a SUB name");
        return;
    }
    call.name = current().text;
    advance();
    if (accept_symbol("(")) {
        // CALL S() is accepted and leaves the argument list empty, just like CALL S.
        if (!current().is_symbol(")")) call.arguments = parse_expression_list();
        expect_symbol(")");
    }
    push(block, m_statement_position, std::move(call));
}

void Parser::parse_lset(Block& block) { parse_set(block, Justify::Left); }
void Parser::parse_rset(Block& block) { parse_set(block, Justify::Right); }

// LSET and RSET differ only in justify. The target must start with a name, or nothing is pushed.
void Parser::parse_set(Block& block, Justify justify) {
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable");
        return;
    }
    auto target = parse_name_reference();
    expect_symbol("=");
    push(block, m_statement_position, SetStatement{justify, std::move(target), parse_expression()});
}

void Parser::parse_swap(Block& block) {
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable");
        return;
    }
    auto first = parse_name_reference();
    expect_symbol(",");
    // The second operand must be a name as well, since both sides are written to: SWAP A, 5 is
    // reported at the 5.
    if (current().kind != TokenKind::Identifier) {
        error_expected_name("expected a variable");
        return;
    }
    push(block, m_statement_position, SwapStatement{std::move(first), parse_name_reference()});
}

// Reads the variable list for INPUT and READ. On an error it returns the names gathered so far: A,
// 5 reports the 5 and returns A alone.
std::vector<ExpressionPointer> Parser::parse_targets() {
    std::vector<ExpressionPointer> targets;
    do {
        if (current().kind != TokenKind::Identifier) {
            error_expected_name("expected a variable");
            return targets;
        }
        targets.push_back(parse_name_reference());
    } while (!m_statement_failed && accept_symbol(","));
    return targets;
}

void Parser::parse_input(Block& block) { parse_input_statement(block, false); }

// INPUT [;] ["prompt" {; | ,}] variables, INPUT #n, variables; LINE INPUT likewise with one
// string variable.
void Parser::parse_input_statement(Block& block, bool line) {
    InputStatement input;
    input.line = line;
    if (accept_symbol("#")) {
        input.file = parse_expression();
        expect_symbol(",");
    } else {
        input.keep_line = accept_symbol(";");
        if (current().kind == TokenKind::String) {
            input.prompt = current().text;
            advance();
            // The separator after the prompt decides on the question mark: INPUT "Name", N$
            // suppresses it and INPUT "Name"; N$ keeps it.
            if (accept_symbol(","))
                input.no_question = true;
            else if (!accept_symbol(";")) {
                error_here("expected ; or , after the prompt");
                return;
            }
        }
    }
    // Reached with a failure when the file number or its comma was bad; no targets are read and
    // nothing is pushed.
    if (m_statement_failed) return;
    input.targets = parse_targets();
    // Only the number of targets is checked here, not whether the one given is a string.
    if (line && input.targets.size() > 1) error(m_statement_position, "LINE INPUT takes one string variable");
    push(block, m_statement_position, std::move(input));
}

void Parser::parse_read(Block& block) { push(block, m_statement_position, ReadStatement{parse_targets()}); }

// The lexer keeps the items' text as one string token.
void Parser::parse_data(Block& block) {
    DataStatement data;
    if (current().kind == TokenKind::String) {
        data.text = current().text;
        advance();
    }
    push(block, m_statement_position, std::move(data));
}

void Parser::parse_restore(Block& block) {
    RestoreStatement restore;
    if (!at_statement_end()) restore.target = parse_label_reference();
    push(block, m_statement_position, std::move(restore));
}

void Parser::parse_randomize(Block& block) {
    RandomizeStatement randomize;
    if (!at_statement_end()) randomize.seed = parse_expression();
    push(block, m_statement_position, std::move(randomize));
}

// The caller must already have consumed everything before the value, as the expression starts at
// the current token.
void Parser::parse_clock_assignment(Block& block, ClockPart part) {
    push(block, m_statement_position, ClockAssignment{part, parse_expression()});
}

// Reads (x, y) with an optional STEP. Missing punctuation gives an empty result, so a caller can
// stop at once.
std::optional<Coordinate> Parser::parse_coordinate(bool step) {
    Coordinate coordinate;
    if (current().is_keyword("STEP")) {
        // A forbidden STEP is reported but still consumed, so that the bracket after it can be
        // read.
        if (!step) error_here("STEP is not allowed here");
        advance();
        coordinate.step = true;
    }
    if (!expect_symbol("(")) return std::nullopt;
    coordinate.x = parse_expression();
    if (!expect_symbol(",")) return std::nullopt;
    coordinate.y = parse_expression();
    if (!expect_symbol(")")) return std::nullopt;
    return coordinate;
}

// Reads (x1, y1)-(x2, y2), with STEP allowed in neither corner. from may be set even when the
// result is false, so callers must test the result and not from.
bool Parser::parse_corners(std::optional<Coordinate>& from, std::optional<Coordinate>& to) {
    from = parse_coordinate(false);
    if (!from || !expect_symbol("-")) return false;
    to = parse_coordinate(false);
    return to.has_value();
}

// VIEW PRINT 2 TO 20 sets top and bottom, while the graphics form sets corners, fill and border.
// Either form may stand alone, and then its values stay unset.
void Parser::parse_view(Block& block) {
    ViewStatement view;
    if (accept_keyword("PRINT")) {
        view.kind = ViewKind::Print;
        if (!at_statement_end()) {
            view.top = parse_expression();
            if (!expect_keyword("TO")) return;
            view.bottom = parse_expression();
        }
        push(block, m_statement_position, std::move(view));
        return;
    }
    if (!at_statement_end()) {
        view.screen = accept_keyword("SCREEN");
        if (!parse_corners(view.from, view.to)) return;
        if (accept_symbol(",")) {
            // VIEW (0, 0)-(9, 9), , 3 leaves fill unset and gives 3 to border.
            if (!current().is_symbol(",") && !at_statement_end()) view.fill = parse_expression();
            if (accept_symbol(",")) view.border = parse_expression();
        }
    }
    push(block, m_statement_position, std::move(view));
}

// WINDOW alone is pushed without corners; once anything follows, both corners are required.
void Parser::parse_window(Block& block) {
    WindowStatement window;
    if (!at_statement_end()) {
        window.screen = accept_keyword("SCREEN");
        if (!parse_corners(window.from, window.to)) return;
    }
    push(block, m_statement_position, std::move(window));
}

}  // namespace basrun::compiler
