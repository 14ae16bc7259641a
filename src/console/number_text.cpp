#include "console/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace basrun::console {

namespace {

constexpr int SINGLE_DIGITS = 7;
constexpr int DOUBLE_DIGITS = 16;

void strip_trailing_zeros(std::string& digits, int& x) {
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++x;
    }
}

std::string pattern_text(uint32_t pattern, unsigned bits) {
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string reversed;
    do {
        reversed += DIGITS[pattern & ((1u << bits) - 1)];
        pattern >>= bits;
    } while (pattern != 0);
    return {reversed.rbegin(), reversed.rend()};
}

}  // namespace

DecimalDigits decimal_digits(double value) {
    DecimalDigits d;
    d.negative = std::signbit(value) && value != 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0) {
        d.digits = "0";
        return d;
    }
    // Scientific notation with 15 digits after the point is the correctly rounded 16-digit
    // form: d.ddddddddddddddde+XX.
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 15).ptr;
    const std::string text(buffer, end);
    const size_t e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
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
            while (i >= 0 && digits[size_t(i)] == '9') {
                digits.pop_back();
                ++x;
                --i;
            }
            if (i < 0) digits = "1";
            else ++digits[size_t(i)];
        }
    }
    strip_trailing_zeros(digits, x);
}

std::string integer_text(int32_t value) {
    const uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    return (value < 0 ? "-" : " ") + std::to_string(magnitude);
}

std::string number_to_text(double value, ValueType type) {
    if (type == ValueType::Integer || type == ValueType::Long) return integer_text(int32_t(value));
    const int limit = type == ValueType::Single ? SINGLE_DIGITS : DOUBLE_DIGITS;
    DecimalDigits d = decimal_digits(value);
    std::string digits = d.digits;
    int x = digits == "0" ? 0 : d.exponent - int(digits.size());
    round_digits(digits, x, limit);
    const int n = int(digits.size());
    std::string text = d.negative ? "-" : " ";
    if (std::abs(x) <= limit && x + n <= limit) {
        const int p = x + n;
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
