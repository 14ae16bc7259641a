/*
 * Turns DOS clock values into BASIC strings and strings back into DOS settings. The free functions
 * do the text work without touching the runtime: two formatters, and two parsers that step a
 * Cursor through the text and give nothing on a bad shape. DateTime wraps them, reading the
 * argument through its descriptor or writing the result into a temporary string, and bind_routines
 * attaches its operations to the runtime's routine numbers.
 */
#include "console/date_time.h"

#include <fmt/format.h>

#include "abi/errors.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"
#include "strings/string_descriptor.h"
#include "strings/temporaries.h"

namespace basrun::console {

namespace {

constexpr uint16_t FIRST_CENTURY_YEAR = 1900;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the text one character at a time; the end reads as 0.
class Cursor {
public:
    explicit Cursor(std::string_view text) : m_text(text) {}
    bool ended() const { return m_at >= m_text.size(); }
    // Looking past the end is allowed and gives 0, which is neither a digit nor a separator, so
    // callers need no length check first.
    char peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : 0; }
    // One or two digits, the first required.
    std::optional<uint8_t> group() {
        if (!is_digit(peek())) return std::nullopt;
        // At most two digits are taken, so the value stays within 0 to 99 and a longer run leaves
        // its rest for the caller: "2024" gives 20 with the cursor on the second 2.
        int value = peek() - '0';
        ++m_at;
        if (is_digit(peek())) value = value * 10 + (m_text[m_at++] - '0');
        return uint8_t(value);
    }
    bool separator(std::string_view allowed) {
        if (ended() || allowed.find(peek()) == std::string_view::npos) return false;
        ++m_at;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

}  // namespace

std::string date_text_of(uint16_t year, uint8_t month, uint8_t day) {
    // 1985 leaves 85 under "19"; 2024 leaves 124, which becomes 24 under "20".
    int rest = year - FIRST_CENTURY_YEAR;
    const char* century = "19";
    if (rest >= 100) {
        rest -= 100;
        century = "20";
    }
    return fmt::format("{:02}-{:02}-{}{:02}", month, day, century, rest % 100);
}

std::string time_text_of(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    int h = hour, m = minute, s = second;
    // Half a second or more rounds up, and the carry runs through: 10:59:59.50 becomes 11:00:00.
    if (hundredths >= 50 && ++s == 60) {
        s = 0;
        if (++m == 60) {
            m = 0;
            ++h;  // 23:59:59.50 reads 24:00:00
        }
    }
    return fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

std::optional<CalendarDate> parse_date_text(std::string_view text) {
    Cursor cursor(text);
    constexpr std::string_view SEPARATORS = "/-";
    const auto month = cursor.group();
    if (!month || !cursor.separator(SEPARATORS)) return std::nullopt;
    const auto day = cursor.group();
    if (!day || !cursor.separator(SEPARATORS)) return std::nullopt;
    const auto first = cursor.group();
    if (!first) return std::nullopt;
    // A year that ends after one or two digits counts from 1900, so 85 is 1985 and 5 is 1905.
    if (cursor.ended()) return CalendarDate{uint16_t(FIRST_CENTURY_YEAR + *first), *month, *day};
    // A longer year needs two more digits: "198" is refused because only one follows the 19, while
    // "2024" is read as 20 and 24 and joined as 100 * 20 + 24.
    if (!is_digit(cursor.peek()) || !is_digit(cursor.peek(1))) return std::nullopt;
    const auto second = cursor.group();
    return CalendarDate{uint16_t(100 * *first + *second), *month, *day};
}

// Minutes and seconds the text leaves out read as 0.
std::optional<ClockTime> parse_time_text(std::string_view text) {
    Cursor cursor(text);
    constexpr std::string_view SEPARATORS = ":.";
    ClockTime time{0, 0, 0};
    const auto hour = cursor.group();
    if (!hour) return std::nullopt;
    time.hour = *hour;
    // The text may stop before or after a separator: "10", "10:" and "10:00" all give 10:00:00,
    // but "1030" is refused because a digit stands where the separator belongs.
    for (uint8_t* field : {&time.minute, &time.second}) {
        if (cursor.ended()) break;
        if (!cursor.separator(SEPARATORS)) return std::nullopt;
        if (cursor.ended()) break;
        const auto value = cursor.group();
        if (!value) return std::nullopt;
        *field = *value;
    }
    return time;
}

std::string DateTime::text_of(uint16_t descriptor) const {
    return strings::StringDescriptor(m_runtime.memory(), m_runtime.state().segment(), descriptor).text();
}

void DateTime::write_characters(uint16_t address, const std::string& text) {
    m_runtime.memory().write_bytes(m_runtime.state().segment(), address,
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

uint16_t DateTime::date_text() {
    // Ten is the exact length of mm-dd-yyyy and has to match what date_text_of makes.
    const auto made = m_temporaries.temp_alloc(10);
    const platform::DosDate today = m_runtime.dos().date();
    write_characters(made.characters, date_text_of(today.year, today.month, today.day));
    return made.descriptor;
}

uint16_t DateTime::time_text() {
    const auto made = m_temporaries.temp_alloc(8);
    const platform::DosTime now = m_runtime.dos().time();
    write_characters(made.characters, time_text_of(now.hour, now.minute, now.second, now.hundredths));
    return made.descriptor;
}

void DateTime::date_assign(uint16_t descriptor) {
    const auto date = parse_date_text(text_of(descriptor));
    if (!date || !m_runtime.dos().set_date(date->year, date->month, date->day))
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    // text_of has made its own copy, so the argument is no longer needed once DOS has accepted the
    // date.
    m_temporaries.free_if_temporary(descriptor);
}

void DateTime::time_assign(uint16_t descriptor) {
    const auto time = parse_time_text(text_of(descriptor));
    if (!time || !m_runtime.dos().set_time(time->hour, time->minute, time->second, 0))
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    m_temporaries.free_if_temporary(descriptor);
}

void DateTime::bind_routines() {
    using platform::far_routine;
    namespace routine = abi::routine;
    auto& rt = m_runtime;
    rt.bind(routine::DATE_STRING, far_routine([this]() -> uint16_t { return date_text(); }));
    rt.bind(routine::TIME_STRING, far_routine([this]() -> uint16_t { return time_text(); }));
    rt.bind(routine::DATE_STATEMENT, far_routine([this](uint16_t descriptor) { date_assign(descriptor); }));
    rt.bind(routine::TIME_STATEMENT, far_routine([this](uint16_t descriptor) { time_assign(descriptor); }));
}

}  // namespace basrun::console
