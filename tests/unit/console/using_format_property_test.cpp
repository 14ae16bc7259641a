// PRINT USING's number layout against a reference written apart from it, over random values
// and random valid numeric fields. The reference takes its 16 digits from the C library's
// long expansion, rounds by integer arithmetic on digit strings (the value times a power of ten,
// half up) and lays the field out from the grammar's own description of it, which also checks
// what the scanner makes of the format text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "console/using_format.h"

using namespace basrun::console;

namespace {

// A numeric field as the format text is written.
struct FieldText {
    bool leading_plus = false;
    enum Start { Hash, Dollars, Stars, StarsDollar } start = Hash;
    int hashes = 1;     // "#" and "," before the point, after the start
    int comma_at = -1;  // which of them is a comma, or none
    bool point = false;
    int decimals = 0;   // "#" after the point
    int carets = 0;     // 0, 4 or 5
    char trailing = 0;  // 0, '-' or '+'

    int before() const { return (leading_plus ? 1 : 0) + (start == Hash ? 0 : start == StarsDollar ? 3 : 2) + hashes; }
    int after() const { return point ? 1 + decimals : 0; }
    std::string text() const {
        std::string t = leading_plus ? "+" : "";
        t += start == Dollars ? "$$" : start == Stars ? "**" : start == StarsDollar ? "**$" : "";
        for (int i = 0; i < hashes; ++i) t += i == comma_at ? ',' : '#';
        if (point) t += "." + std::string(size_t(decimals), '#');
        t += std::string(size_t(carets), '^');
        if (trailing) t += trailing;
        return t;
    }
};

FieldText random_field(std::mt19937& random) {
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (;;) {
        FieldText f;
        f.leading_plus = pick(0, 4) == 0;
        f.start = FieldText::Start(pick(0, 5) < 3 ? 0 : pick(1, 3));
        // A field opens with "#", "$$", "**" or ".#": a plain one without a hash before the
        // point has one after it.
        f.hashes = pick(f.start == FieldText::Hash ? 0 : 0, 12);
        f.comma_at = f.hashes > 1 && pick(0, 2) == 0 ? pick(1, f.hashes - 1) : -1;
        f.point = pick(0, 1) == 1;
        f.decimals = f.point ? pick(0, 8) : 0;
        if (f.start == FieldText::Hash && f.hashes == 0) {
            f.point = true;
            f.decimals = std::max(f.decimals, 1);
        }
        f.carets = pick(0, 3) == 0 ? pick(4, 5) : 0;
        if (!f.leading_plus && pick(0, 3) == 0) f.trailing = pick(0, 1) ? '-' : '+';
        if (f.before() + f.after() <= USING_MAX_POSITIONS) return f;
    }
}

// 0.d1..dn x 10^point, n <= 16, no trailing zeros; empty for zero.
struct Reference {
    bool negative = false;
    std::string digits;
    int point = 0;
};

Reference reference_digits(double value) {
    Reference r;
    r.negative = value < 0;
    if (value == 0) return r;
    char text[64];
    std::snprintf(text, sizeof text, "%.40e", std::abs(value));
    std::string all = std::string(1, text[0]) + std::string(text + 2, 40);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    std::string kept = all.substr(0, 16);
    r.point = exponent + 1;
    if (all[16] >= '5') {
        int i = 15;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        if (i < 0) {
            kept = "1" + kept.substr(0, 15);
            ++r.point;
        } else {
            ++kept[size_t(i)];
        }
    }
    while (!kept.empty() && kept.back() == '0') kept.pop_back();
    r.digits = kept;
    return r;
}

// The value times 10^places, rounded half up to an integer, as decimal digits ("" for 0).
std::string scaled(const Reference& r, int places) {
    const int count = r.point + places;  // digits before the point of the scaled value
    if (r.digits.empty() || count < 0) return "";
    if (count == 0) return r.digits[0] >= '5' ? "1" : "";
    std::string whole = r.digits.substr(0, std::min<size_t>(size_t(count), r.digits.size()));
    whole.resize(size_t(count), '0');
    if (size_t(count) < r.digits.size() && r.digits[size_t(count)] >= '5') {
        int i = count - 1;
        while (i >= 0 && whole[size_t(i)] == '9') whole[size_t(i--)] = '0';
        if (i < 0)
            whole.insert(0, "1");
        else
            ++whole[size_t(i)];
    }
    const size_t first = whole.find_first_not_of('0');
    return first == std::string::npos ? "" : whole.substr(first);
}

std::string reference_layout(const FieldText& f, const Reference& r, ValueType type, bool exponent_form) {
    const bool trailing = f.trailing != 0, dollar = f.start == FieldText::Dollars || f.start == FieldText::StarsDollar;
    const bool fill = f.start == FieldText::Stars || f.start == FieldText::StarsDollar;
    const bool plus = f.leading_plus || f.trailing == '+';
    const char sign = r.negative ? '-' : plus ? '+' : ' ';
    const int decimals = f.point ? f.decimals : 0;
    std::string whole, fraction, exponent;
    bool marker = false;
    if (!exponent_form) {
        const std::string n = scaled(r, decimals);
        whole = n.size() > size_t(decimals) ? n.substr(0, n.size() - size_t(decimals)) : "";
        fraction = std::string(size_t(decimals) - std::min(n.size(), size_t(decimals)), '0') +
                   n.substr(n.size() - std::min(n.size(), size_t(decimals)));
        if (f.comma_at >= 0)
            for (int at = int(whole.size()) - 3; at > 0; at -= 3) whole.insert(size_t(at), ",");
        const int used = int(whole.size()) + (dollar ? 1 : 0) + (sign != ' ' && !trailing ? 1 : 0);
        if (used - f.before() > 4) return "%" + reference_layout(f, r, type, true);
        marker = used > f.before();
        if (whole.empty() && used < f.before()) whole = "0";
    } else {
        int shown = std::max(f.before() - (dollar ? 1 : 0) - (trailing ? 0 : 1), 0);
        if (shown == 0 && decimals == 0) shown = 1;
        // Round the value to shown + decimals significant digits, as an integer of that many.
        const int digits = shown + decimals;
        std::string m = scaled(r, digits - r.point);
        int e = r.point - shown;
        if (int(m.size()) > digits) {
            m.pop_back();
            ++e;
        }
        if (m.empty()) e = 0;
        m.resize(size_t(digits), '0');
        if (m.find_first_not_of('0') == std::string::npos) e = 0;
        whole = m.substr(0, size_t(shown));
        fraction = m.substr(size_t(shown));
        exponent = type == ValueType::Double ? "D" : "E";
        exponent += e < 0 ? '-' : '+';
        const int size = std::abs(e);
        char text[16];
        if (f.carets == 5)
            std::snprintf(text, sizeof text, "%03d", size);
        else if (size >= 100)
            std::snprintf(text, sizeof text, "%%%d", size % 10);
        else
            std::snprintf(text, sizeof text, "%02d", size);
        exponent += text;
    }
    std::string lead = std::string(sign != ' ' && !trailing ? 1 : 0, sign) + (dollar ? "$" : "") + whole;
    const int pad = marker ? 0 : std::max(0, f.before() - int(lead.size()));
    std::string text = (marker ? "%" : "") + std::string(size_t(pad), fill ? '*' : ' ') + lead;
    if (f.point) text += "." + fraction;
    text += exponent;
    if (trailing) text += sign;
    return text;
}

double random_value(std::mt19937& random, ValueType type) {
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    if (pick(0, 30) == 0) return 0;
    if (type == ValueType::Integer) return double(int16_t(random()));
    if (type == ValueType::Long) return double(int32_t(random()));
    // Digit strings with halves among them, at any scale the fields can show.
    std::string digits;
    for (int n = pick(1, type == ValueType::Single ? 7 : 15); n > 0; --n) digits += char('0' + pick(0, 9));
    if (pick(0, 2) == 0) digits.back() = '5';
    // Now and then a DOUBLE far out, for exponents of three digits.
    const int scale = type == ValueType::Double && pick(0, 4) == 0 ? pick(-150, 150) : pick(-12, 12);
    const double value = std::stod((pick(0, 1) ? "-" : "") + digits + "e" + std::to_string(scale));
    return type == ValueType::Single ? double(float(value)) : value;
}

TEST(UsingFormatProperty, NumbersMatchTheReferenceLayout) {
    std::mt19937 random(1989);
    constexpr ValueType TYPES[] = {ValueType::Integer, ValueType::Long, ValueType::Single, ValueType::Double};
    for (int round = 0; round < 40000; ++round) {
        const FieldText f = random_field(random);
        const ValueType type = TYPES[round % 4];
        const double value = random_value(random, type);
        const std::string format = f.text();
        std::string literals;
        const auto* bytes = reinterpret_cast<const uint8_t*>(format.data());
        const ScanResult scanned = scan_next_field({bytes, format.size()}, 0, literals);
        ASSERT_EQ(scanned.outcome, ScanOutcome::Field) << format;
        ASSERT_EQ(scanned.next, format.size()) << format;
        ASSERT_EQ(literals, "") << format;
        ASSERT_EQ(scanned.field.before, f.before()) << format;
        ASSERT_EQ(scanned.field.after, f.after()) << format;
        const std::string expected = reference_layout(f, reference_digits(value), type, f.carets != 0);
        ASSERT_EQ(format_using_number(value, type, scanned.field), expected)
            << "format " << format << " value " << value << " type " << int(type);
    }
}

}  // namespace
