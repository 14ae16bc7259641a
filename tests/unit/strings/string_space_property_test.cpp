// Random sequences of allocation, assignment, freeing and compaction keep string space's
// invariants: every used block's header names a descriptor that points back at it, the blocks
// tile string space up to the end marker, and every variable keeps its text.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "strings_fixture.h"

namespace basrun::testing {
namespace {

class StringSpaceProperty : public StringsFixture {};

TEST_F(StringSpaceProperty, RandomOperationsKeepEveryStringAndTheTiling) {
    constexpr uint16_t VARIABLES = 24;
    for (uint32_t seed : {1u, 7u, 20261220u}) {
        SCOPED_TRACE(seed);
        use_area(0x800);
        for (uint16_t i = 0; i < VARIABLES; ++i) descriptor(var(i)).set(0, 0);
        strings().initialise();
        std::mt19937 random(seed);
        std::map<uint16_t, std::string> expected;
        for (int step = 0; step < 400; ++step) {
            const uint16_t v = var(uint16_t(random() % VARIABLES));
            switch (random() % 5) {
                case 0:
                case 1: {
                    std::string text(size_t(random() % 40), 'a');
                    for (auto& c : text) c = char('a' + random() % 26);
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
            // The tiling: walking string space reaches the end marker; every used block's
            // descriptor points just past its header.
            uint32_t walked = 0;
            strings().space().for_each_used([&](uint16_t block, uint16_t owner) {
                EXPECT_EQ(descriptor(owner).address(), uint16_t(block + 2)) << "step " << step;
                ++walked;
            });
            expect_consistent();
            for (const auto& [variable, text] : expected) ASSERT_EQ(this->text(variable), text) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace basrun::testing
