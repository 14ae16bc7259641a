/*
 * Converts numbers to text through a digit string and a power of ten, so rounding is done on
 * decimal digits and not by floating-point arithmetic. number_to_text replaces infinities and
 * NaNs, takes 16 digits from decimal_digits, cuts them to the type's limit with round_digits and
 * then picks the fixed or the exponent form. Integers and bit patterns take shorter paths of their
 * own.
 */
#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace basrun::console {

namespace {

constexpr int SINGLE_DIGITS = 7;
constexpr int DOUBLE_DIGITS = 16;

// Keeps digits x 10^x unchanged: "1200" with x = 0 becomes "12" with x = 2. One digit always
// stays, so "0" survives.
void strip_trailing_zeros(std::string& digits, int& x) {
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++x;
    }
}

std::string pattern_text(uint32_t pattern, unsigned bits) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string reversed;
    // The loop runs at least once, so 0 gives "0". Digits come out lowest first: 255 in base 8
    // yields 7, 7, 3 and is reversed to "377".
    do {
        reversed += DIGITS[pattern & ((1u << bits) - 1)];
        pattern >>= bits;
    } while (pattern != 0);
    return {reversed.rbegin(), reversed.rend()};
}

// Digits d.ddd... of a positive value with `precision` digits after the first, correctly
// rounded, and its exponent.
struct Scientific {
    std::string digits;
    int exponent;
};

// Enough for the exact decimal expansion of any double.
constexpr int EXACT_DIGITS = 780;

// With precision 4, 1234.5 becomes "1.2345e+03" and so digits "12345" with exponent 3. The result
// holds precision + 1 digits, zeros included, which lets callers index them directly.
Scientific scientific(double magnitude, int precision) {
    char buffer[EXACT_DIGITS + 16];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, precision).ptr;
    const std::string_view text(buffer, size_t(end - buffer));
    const size_t e = text.find('e');
    Scientific result;
    result.digits.reserve(e);
    result.digits += text[0];
    if (e > 2) result.digits += text.substr(2, e - 2);
    result.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return result;
}

}  // namespace

DecimalDigits decimal_digits(double value) {
    DecimalDigits d;
    // Negative zero counts as unsigned.
    d.negative = std::signbit(value) && value != 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0) {
        d.digits = "0";
        return d;
    }
    // 17 correctly rounded digits tell how to round to 16, half away from zero as adding half a
    // unit does, except when the 17th is a 5: that may itself be rounded, so the exact
    // expansion decides.
    Scientific seventeen = scientific(magnitude, DOUBLE_DIGITS);
    // The conditional yields a temporary in both cases, and the const reference keeps it alive to
    // the end of the function.
    const Scientific& decider =
        seventeen.digits[DOUBLE_DIGITS] == '5' ? scientific(magnitude, EXACT_DIGITS) : seventeen;
    const bool up = decider.digits[DOUBLE_DIGITS] >= '5';
    d.digits = decider.digits.substr(0, DOUBLE_DIGITS);
    // The point moves from behind the first digit to before it: 1234.5 has exponent 3 there and 4
    // here.
    d.exponent = decider.exponent + 1;
    if (up) {
        int carry_at = DOUBLE_DIGITS - 1;
        while (carry_at >= 0 && d.digits[size_t(carry_at)] == '9') d.digits[size_t(carry_at--)] = '0';
        // All sixteen digits were nines and are now zeros; a leading 1 replaces the last zero, so
        // the count stays 16 and the exponent grows by one.
        if (carry_at < 0) {
            d.digits.insert(0, "1");
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[size_t(carry_at)];
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

void round_digits(std::string& digits, int& x, int limit) {
    if (int(digits.size()) > limit) {
        const bool up = digits[size_t(limit)] >= '5';
        x += int(digits.size()) - limit;
        digits.resize(size_t(limit));
        if (up) {
            int i = limit - 1;
            // Nines that carry are dropped instead of zeroed. "12996" at limit 4 becomes "1299"
            // with x = 1, then "13" with x = 3, which is 13000.
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits.pop_back();
                ++x;
                --i;
            }
            if (i < 0)
                digits = "1";
            else
                ++digits[size_t(i)];
        }
    }
    strip_trailing_zeros(digits, x);
}

double printable_value(double value, ValueType type) {
    if (std::isnan(value)) return 0;
    if (std::isinf(value))
        return std::copysign(
            type == ValueType::Single ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max(),
            value);
    return value;
}

std::string integer_text(int32_t value) {
    // Unsigned subtraction gives the magnitude of -2147483648 too, where negating the signed value
    // would overflow.
    const uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    return (value < 0 ? "-" : " ") + std::to_string(magnitude);
}

std::string number_to_text(double value, ValueType type) {
    if (type == ValueType::Integer || type == ValueType::Long) return integer_text(int32_t(value));
    const int limit = type == ValueType::Single ? SINGLE_DIGITS : DOUBLE_DIGITS;
    DecimalDigits d = decimal_digits(printable_value(value, type));
    std::string digits = d.digits;
    // From here the value is digits x 10^x, with x negative when there are decimals.
    int x = digits == "0" ? 0 : d.exponent - int(digits.size());
    round_digits(digits, x, limit);
    const int n = int(digits.size());
    std::string text = d.negative ? "-" : " ";
    // x + n is the number of digits before the point. For SINGLE, 1234567 has 7 and stays fixed;
    // 10000000 is "1" with x = 7, needs 8 and prints as 1E+07.
    if (std::abs(x) <= limit && x + n <= limit) {
        const int p = x + n;
        // "1234" with x = -6 gives p = -2 and prints as .001234; "12345" with x = -2 gives p = 3
        // and prints as 123.45.
        if (p <= 0) {
            text += "." + std::string(size_t(-p), '0') + digits;
        } else if (n <= p) {
            text += digits + std::string(size_t(p - n), '0');
        } else {
            text += digits.substr(0, size_t(p)) + "." + digits.substr(size_t(p));
        }
        return text;
    }
    text += digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    const int exponent = x + n - 1;
    text += type == ValueType::Single ? 'E' : 'D';
    text += exponent < 0 ? '-' : '+';
    const std::string magnitude = std::to_string(std::abs(exponent));
    text += (magnitude.size() < 2 ? "0" : "") + magnitude;
    return text;
}

std::string hex_text(uint32_t pattern) { return pattern_text(pattern, 4); }
std::string octal_text(uint32_t pattern) { return pattern_text(pattern, 3); }

}  // namespace basrun::console
