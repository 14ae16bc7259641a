/*
 * Splits a USING format into literal text and fields, and lays numbers out in the numeric ones.
 * scan_next_field collects literals until a field starts and returns the field with the position
 * after it, which the caller passes back in to continue. format_using_number takes such a field,
 * rounds the value's decimal digits to fit, and either builds the fixed layout or hands over to
 * exponent_form; both finish in compose. No state is kept between calls.
 */
#include "console/using_format.h"

#include <algorithm>
#include <cstdlib>

namespace basrun::console {

namespace {

constexpr int MAX_OVERFLOW_IN_FULL = 4;
constexpr int SHORT_EXPONENT_LIMIT = 100;

// at() is false past the end, so look-ahead needs no bounds checks, whereas operator[] needs a
// valid index. The reader holds a view, so the format bytes must outlive it.
class FormatReader {
public:
    explicit FormatReader(std::span<const uint8_t> format) : m_format(format) {}
    bool at(size_t i, char c) const { return i < m_format.size() && m_format[i] == uint8_t(c); }
    bool starts_number(size_t i) const {
        return at(i, '#') || (at(i, '.') && at(i + 1, '#')) || (at(i, '$') && at(i + 1, '$')) ||
               (at(i, '*') && at(i + 1, '*'));
    }
    size_t size() const { return m_format.size(); }
    uint8_t operator[](size_t i) const { return m_format[i]; }

private:
    std::span<const uint8_t> m_format;
};

// Expects starts_number(i) to hold, with i already past a leading plus. before counts the
// positions left of the point, sign and dollar included, and after counts the point itself:
// +$$##.## gives before 5 and after 3.
ScanResult numeric_field(const FormatReader& f, size_t i, uint8_t flags) {
    UsingField field{UsingFieldKind::Numeric, 0, (flags & using_flag::PLUS) != 0 ? 1 : 0, 0, flags};
    if (f.at(i, '$')) {
        field.flags |= using_flag::DOLLAR;
        field.before += 2;
        i += 2;
    } else if (f.at(i, '*')) {
        field.flags |= using_flag::FILL;
        field.before += 2;
        i += 2;
        if (f.at(i, '$')) {
            field.flags |= using_flag::DOLLAR;
            ++field.before;
            ++i;
        }
    }
    // A comma anywhere in this run takes a position of its own and turns on grouping for the whole
    // number.
    for (; f.at(i, '#') || f.at(i, ','); ++i) {
        ++field.before;
        if (f.at(i, ',')) field.flags |= using_flag::COMMAS;
    }
    if (f.at(i, '.')) {
        for (++field.after, ++i; f.at(i, '#'); ++i) ++field.after;
    }
    // Fewer than four carets are not part of the field and stay behind for the next scan.
    if (f.at(i, '^') && f.at(i + 1, '^') && f.at(i + 2, '^') && f.at(i + 3, '^')) {
        field.flags |= using_flag::EXPONENT;
        i += 4;
        if (f.at(i, '^')) {
            field.flags |= using_flag::LONG_EXPONENT;
            ++i;
        }
    }
    // After a leading plus, a following sign is left as literal text. A trailing sign adds nothing
    // to before or after.
    if (!field.has(using_flag::PLUS)) {
        if (f.at(i, '-')) {
            field.flags |= using_flag::TRAILING_SIGN;
            ++i;
        } else if (f.at(i, '+')) {
            field.flags |= using_flag::TRAILING_SIGN | using_flag::PLUS;
            ++i;
        }
    }
    const auto outcome = field.before + field.after > USING_MAX_POSITIONS ? ScanOutcome::TooWide : ScanOutcome::Field;
    return {outcome, field, i};
}

ScanResult string_field(uint16_t width, size_t next) {
    return {ScanOutcome::Field, UsingField{UsingFieldKind::String, width, 0, 0, 0}, next};
}

// A digit string d1..dn and the number of digits before the point: the value is
// 0.d1..dn x 10^point; empty or "0" for zero.
struct Digits {
    std::string digits;
    int point = 0;

