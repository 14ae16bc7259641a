// The format scanner on the corners of the grammar: what is a field, what only looks like one,
// and where the scan stops.

#include <gtest/gtest.h>

#include <string>

#include "console/using_format.h"

using namespace basrun::console;
namespace flag = basrun::console::using_flag;

namespace {

// Feeds format strings to scan_next_field and checks the literal text, the outcome and the field
// that come back. Each row of the table is one ScanCase, which the parameterized test below turns
// into a test of its own. The members after outcome have defaults, because they are compared only
// when a field was found.
struct ScanCase {
    const char* format;
    const char* literals;
    ScanOutcome outcome;
    UsingFieldKind kind = UsingFieldKind::String;
    int width_or_before = 0;  // a string field's width, a numeric field's positions before the point
    // The point itself counts, so "##." gives 1 and ".##" gives 3.
    int after = 0;
    uint8_t flags = 0;
    // Index of the first byte after the field: 3 for "ab!c", where the c is left over.
    size_t next = 0;
};

class UsingScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(UsingScan, FindsTheField) {
    const ScanCase& c = GetParam();
    const std::string format = c.format;
    std::string literals;
    const ScanResult r = scan_next_field({reinterpret_cast<const uint8_t*>(format.data()), format.size()}, 0, literals);
    EXPECT_EQ(literals, c.literals) << format;
    ASSERT_EQ(r.outcome, c.outcome) << format;
    // Without a field just the literals and the outcome count, so those rows can end early.
    if (r.outcome != ScanOutcome::Field) return;
    EXPECT_EQ(r.field.kind, c.kind) << format;
    EXPECT_EQ(c.kind == UsingFieldKind::String ? int(r.field.width) : r.field.before, c.width_or_before) << format;
    EXPECT_EQ(r.field.after, c.after) << format;
    EXPECT_EQ(r.field.flags, c.flags) << format;
    EXPECT_EQ(r.next, c.next) << format;
}

constexpr auto S = UsingFieldKind::String;
constexpr auto N = UsingFieldKind::Numeric;
constexpr auto F = ScanOutcome::Field;
constexpr auto END = ScanOutcome::EndOfFormat;

// Several rows show where a field stops. In "+##-" the leading plus rules out a trailing sign, so
// next is 3 and the minus remains. Three carets are no exponent and are left behind, while of six
// carets five are taken. The widest field has 24 positions: 24 hashes pass, but 25, or a plus and
// 24 hashes, are TooWide.
INSTANTIATE_TEST_SUITE_P(
    Grammar, UsingScan,
    ::testing::Values(
        ScanCase{"ab!c", "ab", F, S, 1, 0, 0, 3}, ScanCase{"&", "", F, S, WHOLE_STRING, 0, 0, 1},
        ScanCase{"\\\\", "", F, S, 2, 0, 0, 2}, ScanCase{"x\\   \\", "x", F, S, 5, 0, 0, 6},
        // A backslash not closed by blanks and a backslash is a literal.
        ScanCase{"\\ a\\ \\", "\\ a", F, S, 3, 0, 0, 6}, ScanCase{"\\ ", "\\ ", END}, ScanCase{"+", "+", END},
        ScanCase{"+x#", "+x", F, N, 1, 0, 0, 3}, ScanCase{"+##-", "", F, N, 3, 0, flag::PLUS, 3},
        ScanCase{"a.b", "a.b", END}, ScanCase{".##", "", F, N, 0, 3, 0, 3}, ScanCase{"##.", "", F, N, 2, 1, 0, 3},
        ScanCase{"$#", "$", F, N, 1, 0, 0, 2}, ScanCase{"$$,#", "", F, N, 4, 0, flag::DOLLAR | flag::COMMAS, 4},
        ScanCase{"**$.#", "", F, N, 3, 2, flag::FILL | flag::DOLLAR, 5}, ScanCase{"*#", "*", F, N, 1, 0, 0, 2},
        ScanCase{"#.#,", "", F, N, 1, 2, 0, 3}, ScanCase{"#^^^", "", F, N, 1, 0, 0, 1},
        ScanCase{"#^^^^-", "", F, N, 1, 0, flag::EXPONENT | flag::TRAILING_SIGN, 6},
        ScanCase{"#^^^^^^", "", F, N, 1, 0, flag::EXPONENT | flag::LONG_EXPONENT, 6},
        ScanCase{"#+", "", F, N, 1, 0, flag::TRAILING_SIGN | flag::PLUS, 2}, ScanCase{"_#_!_&_\\__", "#!&\\_", END},
        ScanCase{"a_", "a_", END}, ScanCase{"x########################", "x", F, N, 24, 0, 0, 25},
        ScanCase{"x#########################", "x", ScanOutcome::TooWide},
        ScanCase{"+########################", "", ScanOutcome::TooWide}));

}  // namespace
