/*
 * Reads one INPUT, READ or VAL item out of a byte span and reports its value, where it stopped and
 * any error number. A string becomes a slice of the text with no bytes copied. A number takes
 * three steps: radix_number or decimal_number reads what was written, apply_suffix lets a type
 * character confirm or change its literal class, and convert fits the result to the target type.
 * Each step runs only while the error is still 0, so the first error is the one reported. Nothing
 * is kept between calls.
 */
#include "console/item_parser.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

#include "abi/errors.h"

namespace basrun::console {

namespace {

constexpr uint8_t QUOTE = '"';
constexpr uint8_t COMMA = ',';
// Eighteen digits stay below 10^18, so the mantissa fits an int64_t with either sign.
constexpr int SIGNIFICANT_DIGITS = 18;
// Far past any exponent a DOUBLE can reach, and far from overflowing an int.
constexpr int EXPONENT_LIMIT = 100'000;

// Reading past the end gives 0, the same as a zero byte in the text, so the scanning loops stop
// there without a length test of their own.
class Text {
public:
    explicit Text(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    // 0 at the end; letters folded to capitals.
    uint8_t upper(size_t at) const {
        const uint8_t c = raw(at);
        return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
    }
    uint8_t raw(size_t at) const { return at < m_bytes.size() ? m_bytes[at] : 0; }
    bool ended(size_t at) const { return raw(at) == 0; }
    // Past blanks, tabs and line feeds.
    size_t skip_blanks(size_t at) const {
        while (is_blank(raw(at))) ++at;
        return at;
    }
    static bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

private:
    std::span<const uint8_t> m_bytes;
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// What the text said, before the target's conversion.
enum class Literal : uint8_t { Integer, Long, Float };
// `integer` counts only for Integer and Long literals; a Float literal is read from `value`. `end`
// is where the suffix is looked for.
struct Number {
    Literal literal = Literal::Integer;
    int32_t integer = 0;    // Integer and Long literals
    long double value = 0;  // every number
    bool overflow = false;
    size_t end = 0;
};

// 99 is above both radixes, so a character that is no digit ends the loop in radix_number, as an 8
// does in octal.
int digit_value(uint8_t c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The sign is already applied, so -32768 is still an Integer while 32768 is a Long; 2147483648
// becomes a Float.
Number classify_integer(int64_t value, size_t end) {
    Number n;
    n.end = end;
    n.value = static_cast<long double>(value);
    if (value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
        n.literal = Literal::Integer;
        n.integer = int32_t(value);
    } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        n.literal = Literal::Long;
        n.integer = int32_t(value);
    } else {
        n.literal = Literal::Float;
    }
    return n;
}

// "&H", "&O" or "&": an unsigned 32-bit pattern, taken as a 16-bit one when it fits.
Number radix_number(const Text& text, size_t at, uint16_t& error) {
    int radix = 8;
    if (text.upper(at) == 'H') {
        radix = 16;
        ++at;
    } else if (text.upper(at) == 'O') {
        ++at;
    }
    bool negative = false;
    if (text.raw(at) == '-' || text.raw(at) == '+') negative = text.raw(at++) == '-';
    uint64_t pattern = 0;
    while (digit_value(text.upper(at)) < radix) {
        pattern = pattern * uint64_t(radix) + uint64_t(digit_value(text.upper(at++)));
        // Cutting back to 32 bits keeps the next multiplication within 64 bits. The loop runs on,
        // so that `end` lies past all the digits even when the item fails.
        if (pattern > 0xFFFF'FFFFu) {
            error = abi::error::OVERFLOW;
            pattern &= 0xFFFF'FFFFu;
        }
    }
    Number n;
    n.end = at;
    // &HFFFF is -1 here, but a trailing & keeps the pattern out of the 16-bit form, so &HFFFF& is
    // 65535. The & itself is left for apply_suffix to consume.
    if (pattern <= 0xFFFF && text.raw(at) != '&') {
        n.literal = Literal::Integer;
        n.integer = negative ? -int32_t(int16_t(pattern)) : int16_t(pattern);
        if (n.integer > std::numeric_limits<int16_t>::max()) n.literal = Literal::Long;  // -(-32768)
    } else {
        n.literal = Literal::Long;
        // Negating as unsigned wraps, where negating the most negative int32_t would be undefined.
        const uint32_t bits = negative ? uint32_t(0u - uint32_t(pattern)) : uint32_t(pattern);
        n.integer = int32_t(bits);
    }
    n.value = n.integer;
    return n;
}

// The powers of ten an extended mantissa holds exactly (5^27 < 2^64).
constexpr int EXACT_POWERS = 28;
constexpr auto POWERS_OF_TEN = [] {
    std::array<long double, EXACT_POWERS> powers{};
    long double power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Takes exponents from 0 up; scale passes the magnitude of a negative one. Past 10^27 the power
// comes from std::pow and may be inexact.
long double power_of_ten(int exponent) {
    return exponent < EXACT_POWERS ? POWERS_OF_TEN[size_t(exponent)] : std::pow(10.0L, exponent);
}

long double scale(long double mantissa, int exponent) {
    // Dividing by an exact power of ten rounds once, where multiplying by an inexact one would
    // round twice.
    return exponent < 0 ? mantissa / power_of_ten(-exponent) : mantissa * power_of_ten(exponent);
}

// Gathers the digits into a whole mantissa and counts the decimal places in `exponent`: "123.45"
// gives 12345 and -2, hence 12345 / 100. Without any digit the result is 0 and no error.
Number decimal_number(const Text& text, size_t at) {
    const auto skip_inner_blanks = [&] {
        while (Text::is_blank(text.raw(at)) || text.raw(at) == '\r') ++at;
    };
    bool negative = false;
    if (text.raw(at) == '-' || text.raw(at) == '+') negative = text.raw(at++) == '-';
    uint64_t mantissa = 0;
    int significant = 0, exponent = 0;
    bool point = false, exponent_letter = false;
    for (;;) {
        skip_inner_blanks();
        const uint8_t c = text.upper(at);
        if (is_digit(c)) {
            ++at;
            if (significant < SIGNIFICANT_DIGITS) {
                mantissa = mantissa * 10 + uint64_t(c - '0');
                // Leading zeros leave the mantissa 0 and use up none of the 18 digits, yet after
                // the point they still lower the exponent: "0.05" ends as 5 and -2.
                if (mantissa != 0) ++significant;
                if (point) --exponent;
            } else if (!point) {
                // A digit that no longer fits is dropped without rounding. Before the point it
                // still counts as a factor of ten; after it, it changes nothing.
                ++exponent;
            }
        } else if (c == '.' && !point) {
            ++at;
            point = true;
        } else if (c == 'E' || c == 'D') {
            ++at;
            exponent_letter = true;
            break;
        } else {
            break;
        }
    }
    if (exponent_letter) {
        skip_inner_blanks();
        bool exponent_negative = false;
        if (text.raw(at) == '-' || text.raw(at) == '+') exponent_negative = text.raw(at++) == '-';
        int written = 0;
        for (;;) {
            skip_inner_blanks();
            if (!is_digit(text.raw(at))) break;
            // Growth stops once the limit is reached, so `written` stays below a million, but the
            // remaining digits are still consumed.
            if (written < EXPONENT_LIMIT) written = written * 10 + (text.raw(at) - '0');
            ++at;
        }
        exponent += exponent_negative ? -written : written;
    }
    // A nonzero exponent here means that digits were dropped, so a whole number of 19 digits is a
    // Float. So are "5." and "1E2", whole as they are.
    if (!point && !exponent_letter && exponent == 0) {
        const int64_t value = negative ? -int64_t(mantissa) : int64_t(mantissa);
        return classify_integer(value, at);
    }
    Number n;
    n.end = at;
    n.literal = Literal::Float;
    // Zero skips the scaling, because 0 times an infinite power of ten, as in "0E99999", would be
    // NaN.
    long double value = mantissa == 0 ? 0.0L : scale(static_cast<long double>(mantissa), exponent);
    const double rounded = double(value);
    if (std::isinf(rounded)) n.overflow = true;
    // Values under the smallest normal DOUBLE become 0 instead of a denormal: 1E-310 reads as 0
    // and raises nothing.
    if (std::fabs(rounded) < DBL_MIN) value = 0;
    n.value = negative ? -value : value;
    return n;
}

// The character right after the number may say its type.
uint16_t apply_suffix(const Text& text, Number& n) {
    // decimal_number has already skipped blanks up to `end`, so "12 %" takes its suffix too; after
    // a radix number the suffix must follow directly. "40000%" is a Long literal and so a type
    // mismatch.
    switch (text.raw(n.end)) {
        case '#':
        case '!': n.literal = Literal::Float; break;
        case '%':
            if (n.literal != Literal::Integer) return abi::error::TYPE_MISMATCH;
            break;
        case '&':
            if (n.literal == Literal::Float) return abi::error::TYPE_MISMATCH;
            break;
        default: return 0;
    }
    ++n.end;
    return 0;
}

// Rounds half to even, as the FPU does in its default mode.
template <typename T>
bool round_into(long double value, T& out) {
    const long double r = std::nearbyint(value);
    // The range is tested after rounding: 32767.4 fits an INTEGER, 32767.5 rounds to 32768 and
    // fails. The negated form also refuses NaN. `out` is untouched on failure.
    if (!(r >= std::numeric_limits<T>::min() && r <= std::numeric_limits<T>::max())) return false;
    out = T(r);
    return true;
}

// Integer and Long literals that suit the target skip floating point altogether; everything else
// goes through a DOUBLE. "2.5" into an INTEGER gives 2, "3.5" gives 4.
ItemValue convert(const Number& n, TypeCode target, uint16_t& error) {
    if (target == TypeCode::Integer && n.literal == Literal::Integer) return int16_t(n.integer);
    if (target == TypeCode::Long && n.literal != Literal::Float) return n.integer;
    if (n.overflow) {
        error = abi::error::OVERFLOW;
        return int16_t(0);
    }
    // Narrowing to double first means that every target rounds from the DOUBLE value, not from the
    // extended one.
    const long double value = static_cast<long double>(double(n.value));
    switch (target) {
        case TypeCode::Integer: {
            int16_t out = 0;
            if (!round_into(value, out)) error = abi::error::OVERFLOW;
            return out;
        }
        case TypeCode::Long: {
            int32_t out = 0;
            if (!round_into(value, out)) error = abi::error::OVERFLOW;
            return out;
        }
        case TypeCode::Single: {
            const float out = float(value);
            if (std::isinf(out)) error = abi::error::OVERFLOW;
            return out;
        }
        case TypeCode::Double:
        // parse_item sends strings to parse_string, so this case only completes the switch.
        case TypeCode::String: break;
    }
    return double(value);
}

ParsedItem parse_number(const Text& text, size_t from, TypeCode target) {
    ParsedItem item;
    const size_t at = text.skip_blanks(from);
    Number n = text.raw(at) == '&' ? radix_number(text, at + 1, item.error) : decimal_number(text, at);
    if (item.error == 0) item.error = apply_suffix(text, n);
    if (item.error == 0) item.value = convert(n, target, item.error);
    // Set after an error as well. Text that is no number is not an error here: "ABC" gives 0 with
    // 'A' as the terminator.
    item.next = text.skip_blanks(n.end);
    item.terminator = text.raw(item.next);
    return item;
}

// `"A,B" ,` gives the slice {1, 3}, the comma inside the quotes being plain text. A missing
// closing quote is accepted at the end of the text, and a doubled quote is no escape: the second
// one becomes the terminator.
ParsedItem parse_string(const Text& text, size_t from) {
    ParsedItem item;
    size_t at = text.skip_blanks(from);
    if (text.raw(at) == QUOTE) {
        const size_t start = ++at;
        while (!text.ended(at) && text.raw(at) != QUOTE) ++at;
        item.value = TextSlice{start, at - start};
        if (text.raw(at) == QUOTE) ++at;
        item.next = text.skip_blanks(at);
    } else {
        // A quote further inside an unquoted item is an ordinary character. For "  ab  ,c" the
        // slice is {2, 2} and `next` is 6, at the comma, since trimming moves only `end`.
        const size_t start = at;
        while (!text.ended(at) && text.raw(at) != COMMA) ++at;
        size_t end = at;
        while (end > start && (text.raw(end - 1) == ' ' || text.raw(end - 1) == '\t')) --end;
        item.value = TextSlice{start, end - start};
        item.next = at;
    }
    item.terminator = text.raw(item.next);
    return item;
}

}  // namespace

ParsedItem parse_item(std::span<const uint8_t> text, size_t from, TypeCode target) {
    const Text t(text);
    return target == TypeCode::String ? parse_string(t, from) : parse_number(t, from, target);
}

}  // namespace basrun::console
