/*
 * Turns the source text of one file into tokens for the parser. run() calls next() until the text
 * is used up; next() looks at the current character and hands over to a scanner for that kind of
 * token, which consumes at least one character, so the loop must end. The scanners share the read
 * offset, the line number and the offset where the line starts, from which token positions are
 * worked out. Errors go to the diagnostics and scanning continues, so a token list comes back even
 * for faulty source.
 */
#include "compiler/lexer.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "compiler/keywords.h"

namespace basrun::compiler {

namespace {

// Literals carry no sign here, since "-" is a symbol of its own. So -32768 is read as "-" and
// 32768, and the number is already a LONG.
constexpr std::int64_t INTEGER_MAXIMUM = 32767;
constexpr std::int64_t LONG_MAXIMUM = 2147483647;
// More significant digits than this make an unsuffixed real literal DOUBLE.
constexpr int SINGLE_DIGITS = 7;

// Alternative spellings of the relational operators, and the canonical text each becomes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> TWO_CHARACTER_SYMBOLS{{
    {"<>", "<>"},
    {"><", "<>"},
    {"<=", "<="},
    {"=<", "<="},
    {">=", ">="},
    {"=>", ">="},
}};
// A "." arrives here only when no digit follows it, and "&" not at all, because next() sends it to
// radix().
constexpr std::string_view ONE_CHARACTER_SYMBOLS = "+-*/\\^=<>(),;:#.";

