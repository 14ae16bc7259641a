// How a routine number is written after the patch-trap interrupt, and read back.

#include <gtest/gtest.h>

#include <vector>

#include "abi/routines.h"

namespace basrun::abi {
namespace {

TEST(RoutineNumbers, EveryNumberReadsBackFromItsBytes) {
    for (uint16_t number = 0; number < ROUTINE_COUNT; ++number) {
        const std::vector<uint8_t> bytes = encode_routine_number(number);
        const auto decoded = decode_routine_number(bytes);
        ASSERT_TRUE(decoded) << number;
        EXPECT_EQ(decoded->number, number);
        EXPECT_EQ(decoded->bytes, bytes.size()) << number;
    }
}

// Bytes that name no routine: the undefined first byte, an escape cut off, a number past the
// last one.
TEST(RoutineNumbers, BytesThatNameNoRoutine) {
    const uint8_t past_last = uint8_t(ROUTINE_COUNT - ROUTINE_NUMBER_ONE_BYTE_LIMIT);
    const std::vector<std::vector<uint8_t>> cases = {{}, {0xFE}, {0xFF}, {0xFF, past_last}, {0xFF, 0xFF}};
    for (const auto& bytes : cases) EXPECT_FALSE(decode_routine_number(bytes)) << bytes.size();
}

}  // namespace
}  // namespace basrun::abi
