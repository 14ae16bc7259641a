// OPEN, CLOSE, WIDTH, GET, PUT, FIELD, LOCK and UNLOCK: the file statements of their own shape.

#include <array>
#include <string_view>

#include "abi/file_record.h"
#include "compiler/parser.h"

namespace basrun::compiler {

namespace {

// Pairs a mode's spelling with its enum value. parse_open keeps a pointer to the matching entry,
// with null standing for no mode word found; the table has static storage, so the pointer outlives
// the search loop.
struct ModeWord {
    std::string_view word;
    abi::OpenMode mode;
};
constexpr std::array<ModeWord, 5> MODE_WORDS = {{
    {"INPUT", abi::OpenMode::Input},
    {"OUTPUT", abi::OpenMode::Output},
    {"APPEND", abi::OpenMode::Append},
    {"RANDOM", abi::OpenMode::Random},
    {"BINARY", abi::OpenMode::Binary},
}};

}  // namespace

// A word of the OPEN clauses: a keyword (INPUT, READ, WRITE, SHARED, LOCK) or a plain name
// (OUTPUT, APPEND, RANDOM, BINARY, ACCESS, LEN), which stay usable as names elsewhere.
bool Parser::accept_clause_word(std::string_view word) {
    const Token& token = current();
    // A type suffix rules the word out: OUTPUT$ is a variable's name, not a clause word. The text
    // has to match exactly.
    const bool matches = (token.kind == TokenKind::Keyword || token.kind == TokenKind::Identifier) &&
                         token.suffix == '\0' && token.text == word;
    // The token is consumed on a match alone, so callers can try one word after another at the
    // same place.
    if (matches) advance();
    return matches;
}

// READ, WRITE or READ WRITE, after ACCESS or LOCK; None when neither word follows.
abi::OpenAccess Parser::parse_access_words() {
    // READ is tried first, so READ WRITE gives ReadWrite. WRITE READ gives Write and leaves READ
    // as the current token.
    if (accept_clause_word("READ"))
        return accept_clause_word("WRITE") ? abi::OpenAccess::ReadWrite : abi::OpenAccess::Read;
    if (accept_clause_word("WRITE")) return abi::OpenAccess::Write;
    return abi::OpenAccess::None;
}

// Two syntaxes share their first expression, and the token after it decides. OPEN "R", #1, "F",
// 128 has the mode first; OPEN "F" FOR RANDOM AS #1 LEN = 128 has the name first.
void Parser::parse_open(Block& block) {
    OpenStatement open;
    auto first = parse_expression();
    if (m_statement_failed) return;
    if (accept_symbol(",")) {
        // The mode stays an expression and is not looked up in MODE_WORDS, as its value may not be
        // known until the program runs.
        open.short_mode = std::move(first);
        accept_symbol("#");
        open.file = parse_expression();
        if (!expect_symbol(",")) return;
        open.name = parse_expression();
        if (accept_symbol(",")) open.record_length = parse_expression();
        push(block, m_statement_position, std::move(open));
        return;
    }
    open.name = std::move(first);
    if (!accept_keyword("FOR")) {
        error_here("expected FOR or ','");
        return;
    }
    const ModeWord* mode = nullptr;
    // accept_clause_word consumes what it matches, so the test of mode stops the search after one
    // hit. Without it, FOR INPUT OUTPUT would swallow both words.
    for (const ModeWord& candidate : MODE_WORDS)
        if (!mode && accept_clause_word(candidate.word)) mode = &candidate;
    if (mode == nullptr) {
        error_here("expected INPUT, OUTPUT, APPEND, RANDOM or BINARY");
        return;
    }
    abi::OpenAccess access = abi::OpenAccess::None;
    if (accept_clause_word("ACCESS")) {
        access = parse_access_words();
        if (access == abi::OpenAccess::None) {
            error_here("expected READ or WRITE");
            return;
        }
    }
    abi::OpenLock lock = abi::OpenLock::None;
    if (accept_clause_word("SHARED")) {
        lock = abi::OpenLock::Shared;
    } else if (accept_clause_word("LOCK")) {
        // Indexed by the numeric value of OpenAccess, so the order must follow that enum: LOCK
        // READ yields Read, which picks LockRead. Reordering either side alone would select the
        // wrong lock.
        static constexpr abi::OpenLock LOCKS[] = {abi::OpenLock::None, abi::OpenLock::LockRead,
                                                  abi::OpenLock::LockWrite, abi::OpenLock::LockReadWrite};
        lock = LOCKS[size_t(parse_access_words())];
        if (lock == abi::OpenLock::None) {
            error_here("expected READ or WRITE");
            return;
        }
    }
    if (!accept_clause_word("AS")) {
        error_here("expected AS");
        return;
    }
    accept_symbol("#");
    open.file = parse_expression();
    if (accept_clause_word("LEN")) {
        if (!expect_symbol("=")) return;
        open.record_length = parse_expression();
    }
    // The long form has settled mode, access and lock by now, so one word carries them; mode
    // cannot be null here.
    open.mode_word = abi::open_mode_word(mode->mode, access, lock);
    push(block, m_statement_position, std::move(open));
}

// CLOSE alone pushes an empty file list, while CLOSE #1, 2 pushes two entries. The # is optional
// before either number.
void Parser::parse_close(Block& block) {
    CloseStatement close;
    while (!at_statement_end() && !m_statement_failed) {
        accept_symbol("#");
        close.files.push_back(parse_expression());
        if (!accept_symbol(",")) break;
    }
    push(block, m_statement_position, std::move(close));
}

// WIDTH #1, 80 sets the file flag, target 1 and width 80. Without the #, the first operand still
// goes to target and the flag stays false. WIDTH LPRINT 80 has neither target nor comma.
void Parser::parse_width(Block& block) {
    WidthStatement width;
    width.file = accept_symbol("#");
    if (!width.file && accept_clause_word("LPRINT")) {
        width.printer = true;
        width.width = parse_expression();
        push(block, m_statement_position, std::move(width));
        return;
    }
    width.target = parse_expression();
    if (!expect_symbol(",")) return;
    width.width = parse_expression();
    push(block, m_statement_position, std::move(width));
}

// Looks ahead without consuming anything. A comma directly inside the first bracket marks a
// coordinate pair: (1, 2) gives true, but (F(1, 2)) has its comma at depth 2 and gives false when
// the outer bracket closes.
bool Parser::graphics_coordinates_follow() const {
    if (current().is_keyword("STEP")) return true;
    if (!current().is_symbol("(")) return false;
    int depth = 0;
    for (std::size_t ahead = 0;; ++ahead) {
        const Token& token = peek(ahead);
        // The loop has no bound of its own; this stops it when a bracket is never closed.
        if (token.kind == TokenKind::EndOfFile || token.kind == TokenKind::EndOfLine || token.is_symbol(":"))
            return false;
        if (token.is_symbol("(")) ++depth;
        if (token.is_symbol(")") && --depth == 0) return false;
        if (depth == 1 && token.is_symbol(",")) return true;
    }
}

void Parser::parse_record(Block& block, bool put) {
    // Must run before any token is consumed, since a file number may also start with a bracket, as
    // in GET (1), 5.
    if (graphics_coordinates_follow()) {
        error(m_statement_position, std::string(put ? "PUT" : "GET") + " (graphics) is not supported yet");
        skip_to_statement_end();
        return;
    }
    RecordStatement record;
    record.put = put;
    accept_symbol("#");
    record.file = parse_expression();
    if (accept_symbol(",")) {
        // GET #1, , V leaves the position unset and still takes V as the variable.
        if (!at_statement_end() && !current().is_symbol(",")) record.position = parse_expression();
        if (accept_symbol(",")) record.variable = parse_expression();
    }
    push(block, m_statement_position, std::move(record));
}

void Parser::parse_get(Block& block) { parse_record(block, false); }
void Parser::parse_put(Block& block) { parse_record(block, true); }

void Parser::parse_field(Block& block) {
    FieldStatement field;
    accept_symbol("#");
    field.file = parse_expression();
    while (!m_statement_failed && accept_symbol(",")) {
        FieldItem item;
        item.width = parse_expression();
        if (!accept_clause_word("AS")) {
            error_here("expected AS");
            return;
        }
        item.variable = parse_expression();
        field.items.push_back(std::move(item));
    }
    // No items and no failure means the loop found no comma, so expect_symbol is called here for
    // its error message.
    if (field.items.empty() && !m_statement_failed) {
        expect_symbol(",");
        return;
    }
    push(block, m_statement_position, std::move(field));
}

// LOCK #1 leaves range false. LOCK #1, 5 sets first alone, LOCK #1, TO 9 sets last alone, and LOCK
// #1, 2 TO 9 sets both.
void Parser::parse_lock_statement(Block& block, bool unlock) {
    LockStatement lock;
    lock.unlock = unlock;
    accept_symbol("#");
    lock.file = parse_expression();
    if (accept_symbol(",")) {
        lock.range = true;
        if (!current().is_keyword("TO")) lock.first = parse_expression();
        if (accept_keyword("TO")) lock.last = parse_expression();
    }
    push(block, m_statement_position, std::move(lock));
}

void Parser::parse_lock(Block& block) { parse_lock_statement(block, false); }
void Parser::parse_unlock(Block& block) { parse_lock_statement(block, true); }

}  // namespace basrun::compiler
