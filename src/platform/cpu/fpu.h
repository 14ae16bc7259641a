#pragma once
// The floating-point unit: eight 80-bit registers used as a stack (the host's long double), a
// control word and a status word in the x87 layout.
//
//   control word  bit 0 IM  1 DM  2 ZM  3 OM  4 UM  5 PM   exception masks (1 = masked)
//                 bits 8-9 precision (kept, not applied)   bits 10-11 rounding
//   status word   bit 0 IE  1 DE  2 ZE  3 OE  4 UE  5 PE   sticky exception flags
//                 bit 6 SF stack fault  7 ES error summary  8 C0  9 C1  10 C2  11-13 TOP
//                 14 C3  15 B
//
// Exceptions are detected from values: invalid operation, zero divide, overflow, and the stack
// faults. Denormal, underflow and inexact are never detected (always as if masked). A masked
// exception produces the IEEE default result; an unmasked one produces the same result and
// also asks the CPU for a trap on FPU_EXCEPTION_VECTOR after the instruction.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace basrun::platform {

constexpr uint8_t FPU_EXCEPTION_VECTOR = 0x75;
constexpr int FPU_REGISTER_COUNT = 8;

enum class FpuException : uint8_t {
    InvalidOperation,
    Denormal,
    ZeroDivide,
    Overflow,
    Underflow,
    Inexact,
    StackOverflow,
    StackUnderflow,
    // An invalid operation of its own: BASIC reports it apart from the others.
    NegativeSquareRoot,
};

enum class RoundingMode : uint8_t { Nearest, Down, Up, TowardZero };

enum class FpuOrder : uint8_t { Less, Equal, Greater, Unordered };

namespace fpu_control {
constexpr uint16_t IM = 0x0001;
constexpr uint16_t DM = 0x0002;
constexpr uint16_t ZM = 0x0004;
constexpr uint16_t OM = 0x0008;
constexpr uint16_t UM = 0x0010;
constexpr uint16_t PM = 0x0020;
constexpr uint16_t ALL_MASKS = 0x003F;
constexpr uint16_t PRECISION_MASK = 0x0300;
constexpr uint16_t ROUNDING_MASK = 0x0C00;
constexpr int ROUNDING_SHIFT = 10;
constexpr uint16_t AFTER_RESET = 0x037F;  // all masked, 64-bit precision, round to nearest
}  // namespace fpu_control

namespace fpu_status {
constexpr uint16_t IE = 0x0001;
constexpr uint16_t DE = 0x0002;
constexpr uint16_t ZE = 0x0004;
constexpr uint16_t OE = 0x0008;
constexpr uint16_t UE = 0x0010;
constexpr uint16_t PE = 0x0020;
constexpr uint16_t SF = 0x0040;
constexpr uint16_t ES = 0x0080;
constexpr uint16_t C0 = 0x0100;
constexpr uint16_t C1 = 0x0200;
constexpr uint16_t C2 = 0x0400;
constexpr uint16_t TOP_MASK = 0x3800;
constexpr int TOP_SHIFT = 11;
constexpr uint16_t C3 = 0x4000;
constexpr uint16_t B = 0x8000;
}  // namespace fpu_status

// The x87 "indefinite": the quiet NaN with the sign set, the default result of invalid operations.
inline long double fpu_indefinite() { return -__builtin_nanl(""); }

class Fpu {
public:
    Fpu() { reset(); }

    // FINIT: empty stack, all exceptions masked, flags clear.
    void reset();

    void push(long double value) {
        if (m_depth == unsigned(FPU_REGISTER_COUNT)) [[unlikely]]
            return push_onto_full_stack();
        m_stack[m_depth++] = value;
    }
    long double pop() {
        if (m_depth == 0) [[unlikely]]
            return pop_from_empty_stack();
        return m_stack[--m_depth];
    }

    // ST0 overwritten; only for a stack that is not empty.
    void replace_top(long double value) { m_stack[m_depth - 1] = value; }

    // ST(i) for inspection; an empty register reads as the indefinite without raising.
    long double st(int i) const;
    bool is_empty(int i) const { return unsigned(i) >= m_depth; }
    int depth() const { return int(m_depth); }

    uint16_t control_word() const { return m_control; }
    void set_control_word(uint16_t value) { m_control = value; }
    uint16_t status_word() const {
        const int top = (m_empty_top - depth()) & 7;
        return uint16_t((m_status & ~fpu_status::TOP_MASK) | (top << fpu_status::TOP_SHIFT));
    }
    // FCLEX: exception flags, stack fault, error summary and busy cleared.
    void clear_exceptions();
    RoundingMode rounding_mode() const {
        return RoundingMode((m_control & fpu_control::ROUNDING_MASK) >> fpu_control::ROUNDING_SHIFT);
    }

