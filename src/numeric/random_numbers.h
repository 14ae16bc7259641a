#pragma once
// RND, RANDOMIZE and TIMER, the clock a program seeds them from. The generator is a 24-bit
// linear congruence kept in the RuntimeState's random_state, three bytes with byte 0 the least
// significant, so the same program always draws the same numbers.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::numeric {

constexpr uint32_t RND_INITIAL_SEED = 327680;
constexpr uint32_t RND_MULTIPLIER = 16598013;
constexpr uint32_t RND_INCREMENT = 12820163;
constexpr uint32_t RND_MODULUS = 1u << 24;

// One step of the generator.
constexpr uint32_t rnd_step(uint32_t state) {
    return uint32_t((uint64_t(state) * RND_MULTIPLIER + RND_INCREMENT) % RND_MODULUS);
}
// The state a negative RND argument starts from: its four SINGLE bytes, the last one added to
// the first.
constexpr uint32_t rnd_reseeded(uint32_t single_bits) {
    return ((single_bits & 0x00FFFFFF) + (single_bits >> 24)) % RND_MODULUS;
}
// RANDOMIZE x: the two most significant words of x's DOUBLE pattern, XORed, become bytes 1 and
// 2; byte 0 stays.
constexpr uint32_t randomized(uint32_t state, uint64_t double_bits) {
    const uint32_t mixed = uint32_t((double_bits >> 32) ^ (double_bits >> 48)) & 0xFFFF;
    return (state & 0xFF) | (mixed << 8);
}

class RandomNumbers {
public:
    explicit RandomNumbers(core::Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();
    // random_state as the module's image holds it, once the data segment exists.
    void set_initial_state();
    // RANDOMIZE without an argument: the INTEGER typed at its prompt, which waits in
    // random_seed_typed, becomes bytes 1 and 2 (its low byte into byte 1).
    void take_typed_seed();

    // The routines: the near address of the SINGLE result.
    uint16_t rnd();
    uint16_t rnd_of(uint32_t single_bits);
    void randomize(double seed);
    uint16_t timer();

private:
    uint32_t state() const;
    void set_state(uint32_t value);
    uint16_t single_result(float value);
    uint16_t deliver() { return single_result(float(state()) / float(RND_MODULUS)); }

    core::Runtime& m_runtime;
};

}  // namespace basrun::numeric
