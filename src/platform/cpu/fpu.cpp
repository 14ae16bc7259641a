#include "platform/cpu/fpu.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace basrun::platform {

namespace {

struct ExceptionBits {
    uint16_t status;  // flags set in the status word
    uint16_t mask;    // control-word mask that suppresses the trap
};

// Indexed by FpuException. The stack faults are invalid operations with SF; C1 tells overflow
// (1) from underflow (0).
constexpr ExceptionBits EXCEPTION_BITS[] = {
    {fpu_status::IE, fpu_control::IM},
    {fpu_status::DE, fpu_control::DM},
    {fpu_status::ZE, fpu_control::ZM},
    {fpu_status::OE, fpu_control::OM},
    {fpu_status::UE, fpu_control::UM},
    {fpu_status::PE, fpu_control::PM},
    {fpu_status::IE | fpu_status::SF | fpu_status::C1, fpu_control::IM},
    {fpu_status::IE | fpu_status::SF, fpu_control::IM},
    {fpu_status::IE, fpu_control::IM},
};

constexpr uint16_t EXCEPTION_FLAGS =
    fpu_status::IE | fpu_status::DE | fpu_status::ZE | fpu_status::OE | fpu_status::UE | fpu_status::PE;

bool is_nan(long double x) { return std::isnan(x); }
bool is_finite(long double x) { return std::isfinite(x); }

}  // namespace

long double round_by_mode(long double value, RoundingMode mode) {
    if (!is_finite(value)) return value;
    long double r = value;
    switch (mode) {
        case RoundingMode::Nearest: {
            // value - trunc(value) only drops integer bits, so the fraction is exact.
            r = std::trunc(value);
            const long double fraction = std::fabs(value - r);
            if (fraction > 0.5L || (fraction == 0.5L && std::fmod(r, 2.0L) != 0)) r += value < 0 ? -1 : 1;
            break;
        }
        case RoundingMode::Down: r = std::floor(value); break;
        case RoundingMode::Up: r = std::ceil(value); break;
        case RoundingMode::TowardZero: r = std::trunc(value); break;
    }
    return r == 0 ? std::copysign(0.0L, value) : r;
}

void Fpu::reset() {
    for (auto& r : m_stack) r = 0;
    m_depth = 0;
    m_empty_top = 0;
    m_control = fpu_control::AFTER_RESET;
    m_status = 0;
    m_trap_pending = false;
}

long double Fpu::st(int i) const { return is_empty(i) ? fpu_indefinite() : m_stack[m_depth - 1 - i]; }

// TOP moves onto the register that held ST7, which takes the indefinite as the new ST0; the
// others keep their order below it.
void Fpu::push_onto_full_stack() {
    raise(FpuException::StackOverflow);
    std::copy(m_stack + 1, m_stack + FPU_REGISTER_COUNT, m_stack);
    m_stack[FPU_REGISTER_COUNT - 1] = fpu_indefinite();
    m_empty_top = (m_empty_top - 1) & 7;
}

long double Fpu::pop_from_empty_stack() {
    raise(FpuException::StackUnderflow);
    m_empty_top = (m_empty_top + 1) & 7;
    return fpu_indefinite();
}

void Fpu::clear_exceptions() {
    m_status &= uint16_t(~(EXCEPTION_FLAGS | fpu_status::SF | fpu_status::ES | fpu_status::B));
}

void Fpu::raise(FpuException exception) {
    const auto& bits = EXCEPTION_BITS[static_cast<int>(exception)];
    if (exception == FpuException::StackUnderflow) m_status &= uint16_t(~fpu_status::C1);
    m_status |= bits.status;
    if (m_control & bits.mask) return;
    m_status |= fpu_status::ES | fpu_status::B;
    if (!m_trap_pending) {
        m_trap_pending = true;
        m_last_trap = exception;
    }
}

// Shared by the four arithmetic operations: a NaN made from numbers is an invalid operation,
// an infinity made from finite numbers an overflow.
void Fpu::classify(long double a, long double b, long double r) {
    if (is_nan(r)) {
        if (!is_nan(a) && !is_nan(b)) raise(FpuException::InvalidOperation);
    } else if (std::isinf(r) && is_finite(a) && is_finite(b)) {
        raise(FpuException::Overflow);
    }
}

// A finite non-zero number over zero is a zero divide, and nothing else. A sum, difference or
// product with a zero operand is no number only when the other one is none, so the same test
// serves all four operations.
void Fpu::classify_quotient(long double a, long double b, long double r) {
    if (b == 0 && is_finite(a) && a != 0) {
        raise(FpuException::ZeroDivide);
        return;
    }
    classify(a, b, r);
}

void Fpu::classify_narrowing(long double a, long double r) {
    if (std::isinf(r) && is_finite(a)) raise(FpuException::Overflow);
}

long double Fpu::negative_square_root() {
    raise(FpuException::NegativeSquareRoot);
    return fpu_indefinite();
}

long double Fpu::round_to_integer(long double a) const { return round_by_mode(a, rounding_mode()); }

FpuOrder Fpu::unordered() {
    m_status |= fpu_status::C0 | fpu_status::C2 | fpu_status::C3;
    raise(FpuException::InvalidOperation);
    return FpuOrder::Unordered;
}

// Out-of-range and NaN values store the integer indefinite (the most negative value).
template <typename Signed>
static Signed to_integer(Fpu& fpu, long double a) {
    const long double r = fpu.round_to_integer(a);
    constexpr auto LOWEST = static_cast<long double>(std::numeric_limits<Signed>::min());
    constexpr auto HIGHEST = static_cast<long double>(std::numeric_limits<Signed>::max());
    if (is_nan(r) || r < LOWEST || r > HIGHEST) {
        fpu.raise(FpuException::InvalidOperation);
        return std::numeric_limits<Signed>::min();
    }
    return Signed(r);
}

uint16_t Fpu::to_integer_word(long double a) { return uint16_t(to_integer<int16_t>(*this, a)); }
uint32_t Fpu::to_integer_long(long double a) { return uint32_t(to_integer<int32_t>(*this, a)); }

}  // namespace basrun::platform