    bool zero() const { return digits.empty() || digits == "0"; }
    // The digit standing for 10^place.
    char at_place(int place) const {
        // For 12.34 the digits are 1234 and point is 2: place 1 reads index 0, place -1 reads
        // index 2, and place -3 falls outside and gives 0.
        const int index = point - 1 - place;
        return index >= 0 && index < int(digits.size()) ? digits[size_t(index)] : '0';
    }
    // Half up to `count` significant digits; nothing happens to a negative count.
    void round_to(int count) {
        if (count < 0 || zero()) return;
        // x is the power of ten of the last digit. point is worked out again afterwards because a
        // carry can move it: 9.96 rounded to two digits becomes 10, and point goes from 1 to 2.
        int x = point - int(digits.size());
        round_digits(digits, x, count);
        point = x + int(digits.size());
    }
};

// field and decimals are references, so both must outlive the compose call.
struct Layout {
    char sign;
    const UsingField& field;
    std::string whole;       // the digits before the point, with their commas
    int pad_to;              // the width to pad to on the left: the field's, or 0 when it overflows
    const Digits& decimals;  // the digit string the decimals come from, its point in place
    std::string exponent;
};

std::string compose(const Layout& l) {
    const bool trailing = l.field.has(using_flag::TRAILING_SIGN);
    std::string lead;
    if (l.sign != ' ' && !trailing) lead += l.sign;
    if (l.field.has(using_flag::DOLLAR)) lead += '$';
    lead += l.whole;
    // Padding goes before the sign and dollar and covers just the part left of the point: 3.5 in
    // **##.## gives ***3.50.
    std::string text(size_t(std::max(0, l.pad_to - int(lead.size()))), l.field.has(using_flag::FILL) ? '*' : ' ');
    text += lead;
    if (l.field.after > 0) {
        text += '.';
        for (int place = -1; place >= -(l.field.after - 1); --place) text += l.decimals.at_place(place);
    }
    text += l.exponent;
    // A blank sign is printed too, which keeps positive and negative numbers the same width.
    if (trailing) text += l.sign;
    return text;
}

// The `count` digits before the point, a comma between groups of three when `commas`.
std::string whole_digits(const Digits& d, int count, bool commas) {
    std::string whole;
    for (int place = count - 1; place >= 0; --place) {
        whole += d.at_place(place);
        // The comma follows a digit whose place is a multiple of three, except the last: 1234567
        // gets one after places 6 and 3.
        if (commas && place != 0 && place % 3 == 0) whole += ',';
    }
    return whole;
}

// Takes d by value because it rounds it. One position is set aside for a dollar and one for a
// leading sign, and the rest hold digits: 1234.5 in ##.##^^^^ keeps one digit before the point,
// rounds to 123 and gives 1.23E+03 after one blank.
std::string exponent_form(Digits d, char sign, ValueType type, const UsingField& field) {
    const int decimals = std::max(field.after - 1, 0);
    int before =
        field.before - (field.has(using_flag::DOLLAR) ? 1 : 0) - (field.has(using_flag::TRAILING_SIGN) ? 0 : 1);
    before = std::max(before, 0);
    // A field such as #^^^^ has nothing left after the sign position, yet one digit must still be
    // shown.
    if (before == 0 && decimals == 0) before = 1;
    d.round_to(before + decimals);
    const int exponent = d.zero() ? 0 : d.point - before;
    Digits mantissa = d;
    mantissa.point = before;
    const std::string whole = whole_digits(mantissa, before, false);

    std::string e(1, type == ValueType::Double ? 'D' : 'E');
    e += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    const std::string digits = std::to_string(magnitude);
    // The long form pads to three digits and the short form to two. An exponent of 100 or more
    // does not fit the short form, so 123 is shown as %3 and the width stays the same.
    if (field.has(using_flag::LONG_EXPONENT))
        e += std::string(size_t(std::max(0, 3 - int(digits.size()))), '0') + digits;
    else if (magnitude >= SHORT_EXPONENT_LIMIT)
        e += "%" + digits.substr(digits.size() - 1);
    else
        e += std::string(size_t(2 - int(digits.size())), '0') + digits;
    return compose({sign, field, whole, field.before, mantissa, e});
}

}  // namespace

// Appends to literals without clearing it, so the caller decides when to empty it.
ScanResult scan_next_field(std::span<const uint8_t> format, size_t position, std::string& literals) {
    const FormatReader f(format);
    size_t i = position;
    while (i < f.size()) {
        switch (f[i]) {
            case '!': return string_field(1, i + 1);
            case '&': return string_field(WHOLE_STRING, i + 1);
            case '\\': {
                size_t close = i + 1;
                while (f.at(close, ' ')) ++close;
                // The width counts both backslashes, so two spaces between them make a field of 4.
                // Without a closing one, the backslash is literal text.
                if (f.at(close, '\\')) return string_field(uint16_t(close - i + 1), close + 1);
                break;
            }
            case '+':
                if (f.starts_number(i + 1)) return numeric_field(f, i + 1, using_flag::PLUS);
                break;
            case '_':
                // Steps to the next character, which is then added as literal text even if it
                // would start a field. An underscore at the very end stands for itself.
                if (i + 1 < f.size()) ++i;
                break;
            default:
                if (f.starts_number(i)) return numeric_field(f, i, 0);
                break;
        }
        literals += char(f[i]);
        ++i;
    }
    return {ScanOutcome::EndOfFormat, {}, f.size()};
}

std::string format_using_number(double value, ValueType type, const UsingField& field) {
    const DecimalDigits decimal = decimal_digits(printable_value(value, type));
    // Chosen before rounding, so a small negative value that rounds to zero keeps its minus.
    const char sign = decimal.negative ? '-' : field.has(using_flag::PLUS) ? '+' : ' ';
    Digits d{decimal.digits, decimal.exponent};
    if (field.has(using_flag::EXPONENT)) return exponent_form(d, sign, type, field);

    const int decimals = std::max(field.after - 1, 0);
    // The count can be negative: 0.004 with one decimal has point -2 and gives -1, so the digits
    // stay as they are and at_place supplies the zeros.
    d.round_to(d.point + decimals);
    // Read after rounding, so that 99.96 with one decimal counts three whole digits.
    const int whole = d.zero() ? 0 : std::max(d.point, 0);
    const int commas = field.has(using_flag::COMMAS) && whole > 0 ? (whole - 1) / 3 : 0;
    const int reserved =
        (field.has(using_flag::DOLLAR) ? 1 : 0) + (sign != ' ' && !field.has(using_flag::TRAILING_SIGN) ? 1 : 0);
    // In the field ##, 12345 is 3 over and prints as %12345. 1234567 is 5 over and goes to the
    // exponent form, which starts again from the unrounded digits.
    const int over = whole + commas + reserved - field.before;
    if (over > MAX_OVERFLOW_IN_FULL)
        return "%" + exponent_form(Digits{decimal.digits, decimal.exponent}, sign, type, field);
    // A spare position before the point shows a zero there.
    const std::string digits = whole == 0 && over < 0 ? "0" : whole_digits(d, whole, field.has(using_flag::COMMAS));
    const std::string text = compose({sign, field, digits, over > 0 ? 0 : field.before, d, ""});
    return over > 0 ? "%" + text : text;
}

}  // namespace basrun::console
