#pragma once
// Integer arithmetic with the FLAGS an 8086 computes, for 16-bit words and 32-bit longs.
// Each operation returns the result and the new arithmetic flags; the caller merges them
// into FLAGS with merge_flags(), leaving IF, TF and DF alone.
//
// Where the 8086 leaves a flag undefined we pick one rule and keep it: IMUL sets SF ZF PF from
// the low half of the product, logical operations and shifts clear AF, and multi-bit shifts
// compute OF by the one-bit rule.

#include <cstdint>
#include <type_traits>

#include "platform/cpu/opcodes.h"
#include "platform/cpu/registers.h"

namespace basrun::platform::alu {

constexpr uint16_t ARITHMETIC_FLAGS = flag::CF | flag::PF | flag::AF | flag::ZF | flag::SF | flag::OF;

template <typename T>
struct Outcome {
    T value;
    uint16_t flags;  // arithmetic flags only
};

template <typename T>
constexpr T SIGN_BIT = T(T(1) << (sizeof(T) * 8 - 1));

inline uint16_t merge_flags(uint16_t flags, uint16_t arithmetic) {
    return uint16_t((flags & ~ARITHMETIC_FLAGS) | arithmetic);
}

// The flags are put together by shifts and masks rather than tests: this is the innermost
// work of the interpreter, and a chain of conditions costs several times as many host
// instructions.
template <typename T>
constexpr unsigned BITS = sizeof(T) * 8;

// The flag at bit `position` when bit `from` of `bits` is set.
template <typename T>
constexpr uint16_t bit_to_flag(T bits, unsigned from, unsigned position) {
    return uint16_t(((bits >> from) & 1u) << position);
}

// SF, ZF and PF of a result; PF looks at the low byte only, as on the 8086.
template <typename T>
constexpr uint16_t sign_zero_parity(T r) {
    return uint16_t(bit_to_flag(r, BITS<T> - 1, 7) | (uint16_t(r == 0) << 6) |
                    (uint16_t(!__builtin_parity(uint8_t(r))) << 2));
}

static_assert(flag::SF == 1 << 7 && flag::ZF == 1 << 6 && flag::PF == 1 << 2 && flag::AF == 1 << 4 &&
              flag::OF == 1 << 11 && flag::CF == 1);

// The definitions of ADD, SUB and the logical operations' flags.
template <typename T>
constexpr Outcome<T> portable_add(T a, T b) {
    const T r = T(a + b);
    return {r, uint16_t(sign_zero_parity(r) | uint16_t(r < a) | ((a ^ b ^ r) & 0x10) |
                        bit_to_flag(T(~(a ^ b) & (a ^ r)), BITS<T> - 1, 11))};
}
template <typename T>
constexpr Outcome<T> portable_sub(T a, T b) {
    const T r = T(a - b);
    return {r, uint16_t(sign_zero_parity(r) | uint16_t(a < b) | ((a ^ b ^ r) & 0x10) |
                        bit_to_flag(T((a ^ b) & (a ^ r)), BITS<T> - 1, 11))};
}

#if defined(__x86_64__)
// The host is an x86 as well: its own ADD, SUB and TEST leave these flags exactly as defined
// above, and LAHF with SETO hands them over in three instructions instead of twenty.
namespace host {
constexpr uint16_t LAHF_FLAGS = flag::SF | flag::ZF | flag::AF | flag::PF | flag::CF;

inline uint16_t flags_of(uint16_t ax, uint8_t overflow) {
    return uint16_t(((ax >> 8) & LAHF_FLAGS) | (overflow << 11));
}
// NAME(a, b): the host's INSTRUCTION on a and b, and the flags it left.
#define BASRUN_HOST_ARITHMETIC(NAME, INSTRUCTION)          \
    template <typename T>                                  \
    inline Outcome<T> NAME(T a, T b) {                     \
        uint16_t ax;                                       \
        uint8_t overflow;                                  \
        asm(INSTRUCTION " %[b], %[r]\n\tlahf\n\tseto %[o]" \
            : [r] "+r"(a), "=a"(ax), [o] "=r"(overflow)    \
            : [b] "r"(b)                                   \
            : "cc");                                       \
        return {a, flags_of(ax, overflow)};                \
    }
BASRUN_HOST_ARITHMETIC(add, "add")
BASRUN_HOST_ARITHMETIC(sub, "sub")
#undef BASRUN_HOST_ARITHMETIC
// AF is undefined after TEST on the host; ours is clear.
template <typename T>
inline uint16_t sign_zero_parity(T r) {
    uint16_t ax;
    asm("test %[r], %[r]\n\tlahf" : "=a"(ax) : [r] "r"(r) : "cc");
    return uint16_t((ax >> 8) & (flag::SF | flag::ZF | flag::PF));
}
}  // namespace host
#else
namespace host {
template <typename T>
inline Outcome<T> add(T a, T b) {
    return portable_add(a, b);
}
template <typename T>
inline Outcome<T> sub(T a, T b) {
    return portable_sub(a, b);
}
template <typename T>
inline uint16_t sign_zero_parity(T r) {
    return alu::sign_zero_parity(r);
}
}  // namespace host
#endif

// Outside constant evaluation, through the host.
template <typename T>
constexpr Outcome<T> add(T a, T b) {
    return std::is_constant_evaluated() ? portable_add(a, b) : host::add(a, b);
}
template <typename T>
constexpr Outcome<T> sub(T a, T b) {
    return std::is_constant_evaluated() ? portable_sub(a, b) : host::sub(a, b);
}
template <typename T>
constexpr Outcome<T> logical(T r) {
    return {r, std::is_constant_evaluated() ? sign_zero_parity(r) : host::sign_zero_parity(r)};
}

template <typename T>
constexpr Outcome<T> imul(T a, T b) {
    using Signed = std::make_signed_t<T>;
    using Wide = std::conditional_t<sizeof(T) == 2, int32_t, int64_t>;
    const Wide product = Wide(Signed(a)) * Wide(Signed(b));
    const T r = T(product);
    uint16_t f = sign_zero_parity(r);
    if (product != Wide(Signed(r))) f |= flag::CF | flag::OF;
    return {r, f};
}

// Shift counts are taken modulo 32 (as 80186 and later do); a count of zero changes nothing,
// which the caller sees as `changes_flags == false`.
template <typename T>
struct ShiftOutcome {
    T value;
    uint16_t flags;
    bool changes_flags;
};

constexpr unsigned shift_count(uint16_t n) { return n & 0x1F; }

template <typename T>
constexpr ShiftOutcome<T> shl(T a, uint16_t n) {
    constexpr unsigned BITS = alu::BITS<T>;
    const unsigned count = shift_count(n);
    if (count == 0) return {a, 0, false};
    const T r = count < BITS ? T(a << count) : T(0);
    const bool carry = count <= BITS && ((a >> (BITS - count)) & 1);
    uint16_t f = sign_zero_parity(r);
    if (carry) f |= flag::CF;
    if (bool(r & SIGN_BIT<T>) != carry) f |= flag::OF;
    return {r, f, true};
}

template <typename T>
constexpr ShiftOutcome<T> shr(T a, uint16_t n) {
    constexpr unsigned BITS = alu::BITS<T>;
    const unsigned count = shift_count(n);
    if (count == 0) return {a, 0, false};
    const T r = count < BITS ? T(a >> count) : T(0);
    const bool carry = count <= BITS && ((a >> (count - 1)) & 1);
    uint16_t f = sign_zero_parity(r);
    if (carry) f |= flag::CF;
    if (a & SIGN_BIT<T>) f |= flag::OF;
    return {r, f, true};
}

template <typename T>
constexpr ShiftOutcome<T> sar(T a, uint16_t n) {
    using Signed = std::make_signed_t<T>;
    constexpr unsigned BITS = alu::BITS<T>;
    const unsigned count = shift_count(n);
    if (count == 0) return {a, 0, false};
    const Signed s = Signed(a);
    const T r = T(s >> (count < BITS ? count : BITS - 1));
    const bool carry = (s >> (count - 1 < BITS ? count - 1 : BITS - 1)) & 1;
    uint16_t f = sign_zero_parity(r);
    if (carry) f |= flag::CF;
    return {r, f, true};
}

// Signed division truncating toward zero; the remainder takes the dividend's sign.
// `faults` is set for a zero divisor and for the one quotient that does not fit.
template <typename T>
struct DivisionOutcome {
    T quotient;
    T remainder;
    bool faults;
};

template <typename T>
constexpr DivisionOutcome<T> idiv(T a, T b) {
    using Signed = std::make_signed_t<T>;
    if (b == 0 || (a == SIGN_BIT<T> && Signed(b) == -1)) return {0, 0, true};
    return {T(Signed(a) / Signed(b)), T(Signed(a) % Signed(b)), false};
}

constexpr bool condition_holds(uint16_t flags, Condition condition) {
    const bool sign_differs = bool(flags & flag::SF) != bool(flags & flag::OF);
    const auto c = static_cast<unsigned>(condition);
    bool base = false;
    switch (c >> 1) {
        case 0: base = flags & flag::OF; break;
        case 1: base = flags & flag::CF; break;
        case 2: base = flags & flag::ZF; break;
        case 3: base = flags & (flag::CF | flag::ZF); break;
        case 4: base = flags & flag::SF; break;
        case 5: base = flags & flag::PF; break;
        case 6: base = sign_differs; break;
        default: base = sign_differs || (flags & flag::ZF); break;
    }
    return base != bool(c & 1);
}

}  // namespace basrun::platform::alu
