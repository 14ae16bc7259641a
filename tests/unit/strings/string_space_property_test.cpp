// Random sequences of allocation, assignment, freeing and compaction keep string space's
// invariants: every used block's header names a descriptor that points back at it, the blocks
// tile string space up to the end marker, and every variable keeps its text.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "strings_fixture.h"

namespace basrun::testing {
namespace {

class StringSpaceProperty : public StringsFixture {
protected:
    // The tiling: walking string space reaches the end marker; every used block's descriptor
    // points just past its header; and every variable keeps its text.
    void expect_tiling(const std::map<uint16_t, std::string>& expected, int step) {
        strings().space().for_each_used([&](uint16_t block, uint16_t owner) {
            EXPECT_EQ(descriptor(owner).address(), uint16_t(block + 2)) << "step " << step;
        });
        expect_consistent();
        for (const auto& [variable, text] : expected) ASSERT_EQ(this->text(variable), text) << "step " << step;
    }
    // For each seed, a fresh area of `bytes` with `variables` empty variables and `steps` calls
    // of `step(random, expected)`, the tiling checked after each.
    template <typename Step>
    void random_steps(std::initializer_list<uint32_t> seeds, uint16_t bytes, uint16_t variables, int steps, Step step) {
        for (uint32_t seed : seeds) {
            SCOPED_TRACE(seed);
            use_area(bytes);
            for (uint16_t i = 0; i < variables; ++i) descriptor(var(i)).set(0, 0);
            strings().initialise();
            std::mt19937 random(seed);
            std::map<uint16_t, std::string> expected;
            for (int i = 0; i < steps && !HasFatalFailure(); ++i) {
                step(random, expected);
                expect_tiling(expected, i);
            }
        }
    }
    std::string random_text(std::mt19937& random, size_t longest) {
        std::string text(size_t(random() % longest), 'a');
        for (auto& c : text) c = char('a' + random() % 26);
        return text;
    }
};

TEST_F(StringSpaceProperty, RandomOperationsKeepEveryStringAndTheTiling) {
    constexpr uint16_t VARIABLES = 24;
    random_steps({1u, 7u, 20261220u}, 0x800, VARIABLES, 400, [&](std::mt19937& random, auto& expected) {
        const uint16_t v = var(uint16_t(random() % VARIABLES));
        switch (random() % 5) {
            case 0:
            case 1: {
                const std::string text = random_text(random, 40);
                if (!error_of([&] { set(v, text); })) expected[v] = text;
                break;
            }
            case 2:
                strings().erase(v);
                expected.erase(v);
                break;
            case 3: {
                const uint16_t other = var(uint16_t(random() % VARIABLES));
                strings().string_assign(other, v);
                if (expected.count(other))
                    expected[v] = expected[other];
                else
                    expected.erase(v);
                break;
            }
            case 4: strings().space().string_compact(); break;
        }
    });
}

// Appends of temporaries and of variables (a variable to itself too) among assignments, erases
// and compactions: strings grow in place or anew and string space stays tiled.
TEST_F(StringSpaceProperty, RandomAppendsKeepEveryStringAndTheTiling) {
    constexpr uint16_t VARIABLES = 8;
    random_steps({3u, 11u, 20261221u}, 0x400, VARIABLES, 600, [&](std::mt19937& random, auto& expected) {
        const auto append = [&](uint16_t source, uint16_t target, const std::string& sum) {
            if (!error_of([&] { module().string_functions.append(source, target); })) expected[target] = sum;
            strings().temporaries().free_temporaries_from_level(0);
        };
        const uint16_t v = var(uint16_t(random() % VARIABLES));
        const uint16_t other = var(uint16_t(random() % VARIABLES));
        switch (random() % 6) {
            case 0:
            case 1: {
                const std::string text = random_text(random, 12);
                append(temporary(text), v, expected[v] + text);
                break;
            }
            case 2: append(other, v, expected[v] + expected[other]); break;
            case 3: {
                const std::string text = random_text(random, 30);
                if (!error_of([&] { set(v, text); })) expected[v] = text;
                break;
            }
            case 4:
                strings().erase(v);
                expected[v].clear();
                break;
            case 5: strings().space().string_compact(); break;
        }
        EXPECT_EQ(strings().temporaries().records_in_use(), 0);
    });
}

}  // namespace
}  // namespace basrun::testing
