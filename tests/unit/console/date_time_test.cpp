/*
 * Checks the conversions between clock values and the text forms of date and time, in both
 * directions. The parsers are tested for syntax only: they return month 13 or hour 25 as read, so
 * a caller must check the ranges itself.
 */
#include "console/date_time.h"

#include <gtest/gtest.h>

using namespace basrun::console;

namespace {

// Month and day are padded to two digits and the year has four, so the text is ten characters
// long.
TEST(DateTimeText, TheDateFormHasTheRightCenturyFrom1980To2099) {
    EXPECT_EQ(date_text_of(2024, 3, 9), "03-09-2024");
    EXPECT_EQ(date_text_of(1999, 12, 31), "12-31-1999");
    EXPECT_EQ(date_text_of(1980, 1, 1), "01-01-1980");
    EXPECT_EQ(date_text_of(2099, 12, 31), "12-31-2099");
}

// From 50 hundredths on, a second is added and carried: 10:59:59.60 gives 11:00:00. The hour does
// not wrap at midnight, so 23:59:59.50 gives 24:00:00.
TEST(DateTimeText, TheTimeIsRoundedToTheNearestSecond) {
    struct Case {
        uint8_t hour, minute, second, hundredths;
        const char* text;
    } cases[] = {
        {10, 15, 29, 49, "10:15:29"}, {10, 15, 29, 50, "10:15:30"}, {10, 59, 59, 60, "11:00:00"},
        {23, 59, 59, 50, "24:00:00"}, {0, 0, 0, 0, "00:00:00"},     {9, 5, 7, 99, "09:05:08"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_text_of(c.hour, c.minute, c.second, c.hundredths), c.text) << c.text;
}

// A two-digit year belongs to the 1900s, so 24 is 1924. Three digits are refused, and a fifth is
// left unread: 20245 gives 2024.
TEST(DateTimeText, DateTextsAsTheStatementReadsThem) {
    struct Case {
        const char* text;
        bool parsed;
        uint16_t year;
        uint8_t month, day;
    } cases[] = {
        {"3/9/24", true, 1924, 3, 9},     {"3-9-2024", true, 2024, 3, 9},
        {"03/09/2024", true, 2024, 3, 9}, {"3-9-20245", true, 2024, 3, 9},
        {"13-1-1990", true, 1990, 13, 1}, {"3-9-202", false, 0, 0, 0},
        {"3-9", false, 0, 0, 0},          {"", false, 0, 0, 0},
        {"3.9.2024", false, 0, 0, 0},     {"x-9-2024", false, 0, 0, 0},
        {"3-9-20x4", false, 0, 0, 0},     {"123-9-2024", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto date = parse_date_text(c.text);
        // ASSERT leaves the test on a mismatch, so the fields below are read only from a date that
        // exists.
        ASSERT_EQ(date.has_value(), c.parsed) << c.text;
        if (!date) continue;
        EXPECT_EQ(date->year, c.year) << c.text;
        EXPECT_EQ(date->month, c.month) << c.text;
        EXPECT_EQ(date->day, c.day) << c.text;
    }
}

// Minutes and seconds may be missing and count as 0, even after a trailing colon, but the hour is
// required.
TEST(DateTimeText, TimeTextsAsTheStatementReadsThem) {
    struct Case {
        const char* text;
        bool parsed;
        uint8_t hour, minute, second;
    } cases[] = {
        {"1:2:3", true, 1, 2, 3},   {"13.45.00", true, 13, 45, 0}, {"25:00:00", true, 25, 0, 0},
        {"12:30", true, 12, 30, 0}, {"12", true, 12, 0, 0},        {"12:", true, 12, 0, 0},
        {"12:3", true, 12, 3, 0},   {"12-30-00", false, 0, 0, 0},  {"", false, 0, 0, 0},
        {":30", false, 0, 0, 0},    {"12:x", false, 0, 0, 0},      {"12:30;00", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto time = parse_time_text(c.text);
        ASSERT_EQ(time.has_value(), c.parsed) << c.text;
        if (!time) continue;
        EXPECT_EQ(time->hour, c.hour) << c.text;
        EXPECT_EQ(time->minute, c.minute) << c.text;
        EXPECT_EQ(time->second, c.second) << c.text;
    }
}

}  // namespace