    // Records an exception; when its mask is clear the CPU traps after the instruction.
    void raise(FpuException exception);
    bool trap_pending() const { return m_trap_pending; }
    void acknowledge_trap() { m_trap_pending = false; }
    // The exception of the most recent trap (the first unmasked one of its instruction).
    FpuException last_trap() const { return m_last_trap; }

    // Arithmetic with exception detection; each returns the (masked) result. Only a result
    // that is not a finite number can come with an exception, so the checks run only then.
    // Any of the four operations classifies as a quotient does (see fpu.cpp).
    long double add(long double a, long double b) { return checked(a, b, a + b); }
    long double subtract(long double a, long double b) { return checked(a, b, a - b); }
    long double multiply(long double a, long double b) { return checked(a, b, a * b); }
    long double divide(long double a, long double b) {
        const long double r = a / b;
        if (!is_number(r)) [[unlikely]]
            classify_quotient(a, b, r);
        return r;
    }
    long double square_root(long double a) {
        if (a < 0) [[unlikely]]
            return negative_square_root();
        return __builtin_sqrtl(a);
    }
    long double round_to_integer(long double a) const;
    // Sets C3 C2 C0 as FCOM does and raises invalid operation when unordered.
    FpuOrder compare(long double a, long double b) {
        m_status &= uint16_t(~(fpu_status::C0 | fpu_status::C2 | fpu_status::C3));
        if (a < b) {
            m_status |= fpu_status::C0;
            return FpuOrder::Less;
        }
        if (a == b) {
            m_status |= fpu_status::C3;
            return FpuOrder::Equal;
        }
        if (a > b) return FpuOrder::Greater;
        return unordered();
    }

    // Conversions for stores.
    float to_single(long double a) {
        const float r = float(a);
        if (!is_number(r)) [[unlikely]]
            classify_narrowing(a, r);
        return r;
    }
    double to_double(long double a) {
        const double r = double(a);
        if (!is_number(r)) [[unlikely]]
            classify_narrowing(a, r);
        return r;
    }
    uint16_t to_integer_word(long double a);
    uint32_t to_integer_long(long double a);

    // ST1 op ST0 in place of the two, `operation` being one of the four arithmetic operations
    // on the host: the usual case, both registers full, without the general pops and push,
    // and the result tested where it is stored.
    template <typename Operation>
    void combine_top_two(Operation operation) {
        if (m_depth < 2) [[unlikely]] {
            const long double b = pop();
            const long double a = pop();
            push(checked(a, b, operation(a, b)));
            return;
        }
        --m_depth;
        long double& result = m_stack[m_depth - 1];
        const long double a = result;
        const long double b = m_stack[m_depth];
        result = operation(a, b);
        if (!is_stored_number(result)) [[unlikely]]
            classify_quotient(a, b, result);
    }

private:
    template <typename T>
    static bool is_number(T x) {
        return __builtin_isfinite(x);
    }
    // The same for a value in memory, from the exponent of the x87 format where the host has
    // it: the host's own test loads the value back onto its FP stack.
    static bool is_stored_number(const long double& x) {
        if constexpr (std::numeric_limits<long double>::digits == 64 && std::endian::native == std::endian::little) {
            uint16_t sign_and_exponent;
            std::memcpy(&sign_and_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof sign_and_exponent);
            return (sign_and_exponent & 0x7FFF) != 0x7FFF;
        } else {
            return is_number(x);
        }
    }
    long double checked(long double a, long double b, long double r) {
        if (!is_number(r)) [[unlikely]]
            classify_quotient(a, b, r);
        return r;
    }
    // The exceptions of a result that is not a finite number.
    void classify(long double a, long double b, long double r);
    void classify_quotient(long double a, long double b, long double r);
    void classify_narrowing(long double a, long double r);
    long double negative_square_root();
    FpuOrder unordered();
    void push_onto_full_stack();
    long double pop_from_empty_stack();

    // The registers in use as a plain stack: ST(i) is m_stack[m_depth - 1 - i]. Nothing can
    // free a register below the top, so the full ones always lie together from TOP upward and
    // a count stands for the tag bits. TOP itself is m_empty_top - m_depth; only the stack
    // faults move it without changing the depth.
    long double m_stack[FPU_REGISTER_COUNT];
    unsigned m_depth = 0;  // unsigned: an index the host needs not sign-extend
    int m_empty_top = 0;
    uint16_t m_control = fpu_control::AFTER_RESET;
    uint16_t m_status = 0;
    bool m_trap_pending = false;
    FpuException m_last_trap = FpuException::InvalidOperation;
};

// Rounds to an integer as FRND and the integer stores do; NaNs and infinities pass through.
long double round_by_mode(long double value, RoundingMode mode);

}  // namespace basrun::platform