// The cast is needed because isalpha() is undefined for negative values, which a plain char above
// 7Fh can have.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Names may contain dots, so A.B is a single identifier.
bool is_name_character(char c) { return is_letter(c) || is_digit(c) || c == '.'; }
bool is_suffix(char c) { return c == '%' || c == '&' || c == '!' || c == '#' || c == '$'; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Good for one run: run() moves the token list out. The source is only viewed, so it must outlive
// the lexer.
class Lexer {
public:
    Lexer(std::string_view source, int file, Diagnostics& diagnostics)
        : m_source(source), m_file(file), m_diagnostics(diagnostics) {}

    std::vector<Token> run() {
        while (m_offset < m_source.size()) next();
        // Closes a last line that has no line break, so that a statement is followed by an
        // EndOfLine even there. Empty source gives EndOfLine and EndOfFile.
        if (m_tokens.empty() || m_tokens.back().kind != TokenKind::EndOfLine)
            push(TokenKind::EndOfLine, position(), "");
        push(TokenKind::EndOfFile, position(), "");
        return std::move(m_tokens);
    }

private:
    // Columns count from 1 and by characters, so a tab counts as one.
    Position position() const { return {m_file, m_line, static_cast<int>(m_offset - m_line_start) + 1}; }
    // Past the end it gives a NUL, which is no digit or name character and so stops those loops.
    // Loops that accept nearly any character must also test the offset.
    char peek(std::size_t ahead = 0) const {
        return m_offset + ahead < m_source.size() ? m_source[m_offset + ahead] : '\0';
    }

    // The reference is good only until the next push, which may move the tokens; callers use it to
    // add a suffix, value or argument at once.
    Token& push(TokenKind kind, Position where, std::string text) {
        Token token;
        token.kind = kind;
        token.position = where;
        token.text = std::move(text);
        m_tokens.push_back(std::move(token));
        return m_tokens.back();
    }

    // Called with the line break already consumed; the token sits where the break was.
    void end_line(std::size_t break_length) {
        // After "AB" and a two-character break the column is 5; taking off 2 gives 3, the column
        // just behind the text.
        auto where = position();
        where.column -= static_cast<int>(break_length);
        push(TokenKind::EndOfLine, where, "");
        ++m_line;
        m_line_start = m_offset;
    }

    void next() {
        const char c = peek();
        // Tested before the single characters, or a CR LF pair would count as two lines.
        if (c == '\r' && peek(1) == '\n') {
            m_offset += 2;
            end_line(2);
        } else if (c == '\n' || c == '\r') {
            ++m_offset;
            end_line(1);
        } else if (c == ' ' || c == '\t' || c == '\x1a') {
            // 1Ah, the old DOS end-of-file mark, is skipped like a blank; text behind it is still
            // read.
            ++m_offset;
        } else if (c == '\'') {
            ++m_offset;
            // The comment stops before the line break, so the statement in front of it still gets
            // its EndOfLine.
            comment();
        } else if (c == '"') {
            string();
        } else if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
            decimal();
        } else if (c == '&') {
            radix();
        } else if (is_letter(c)) {
            word();
        } else {
            symbol();
        }
    }

    void symbol() {
        const auto where = position();
        // Two characters are tried first, or "<=" would become "<" and "=". At the end of the
        // source substr() gives just one, which matches none of the pairs.
        const auto pair = m_source.substr(m_offset, 2);
        for (const auto& [spelling, canonical] : TWO_CHARACTER_SYMBOLS) {
            if (pair == spelling) {
                m_offset += 2;
                push(TokenKind::Symbol, where, std::string(canonical));
                return;
            }
        }
        const char c = peek();
        ++m_offset;
        if (ONE_CHARACTER_SYMBOLS.find(c) != std::string_view::npos) {
            push(TokenKind::Symbol, where, std::string(1, c));
            return;
        }
        // An unknown character has been consumed already and leaves no token, so scanning resumes
        // behind it.
        const auto code = static_cast<unsigned char>(c);
        m_diagnostics.report(where, std::isprint(code) ? std::string("unexpected character '") + c + "'"
                                                       : "unexpected character code " + std::to_string(code));
    }

    void string() {
        const auto where = position();
        // The quotes are not part of the token's text. There is no escape for a quote: "A""B"
        // becomes two string tokens, A and B.
        ++m_offset;
        const auto start = m_offset;
        // A string without its closing quote ends at the end of the line.
        while (m_offset < m_source.size() && peek() != '"' && peek() != '\n' && peek() != '\r') ++m_offset;
        push(TokenKind::String, where, std::string(m_source.substr(start, m_offset - start)));
        // Only a closing quote is skipped; a line break stays for next() to turn into an
        // EndOfLine.
        if (peek() == '"') ++m_offset;
    }

    void word() {
        const auto where = position();
        const auto start = m_offset;
        while (is_name_character(peek())) ++m_offset;
        auto text = upper(m_source.substr(start, m_offset - start));
        // Compared as a whole word, so REMARK is an ordinary identifier.
        if (text == "REM") {
            comment();
            return;
        }
        // "STRING$" and the like are built-in functions, not the keyword.
        if (is_reserved_word(text) && peek() != '$') {
            push(TokenKind::Keyword, where, text);
            // The rest of the statement must be taken raw at once, before next() could split it
            // into tokens.
            if (text == "DATA") data_text();
            return;
        }
        char suffix = '\0';
        if (is_suffix(peek())) {
            suffix = peek();
            ++m_offset;
        }
        // The name is reported but still becomes a token in full, so the parser meets no gap.
        if (text.size() > MAXIMUM_NAME_LENGTH)
            m_diagnostics.report(where, "name longer than " + std::to_string(MAXIMUM_NAME_LENGTH) + " characters");
        // The text is upper case and without the suffix, which is kept in its own field.
        push(TokenKind::Identifier, where, std::move(text)).suffix = suffix;
    }

    // DATA items are raw text up to the end of the statement: one string token, leading blanks
    // left out.
    void data_text() {
        while (peek() == ' ' || peek() == '\t') ++m_offset;
        const auto where = position();
        const auto start = m_offset;
        bool quoted = false;
        // A colon ends the statement only outside quotes: from DATA "a:b", 2: PRINT the text is
        // "a:b", 2 with its quotes. An unclosed quote runs to the end of the line.
        while (m_offset < m_source.size() && peek() != '\n' && peek() != '\r' && (quoted || peek() != ':')) {
            if (peek() == '"') quoted = !quoted;
            ++m_offset;
        }
        // Pushed even when empty, so a DATA keyword is followed by a string token in every case.
        push(TokenKind::String, where, std::string(m_source.substr(start, m_offset - start)));
    }

    void comment() {
        const auto start = m_offset;
        while (m_offset < m_source.size() && peek() != '\n' && peek() != '\r') ++m_offset;
        // The start offset goes along so that a metacommand can be given its column in the source
        // line.
        metacommands(m_source.substr(start, m_offset - start), start);
    }

    // "$NAME" words at the start of a comment, each optionally followed by ": 'argument'".
    void metacommands(std::string_view text, std::size_t base) {
        // Works on the comment's text with an index of its own, since m_offset already stands at
        // the end of the comment.
        std::size_t at = 0;
        auto skip_blanks = [&] {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        };
        for (;;) {
            skip_blanks();
            // The first text that is not a "$" word ends the search, so a "$" further on in
            // ordinary prose is ignored.
            if (at >= text.size() || text[at] != '$') return;
            const Position where{m_file, m_line, static_cast<int>(base + at - m_line_start) + 1};
            const auto name_start = ++at;
            while (at < text.size() && is_letter(text[at])) ++at;
            auto name = upper(text.substr(name_start, at - name_start));
            std::string argument;
            skip_blanks();
            if (at < text.size() && text[at] == ':') {
                ++at;
                skip_blanks();
                if (at < text.size() && text[at] == '\'') {
                    const auto argument_start = ++at;
                    while (at < text.size() && text[at] != '\'') ++at;
                    // For $INCLUDE: 'A.BI' the argument is A.BI. If the closing quote is missing,
                    // it takes the rest of the comment.
                    argument = std::string(text.substr(argument_start, at - argument_start));
                    if (at < text.size()) ++at;
                }
            }
            // The loop goes on behind an unknown word, so a known metacommand after it is still
            // found.
            if (name != "DYNAMIC" && name != "STATIC" && name != "INCLUDE")
                continue;  // unknown metacommands are ordinary comment text
            push(TokenKind::Metacommand, where, std::move(name)).argument = std::move(argument);
        }
    }

    void decimal() {
        const auto where = position();
        const auto start = m_offset;
        int digits = 0;
        bool leading = true;
        bool real = false;
        auto count_digits = [&] {
            while (is_digit(peek())) {
                // Leading zeroes are not counted, even across the decimal point: 0.0012 has two
                // significant digits. Zeroes after the first other digit do count.
                if (peek() != '0' || !leading) {
                    leading = false;
                    ++digits;
                }
                ++m_offset;
            }
        };
        count_digits();
        if (peek() == '.') {
            real = true;
            ++m_offset;
            count_digits();
        }
        std::string mantissa(m_source.substr(start, m_offset - start));
        bool double_exponent = false;
        std::string exponent;
        const char e = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
        // The letter belongs to the number only if digits follow, perhaps after a sign. In 1ELSE
        // the number ends at 1 and ELSE is read as a word.
        if ((e == 'E' || e == 'D') &&
            (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
            real = true;
            double_exponent = e == 'D';
            ++m_offset;
            // Starts behind the letter and so keeps the sign: 1.5D+3 gives "+3".
            const auto exponent_start = m_offset;
            ++m_offset;
            while (is_digit(peek())) ++m_offset;
            exponent = std::string(m_source.substr(exponent_start, m_offset - exponent_start));
        }
        char suffix = '\0';
        if (peek() == '%' || peek() == '&' || peek() == '!' || peek() == '#') {
            suffix = peek();
            ++m_offset;
        }
        auto& token = push(TokenKind::Number, where, std::string(m_source.substr(start, m_offset - start)));
        token.suffix = suffix;
        // The text is put together again with "e", because strtod() does not know the D exponent:
        // 1.5D+3 is converted as 1.5e+3, which is 1500. A value too large for a double comes back
        // as infinity, which check_range() reports.
        token.real_value = std::strtod((mantissa + (exponent.empty() ? "" : "e" + exponent)).c_str(), nullptr);
        // True only for bare digits, with no point, exponent or suffix.
        token.plain_digits = !real && suffix == '\0';
        // A suffix decides the type before anything else, so 5# is a DOUBLE; check_range() then
        // tests whether the value fits.
        if (suffix != '\0')
            token.number_type = type_of_suffix(suffix).kind;
        else if (double_exponent || digits > SINGLE_DIGITS)
            token.number_type = TypeKind::Double;
        else if (real)
            token.number_type = TypeKind::Single;
        else if (token.real_value <= static_cast<double>(INTEGER_MAXIMUM))
            token.number_type = TypeKind::Integer;
        else if (token.real_value <= static_cast<double>(LONG_MAXIMUM))
            token.number_type = TypeKind::Long;
        else
            token.number_type = TypeKind::Double;
        check_range(token);
    }

    void check_range(Token& token) {
        const double value = token.real_value;
        const bool integral = token.number_type == TypeKind::Integer || token.number_type == TypeKind::Long;
        // A "%" or "&" suffix can stand on a literal such as 1.5%. It is reported and goes on as a
        // DOUBLE with its value kept.
        if (integral && value != std::floor(value)) {
            m_diagnostics.report(token.position, "integer literal with a fraction");
            token.number_type = TypeKind::Double;
            return;
        }
        const double limit = token.number_type == TypeKind::Integer ? static_cast<double>(INTEGER_MAXIMUM)
                             : token.number_type == TypeKind::Long  ? static_cast<double>(LONG_MAXIMUM)
                             : token.number_type == TypeKind::Single
                                 ? static_cast<double>(std::numeric_limits<float>::max())
                                 : std::numeric_limits<double>::max();
        // Written as a negation so that infinity and a NaN fail it too. The literal keeps its type
        // and becomes 0.
        if (!(value <= limit)) {
            m_diagnostics.report(token.position, "Overflow");
            token.real_value = 0;
        }
        // Comes after the overflow test, because converting a double that does not fit the integer
        // type is undefined.
        if (integral) token.integer_value = static_cast<std::int64_t>(token.real_value);
    }

    // &Hxxxx, &Oooo or &ooo; values up to FFFF are INTEGER (the high bit is the sign), up to
    // FFFFFFFF LONG; a "&" suffix forces LONG.
    void radix() {
        const auto where = position();
        const auto start = m_offset;
        ++m_offset;
        // Only looked at here: with no letter, as in &17, this is already the first octal digit
        // and the loop below must see it.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
        int base = 8;
        if (letter == 'H' || letter == 'O') {
            base = letter == 'H' ? 16 : 8;
            ++m_offset;
        } else if (!is_digit(letter)) {
            // The "&" is dropped without a token, and what follows is read afresh by next().
            m_diagnostics.report(where, "unexpected character '&'");
            return;
        }
        std::uint64_t value = 0;
        bool overflow = false;
        int digits = 0;
        for (;;) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
            // 99 is above both bases, so a character that is no digit ends the number. An 8 or 9
            // does the same in octal.
            int digit = is_digit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
            if (digit >= base) break;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            // Once set, the flag stays set, so later digits that wrap the 64-bit value cannot hide
            // the overflow.
            overflow = overflow || value > 0xFFFFFFFFu;
            ++digits;
            ++m_offset;
        }
        char suffix = '\0';
        if (peek() == '%' || peek() == '&') {
            suffix = peek();
            ++m_offset;
        }
        auto& token = push(TokenKind::Number, where, std::string(m_source.substr(start, m_offset - start)));
        token.suffix = suffix;
        // With "%" the value has to fit 16 bits, so &H12345% is an overflow. In the error cases
        // the token remains, with the value 0.
        if (digits == 0 || overflow || (suffix == '%' && value > 0xFFFF)) {
            m_diagnostics.report(where, digits == 0 ? "missing digits after '&'" : "Overflow");
            value = 0;
        }
        if (value <= 0xFFFF && suffix != '&') {
            token.number_type = TypeKind::Integer;
            // Going through 16 bits makes the high bit the sign: &HFFFF is -1 and &H8000 is
            // -32768, while &HFFFF& takes the LONG branch and stays 65535.
            token.integer_value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
        } else {
            token.number_type = TypeKind::Long;
            token.integer_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        }
        // Taken from the signed result, so both value fields agree.
        token.real_value = static_cast<double>(token.integer_value);
    }

    std::string_view m_source;
    int m_file;
    Diagnostics& m_diagnostics;
    std::size_t m_offset = 0;
    // Offset of the current line's first character; end_line() moves it together with m_line, or
    // columns would be wrong.
    std::size_t m_line_start = 0;
    int m_line = 1;
    std::vector<Token> m_tokens;
};

}  // namespace

std::vector<Token> lex(std::string_view source, int file, Diagnostics& diagnostics) {
    return Lexer(source, file, diagnostics).run();
}

}  // namespace basrun::compiler
