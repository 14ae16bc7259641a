#pragma once
// DATE$ and TIME$, as functions and as statements, over the DOS date and time services: the
// fixed text forms mm-dd-yyyy and hh:mm:ss, the rounding of the clock to the second, the
// two-digit-year rule and the lenient parse of the statements. Every refusal is error 5.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class TemporaryPool;
}

namespace basrun::console {

struct CalendarDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
};
struct ClockTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

// The texts, from what DOS answers.
std::string date_text_of(uint16_t year, uint8_t month, uint8_t day);
std::string time_text_of(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
// What the statements ask DOS to set; nothing for a text they refuse before asking. Values are
// not range-checked: DOS refuses what does not exist.
std::optional<CalendarDate> parse_date_text(std::string_view text);
std::optional<ClockTime> parse_time_text(std::string_view text);

class DateTime {
public:
    DateTime(core::Runtime& runtime, strings::TemporaryPool& temporaries)
        : m_runtime(runtime), m_temporaries(temporaries) {}
    void bind_routines();

    uint16_t date_text();
    uint16_t time_text();
    void date_assign(uint16_t descriptor);
    void time_assign(uint16_t descriptor);

private:
    void write_characters(uint16_t address, const std::string& text);
    std::string text_of(uint16_t descriptor) const;

    core::Runtime& m_runtime;
    strings::TemporaryPool& m_temporaries;
};

}  // namespace basrun::console
