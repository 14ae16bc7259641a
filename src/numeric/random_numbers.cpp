/*
 * Runs the random number generator and the clock behind TIMER. RND and its form with an argument
 * step, restart or keep the three state bytes, and deliver then divides the state by the modulus
 * and returns the near address of the SINGLE. RANDOMIZE and the typed seed replace only the upper
 * two bytes, so the sequence that follows still depends on the low byte left by earlier draws.
 */
#include "numeric/random_numbers.h"

#include <bit>

#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::numeric {

namespace {

namespace routine = abi::routine;
namespace state = core::state;

constexpr uint32_t SINGLE_SIGN = 0x80000000;
// The accumulator's last four bytes hold a SINGLE result.
constexpr uint16_t SINGLE_RESULT = state::numeric_accumulator + 4;
constexpr long double HUNDREDTHS_PER_SECOND = 100;

}  // namespace

uint32_t RandomNumbers::state() const {
    const auto& s = m_runtime.state();
    // Three bytes, low first: a word and the byte above it.
    return s.word_at(state::random_state) | uint32_t(s.byte_at(state::random_state + 2)) << 16;
}

// Bits 24 to 31 of the value are dropped, which keeps the state below RND_MODULUS.
void RandomNumbers::set_state(uint32_t value) {
    const auto& s = m_runtime.state();
    s.set_word_at(state::random_state, uint16_t(value));
    s.set_byte_at(state::random_state + 2, uint8_t(value >> 16));
}

void RandomNumbers::set_initial_state() { set_state(RND_INITIAL_SEED); }

void RandomNumbers::take_typed_seed() {
    const uint16_t seed = m_runtime.state().random_seed_typed();
    // With the initial state 050000h, a typed 1234h gives 123400h.
    set_state((state() & 0xFF) | uint32_t(seed) << 8);
}

uint16_t RandomNumbers::single_result(float value) {
    m_runtime.memory().write_single(m_runtime.state().segment(), SINGLE_RESULT, value);
    return SINGLE_RESULT;
}

uint16_t RandomNumbers::rnd() {
    // The initial state 327680 steps to 11837123, which deliver turns into about 0.70555.
    set_state(rnd_step(state()));
    return deliver();
}

// A negative argument (negative zero too) starts its own sequence; zero, told by the pattern's
// upper word, draws the last number again.
uint16_t RandomNumbers::rnd_of(uint32_t single_bits) {
    // The sign is tested before zero so that negative zero restarts too. For -1, BF800000h, the
    // state becomes 8000BFh before the step, so the same argument gives the same number each time.
    if (single_bits & SINGLE_SIGN)
        set_state(rnd_step(rnd_reseeded(single_bits)));
    else if ((single_bits >> 16) != 0)
        set_state(rnd_step(state()));
    return deliver();
}

// A seed of 1.0 has the upper words 3FF0h and 0000h, so bytes 1 and 2 together become 3FF0h.
void RandomNumbers::randomize(double seed) { set_state(randomized(state(), std::bit_cast<uint64_t>(seed))); }

uint16_t RandomNumbers::timer() {
    const platform::DosTime now = m_runtime.dos().time();
    // The last instant of the day gives 8639999, well within 32 bits; 01:00:00.50 gives 360050,
    // delivered as 3600.5.
    const uint32_t hundredths = ((now.hour * 60u + now.minute) * 60u + now.second) * 100u + now.hundredths;
    return single_result(float(hundredths / HUNDREDTHS_PER_SECOND));
}

void RandomNumbers::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::RND, far_routine([this]() -> uint16_t { return rnd(); }));
    rt.bind(routine::RND_OF, far_routine([this](uint32_t single_bits) -> uint16_t { return rnd_of(single_bits); }));
    rt.bind(routine::RANDOMIZE, far_routine([this](double seed) { randomize(seed); }));
    rt.bind(routine::TIMER, far_routine([this]() -> uint16_t { return timer(); }));
}

}  // namespace basrun::numeric
