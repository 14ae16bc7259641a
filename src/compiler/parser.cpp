/*
 * Turns a token vector into the program's statement tree by recursive descent, with one cursor,
 * m_index, that moves only forward. parse_module runs parse_block, which passes statements to
 * parse_statement, and that picks a handler by the first word. A block stops in front of a closing
 * keyword without consuming it, so whoever opened the block, or parse_module when nobody did,
 * deals with it. Included files are spliced into the token vector and parsed in place. After an
 * error the rest of the statement is skipped, and m_statement_failed mutes further errors until it
 * is cleared.
 */
#include "compiler/parser.h"

#include <utility>

#include "compiler/keywords.h"
#include "compiler/lexer.h"
#include "compiler/routine_statements.h"

namespace basrun::compiler {

namespace {

// Each closing keyword and the opener it belongs to, for "NEXT without FOR" and the like.
struct CloserName {
    const char* closer;
    const char* opener;
};
// Indexed by the numeric value of Parser::Closer, so the rows must stay in the order of that enum:
// Closer::Next is 6, and row 6 holds NEXT and FOR. Row 0 stands for Closer::None.
constexpr CloserName CLOSER_NAMES[] = {
    {"", ""},
    {"ELSE", "IF"},
    {"ELSEIF", "IF"},
    {"END IF", "IF"},
    {"CASE", "SELECT"},
    {"END SELECT", "SELECT"},
    {"NEXT", "FOR"},
    {"WEND", "WHILE"},
    {"LOOP", "DO"},
    {"END SUB", "SUB"},
    {"END FUNCTION", "FUNCTION"},
    {"END DEF", "DEF"},
    {"END TYPE", "TYPE"},
};

// The word after END that makes END a closer.
struct EndCloser {
    const char* word;
    int closer;
};
// The numbers are Parser::Closer values: 3 is EndIf and 12 is EndType. A change to the enum has to
// be repeated here and in CLOSER_NAMES. END before any other word is not a closer and is parsed as
// a statement.
constexpr EndCloser END_CLOSERS[] = {
    {"IF", 3}, {"SELECT", 5}, {"SUB", 9}, {"FUNCTION", 10}, {"DEF", 11}, {"TYPE", 12},
};

}  // namespace

void parse_program(std::string_view source, std::string file_name, const IncludeReader& reader, Program& program,
                   Diagnostics& diagnostics) {
    // The name goes in before lexing, so that the main file has index 0 in program.files.names,
    // the file number passed to lex.
    program.files.names.push_back(std::move(file_name));
    auto tokens = lex(source, 0, diagnostics);
    Parser parser(std::move(tokens), reader, program, diagnostics);
    parser.parse_module();
}

// The reader, program and diagnostics are kept by reference and must outlive the parser.
Parser::Parser(std::vector<Token> tokens, const IncludeReader& reader, Program& program, Diagnostics& diagnostics)
    : m_tokens(std::move(tokens)), m_reader(reader), m_program(program), m_diagnostics(diagnostics) {
    // peek and advance rely on a last token that is always there, even for an empty token list,
    // and the skipping loops need an EndOfFile to stop at.
    if (m_tokens.empty() || m_tokens.back().kind != TokenKind::EndOfFile) m_tokens.push_back(Token{});
}

// Looking past the end gives the last token again, so callers can test peek(1) without checking
// how many tokens remain.
const Token& Parser::peek(std::size_t ahead) const {
    const auto at = m_index + ahead;
    return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

// The cursor stays on the last token instead of leaving the vector, which keeps current() valid. A
// loop that calls this must therefore test for EndOfFile itself.
void Parser::advance() {
    if (m_index + 1 < m_tokens.size()) ++m_index;
}

bool Parser::accept_keyword(const char* word) {
    if (!current().is_keyword(word)) return false;
    advance();
    return true;
}

bool Parser::accept_symbol(const char* symbol) {
    if (!current().is_symbol(symbol)) return false;
    advance();
    return true;
}

// On failure the wrong token is reported but not consumed, so the caller can still resynchronise
// from it.
bool Parser::expect_keyword(const char* word) {
    if (accept_keyword(word)) return true;
    error_here(std::string("expected ") + word);
    return false;
}

bool Parser::expect_symbol(const char* symbol) {
    if (accept_symbol(symbol)) return true;
    error_here(std::string("expected '") + symbol + "'");
    return false;
}

// Two of the ends depend on context. ELSE ends a statement only within a one-line IF, and a comma
// only while a list such as NEXT i, j is still closing loops. The token is not consumed.
bool Parser::at_statement_end() const {
    const auto& token = current();
    return token.kind == TokenKind::EndOfLine || token.kind == TokenKind::EndOfFile ||
           token.kind == TokenKind::Metacommand || token.is_symbol(":") ||
           (m_single_line_if_depth > 0 && token.is_keyword("ELSE")) || (m_next_continues && token.is_symbol(","));
}

void Parser::error(Position position, std::string message) {
    // One error per statement: what follows the first is usually its echo.
    if (m_statement_failed) return;
    // parse_statement clears this flag for the next statement. Code that has to report whatever
    // happened before, such as report_stray_closer, clears it itself first.
    m_statement_failed = true;
    m_diagnostics.report(position, std::move(message));
}

// Adds what was found in place of the expected token. An identifier's suffix is stored apart from
// its text and is put back here, so text A with suffix $ reads as before 'A$'.
void Parser::error_here(std::string message) {
    const auto& token = current();
    if (token.kind == TokenKind::EndOfLine || token.kind == TokenKind::EndOfFile)
        message += " at end of line";
    else if (token.kind == TokenKind::String)
        message += " before string";
    else if (token.kind == TokenKind::Metacommand)
        message += " before comment";
    else
        message += " before '" + token.text +
                   (token.kind == TokenKind::Identifier && token.suffix ? std::string(1, token.suffix) : "") + "'";
    error(token.position, std::move(message));
}

void Parser::error_expected_name(std::string message) {
    const auto& token = current();
    if (token.kind == TokenKind::Keyword)
        error(token.position, token.text + " is a reserved word");
    else
        error_here(std::move(message));
}

// Does nothing when the cursor is already at an end. A caller that must get past the current token
// calls advance first.
void Parser::skip_to_statement_end() {
    while (!at_statement_end()) advance();
}

// Unlike skip_to_statement_end, this runs past colons, ELSE and metacommands, dropping all the
// statements left on the line.
void Parser::skip_to_line_end() {
    while (current().kind != TokenKind::EndOfLine && current().kind != TokenKind::EndOfFile) advance();
}

Statement Parser::make_statement(Position position) const {
    Statement statement;
    statement.position = position;
    return statement;
}

void Parser::expand_include(const Token& metacommand) {
    const auto where = metacommand.position;
    const auto name = metacommand.argument;
    if (name.empty()) {
        m_diagnostics.report(where, "$INCLUDE needs a file name: $INCLUDE: 'file'");
        return;
    }
    // The count covers the whole program, not the nesting depth, and never goes down. A file that
    // includes itself is therefore expanded until 50 files have been read, and the next $INCLUDE
    // is refused.
    if (m_included_files >= MAXIMUM_INCLUDED_FILES) {
        m_diagnostics.report(where, "too many $INCLUDE files (is a file including itself?)");
        return;
    }
    // An empty reader is treated like a file that cannot be read.
    auto text = m_reader ? m_reader(name) : std::nullopt;
    if (!text) {
        m_diagnostics.report(where, "cannot read include file '" + name + "'");
        return;
    }
    ++m_included_files;
    // The number is the index the name is about to get: with only the main file in the list, the
    // first included file becomes 1. The push must follow directly, or positions would point at
    // the wrong name.
    const int file = static_cast<int>(m_program.files.names.size());
    m_program.files.names.push_back(name);
    auto included = lex(*text, file, m_diagnostics);
    // Left in the middle of the vector, it would end the parse before the rest of the including
    // file.
    included.pop_back();  // its EndOfFile
    // The added line break makes the first included token start a line, so that a line number or
    // label there is recognised.
    Token line_break;
    line_break.kind = TokenKind::EndOfLine;
    line_break.position = where;
    included.insert(included.begin(), line_break);
    // The tokens go right behind the metacommand, which the caller then steps over. An $INCLUDE
    // among them is expanded in turn when the cursor reaches it.
    m_tokens.insert(m_tokens.begin() + static_cast<std::ptrdiff_t>(m_index) + 1,
                    std::make_move_iterator(included.begin()), std::make_move_iterator(included.end()));
}

// Only looks, consuming nothing. In NEXT i, j the comma counts as a second NEXT while
// m_next_continues is set, which lets one statement close several FOR blocks.
Parser::Closer Parser::closer_here() const {
    const auto& token = current();
    if (m_next_continues && token.is_symbol(",")) return Closer::Next;
    if (token.kind != TokenKind::Keyword) return Closer::None;
    if (token.text == "ELSE") return Closer::Else;
    if (token.text == "ELSEIF") return Closer::ElseIf;
    if (token.text == "CASE") return Closer::Case;
    if (token.text == "NEXT") return Closer::Next;
    if (token.text == "WEND") return Closer::Wend;
    if (token.text == "LOOP") return Closer::Loop;
    // Both words are needed to decide: END IF gives 3, EndIf, while END alone matches no entry and
    // falls through to None.
    if (token.text == "END")
        for (const auto& entry : END_CLOSERS)
            if (peek(1).is_keyword(entry.word)) return static_cast<Closer>(entry.closer);
    return Closer::None;
}

void Parser::report_stray_closer(Closer closer) {
    const auto& names = CLOSER_NAMES[static_cast<int>(closer)];
    // Cleared so that the stray closer is reported even when the statement before it had failed.
    m_statement_failed = false;
    error(current().position, std::string(names.closer) + " without " + names.opener);
    // Must come before the skip. With NEXT i, j, k and a single FOR open, the first comma is the
    // stray closer; with the flag still set, the skip would stop at the second comma and report it
    // as well.
    m_next_continues = false;
    advance();
    skip_to_statement_end();
}

// Consumes the closer ending a block, or reports the opener as unterminated.
bool Parser::expect_closer(Closer closer, const char* opener_name) {
    if (closer_here() == closer) {
        // NEXT is left in place, because the closer may be the keyword or a comma in its list.
        if (closer != Closer::Next) {
            advance();
            // The one-word closers are excluded so that a keyword after them is not swallowed,
            // such as the WHILE of LOOP WHILE.
            if (current().kind == TokenKind::Keyword && closer != Closer::Else && closer != Closer::ElseIf &&
                closer != Closer::Case && closer != Closer::Wend && closer != Closer::Loop)
                advance();  // the second word of END IF, END SUB, ...
        }
        return true;
    }
    // A failed last statement in the block would otherwise mute this error.
    m_statement_failed = false;
    error(m_statement_position, std::string(opener_name) + " without " + CLOSER_NAMES[static_cast<int>(closer)].closer);
    return false;
}

// parse_block comes back at the end of the file, at a closer that no open block claims, or when
// the depth limit is hit. Every pass that does not return consumes at least one token, so the loop
// ends.
void Parser::parse_module() {
    for (;;) {
        parse_block(m_program.body);
        if (current().kind == TokenKind::EndOfFile) return;
        const auto closer = closer_here();
        if (closer == Closer::None)
            advance();  // a depth limit gave up; never loop on the same token
        else
            report_stray_closer(closer);
    }
}

// A line gets one label at most, since parse_block calls this once per line: after the line number
// 10, a name with a colon is parsed as a statement. The label becomes a statement of its own in
// the block.
void Parser::parse_line_start(Block& block) {
    const auto& token = current();
    if (token.kind == TokenKind::Number && token.plain_digits) {
        auto statement = make_statement(token.position);
        // Reported directly, not through error, so it does not mute errors in the statement that
        // follows. 65529 is accepted and 65530 is not, but the label is defined either way.
        if (token.real_value > 65529) m_diagnostics.report(token.position, "line number above 65529");
        statement.node = LabelDefinition{token.text, true};
        block.push_back(std::move(statement));
        advance();
    } else if (token.kind == TokenKind::Identifier && token.suffix == '\0' && peek(1).is_symbol(":")) {
        auto statement = make_statement(token.position);
        statement.node = LabelDefinition{token.text, false};
        block.push_back(std::move(statement));
        advance();
        advance();
    }
}

// The one-line IF depth is set to zero for the duration, so that ELSE inside this block is a
// closer and not the end of a statement, and is restored on the way out.
void Parser::parse_block(Block& block) {
    const auto saved_single_line = std::exchange(m_single_line_if_depth, 0);
    // The module's own block counts as the first level, so 60 levels are parsed and the 61st is
    // given up with its line skipped. The decrement below runs in both cases.
    if (++m_block_depth > MAXIMUM_BLOCK_DEPTH) {
        m_statement_failed = false;
        error(current().position, "blocks nested too deeply");
        skip_to_line_end();
    } else {
        // Only the start of the token vector is known to begin a line. A block opened later starts
        // behind its opener, where a name with a colon is no label, so it waits for the next
        // EndOfLine.
        bool line_start = m_index == 0;
        while (current().kind != TokenKind::EndOfFile && !m_diagnostics.full()) {
            if (current().kind == TokenKind::EndOfLine) {
                advance();
                line_start = true;
                continue;
            }
            if (line_start) {
                line_start = false;
                parse_line_start(block);
                continue;
            }
            if (accept_symbol(":")) continue;
            if (closer_here() != Closer::None) break;
            parse_statement(block);
        }
        // Jumping to the last token makes every enclosing block see EndOfFile and unwind without
        // parsing further.
        if (m_diagnostics.full()) m_index = m_tokens.size() - 1;
    }
    --m_block_depth;
    m_single_line_if_depth = saved_single_line;
}

void Parser::parse_inline_statements(Block& block) {
    // Both depths are added because blocks and one-line IFs share the call stack. With
    // m_block_depth at 1 and 59 inline lists open, one more is refused.
    if (m_block_depth + m_single_line_if_depth >= MAXIMUM_BLOCK_DEPTH) {
        error(current().position, "blocks nested too deeply");
        skip_to_line_end();
        return;
    }
    ++m_single_line_if_depth;
    for (;;) {
        const auto& token = current();
        if (token.kind == TokenKind::EndOfLine || token.kind == TokenKind::EndOfFile ||
            token.kind == TokenKind::Metacommand || token.is_keyword("ELSE"))
            break;
        if (accept_symbol(":")) continue;
        if (const auto closer = closer_here(); closer != Closer::None) {
            // A loop's end is a statement of the block the loop is in; in a one-line IF it
            // would run whatever the condition says. It is skipped, so the loop ends at its own.
            if (closer == Closer::Next || closer == Closer::Wend || closer == Closer::Loop) {
                const auto& names = CLOSER_NAMES[static_cast<int>(closer)];
                m_statement_failed = false;
                error(token.position,
                      std::string(names.closer) + " cannot end a " + names.opener + " loop inside a single-line IF");
                advance();
                skip_to_statement_end();
                continue;
            }
            // Other closers, such as END IF or CASE, end the list and stay for the caller.
            break;
        }
        parse_statement(block);
    }
    --m_single_line_if_depth;
}

void Parser::finish_statement() {
    // A block that ended at someone else's closer leaves it for the enclosing block.
    if (!at_statement_end() && closer_here() == Closer::None) {
        // Silent if the statement has already failed, but the skip still runs, which is how
        // parsing picks up again after an error in a handler.
        error_here("expected end of statement");
        skip_to_statement_end();
    }
}

// Picks the handler by the first token, and the order of the tests matters: forms that need a
// second token come before the lookups by a single keyword. The per-statement state, including the
// operator count, is reset first.
void Parser::parse_statement(Block& block) {
    m_statement_position = current().position;
    m_statement_failed = false;
    m_operator_count = 0;
    const auto& token = current();
    if (token.kind == TokenKind::Metacommand) {
        if (token.text == "INCLUDE") {
            // A copy, because expand_include inserts into m_tokens, which can move the token that
            // the reference points to.
            const auto metacommand = token;
            expand_include(metacommand);
        } else {
            auto statement = make_statement(token.position);
            // Whatever is neither INCLUDE nor DYNAMIC becomes Static, so a new metacommand needs
            // its own test here.
            statement.node = Metacommand{token.text == "DYNAMIC" ? MetacommandKind::Dynamic : MetacommandKind::Static};
            block.push_back(std::move(statement));
        }
        advance();
        return;
    }
    if (token.kind == TokenKind::Keyword) {
        // "KEY = 1": an assignment to a reserved word.
        if (peek(1).is_symbol("=")) {
            error_expected_name("expected a statement");
            skip_to_statement_end();
            return;
        }
        if (token.text == "LINE" && peek(1).is_keyword("INPUT")) {
            advance();
            advance();
            parse_input_statement(block, true);
            finish_statement();
            return;
        }
        // KEY ON, KEY OFF and KEY LIST are rows of their own.
        if (token.text == "KEY" && peek(1).suffix == 0 && peek(1).kind != TokenKind::Symbol) {
            // The row is looked up under both words, as in KEY ON. When there is none, KEY goes on
            // to the general lookups below.
            if (const auto row = find_routine_statement("KEY " + peek(1).text)) {
                advance();
                advance();
                parse_routine_statement(block, *row);
                finish_statement();
                return;
            }
        }
        // WIDTH #n, WIDTH device$ and WIDTH LPRINT are a WidthStatement; WIDTH [columns] [, rows],
        // the screen's, is a routine row.
        if (token.text == "WIDTH" && (peek(1).is_symbol("#") || peek(1).kind == TokenKind::String ||
                                      peek(1).suffix == '$' || peek(1).is_keyword("LPRINT"))) {
            advance();
            parse_width(block);
            finish_statement();
            return;
        }
        if (token.text == "KEY" && peek(1).is_symbol("(")) {
            error(token.position, "KEY(n) is not supported yet");
            skip_to_statement_end();
            return;
        }
        if (is_unsupported_statement(token.text)) {
            error(token.position, token.text + " is not supported yet");
            skip_to_statement_end();
            return;
        }
        for (const auto& entry : statement_table()) {
            if (token.text == entry.keyword) {
                advance();
                (this->*entry.parse)(block);
                finish_statement();
                return;
            }
        }
        // Reached only by keywords missing from statement_table, so an entry there takes
        // precedence over a routine row of the same name.
        if (const auto row = find_routine_statement(token.text)) {
            advance();
            parse_routine_statement(block, *row);
            finish_statement();
            return;
        }
        error(token.position, "unexpected " + token.text);
        advance();
        skip_to_statement_end();
        return;
    }
    if (token.kind == TokenKind::Identifier) {
        // DATE$ and TIME$ are functions, and statements when assigned to.
        if (token.suffix == '$' && (token.text == "DATE" || token.text == "TIME") && peek(1).is_symbol("=")) {
            // The name and the equals sign are both consumed before the handler runs, so it starts
            // at the value.
            const ClockPart part = token.text == "DATE" ? ClockPart::Date : ClockPart::Time;
            advance();
            advance();
            parse_clock_assignment(block, part);
            finish_statement();
            return;
        }
        if (looks_like_assignment())
            parse_assignment(block);
        else
            parse_implicit_call(block);
        finish_statement();
        return;
    }
    error_here("expected a statement");
    advance();
    skip_to_statement_end();
}

// One entry per statement keyword; the keyword is consumed before the function runs.
const std::vector<Parser::StatementEntry>& Parser::statement_table() {
// The header expands the same BASRUN_STATEMENTS list to declare the handlers, so an entry added
// there needs a member function of that name but no change here. The table is built once, on the
// first call.
#define BASRUN_STATEMENT_ENTRY(word, parse) {word, &Parser::parse},
    static const std::vector<StatementEntry> table{BASRUN_STATEMENTS(BASRUN_NO_NODE, BASRUN_STATEMENT_ENTRY)};
#undef BASRUN_STATEMENT_ENTRY
    return table;
}

}  // namespace basrun::compiler
