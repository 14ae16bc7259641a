#pragma once
// Loads and stores, generated from (kind x addressing mode).
//
//   mode  address                         operand
//   abs   DS:a16                          Addr16
//   loc   SS:BP+s16                       Disp16
//   ind   DS:addr, addr popped            -
//   far   seg:off, off popped, then seg   -
//   stk   SS:SP: the value itself is on the word stack (floating-point kinds only)
//
// A store takes its value first (from the word stack or the FP stack), then its address.

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/cpu/context.h"

namespace basrun::platform {

enum class AddressMode : uint8_t { Abs, Loc, Ind, Far, Stk };

// Each kind: the memory representation, how a load delivers it and how a store obtains it.
struct ByteKind {
    using Value = uint16_t;
    static constexpr uint16_t SIZE = 1;
    static constexpr bool FLOAT = false;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) { return c.read<uint8_t>(a); }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) { c.write<uint8_t>(a, uint8_t(v)); }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.push16(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.pop16(); }
};

struct WordKind {
    using Value = uint16_t;
    static constexpr uint16_t SIZE = 2;
    static constexpr bool FLOAT = false;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) { return c.read<uint16_t>(a); }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) { c.write<uint16_t>(a, v); }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.push16(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.pop16(); }
};

struct LongKind {
    using Value = uint32_t;
    static constexpr uint16_t SIZE = 4;
    static constexpr bool FLOAT = false;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) { return c.read<uint32_t>(a); }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) { c.write<uint32_t>(a, v); }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.push32(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.pop32(); }
};

// Floating-point values go between the FPU and a window without passing through an integer
// (the host loads and stores them itself); outside a window, as their bits.
template <typename Float, typename Bits>
BASRUN_HOT Float read_float(ExecutionContext& c, const Operand& a) {
    if (a.window.holds(a.offset, sizeof(Float))) [[likely]]
        return a.window.load<Float>(a.offset);
    return std::bit_cast<Float>(c.read<Bits>(a));
}
template <typename Float, typename Bits>
BASRUN_HOT void write_float(ExecutionContext& c, const Operand& a, Float v) {
    if (a.window.holds(a.offset, sizeof(Float))) [[likely]]
        return a.window.store<Float>(a.offset, v);
    c.write<Bits>(a, std::bit_cast<Bits>(v));
}

struct SingleKind {
    using Value = float;
    static constexpr uint16_t SIZE = 4;
    static constexpr bool FLOAT = true;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) { return read_float<float, uint32_t>(c, a); }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) {
        write_float<float, uint32_t>(c, a, v);
    }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.fpu.push(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.fpu.to_single(c.fpu.pop()); }
};

struct DoubleKind {
    using Value = double;
    static constexpr uint16_t SIZE = 8;
    static constexpr bool FLOAT = true;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) { return read_float<double, uint64_t>(c, a); }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) {
        write_float<double, uint64_t>(c, a, v);
    }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.fpu.push(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.fpu.to_double(c.fpu.pop()); }
};

// Ten bytes, the host's own long double where it has the 80-bit format (the temporaries that
// compiled code keeps across calls); Memory's path otherwise.
struct ExtendedKind {
    using Value = long double;
    static constexpr uint16_t SIZE = 10;
    static constexpr bool FLOAT = true;
    static constexpr bool HOST_FORMAT =
        std::numeric_limits<long double>::digits == 64 && std::endian::native == std::endian::little;
    BASRUN_HOT static Value read(ExecutionContext& c, const Operand& a) {
        if (HOST_FORMAT && a.window.holds(a.offset, SIZE)) [[likely]] {
            long double value = 0;
            std::memcpy(&value, a.window.base + a.offset, SIZE);
            return value;
        }
        return c.memory.read_extended(a.segment, a.offset);
    }
    BASRUN_HOT static void write(ExecutionContext& c, const Operand& a, Value v) {
        if (HOST_FORMAT && a.window.holds(a.offset, SIZE)) [[likely]]
            return (void)std::memcpy(a.window.base + a.offset, &v, SIZE);
        c.memory.write_extended(a.segment, a.offset, v);
    }
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.fpu.push(v); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.fpu.pop(); }
};

struct IntegerWordKind : WordKind {
    static constexpr bool FLOAT = true;
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.fpu.push(int16_t(v)); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.fpu.to_integer_word(c.fpu.pop()); }
};

struct IntegerLongKind : LongKind {
    static constexpr bool FLOAT = true;
    BASRUN_HOT static void deliver(ExecutionContext& c, Value v) { c.fpu.push(int32_t(v)); }
    BASRUN_HOT static Value obtain(ExecutionContext& c) { return c.fpu.to_integer_long(c.fpu.pop()); }
};

template <AddressMode MODE>
BASRUN_HOT Operand effective_address(ExecutionContext& c) {
    if constexpr (MODE == AddressMode::Abs) {
        return c.in_data(c.fetch16());
    } else if constexpr (MODE == AddressMode::Loc) {
        return c.in_stack(uint16_t(c.regs.bp() + c.fetch16()));
    } else if constexpr (MODE == AddressMode::Ind) {
        return c.in_data(c.pop16());
    } else {
        static_assert(MODE == AddressMode::Far);
        const uint16_t offset = c.pop16();
        return c.in_segment(c.pop16(), offset);
    }
}

template <typename Kind, AddressMode MODE>
BASRUN_HOT void load(ExecutionContext& c) {
    if constexpr (MODE == AddressMode::Stk) {
        const auto value = Kind::read(c, c.in_stack(c.sp));
        c.sp = uint16_t(c.sp + Kind::SIZE);
        Kind::deliver(c, value);
    } else {
        Kind::deliver(c, Kind::read(c, effective_address<MODE>(c)));
    }
    if constexpr (Kind::FLOAT) c.finish_float();
}

// FSTS.STK with FLDS.STK right after is how compiled code rounds ST0 to SINGLE. The pair runs
// as one, in place, when FLDS.STK could run now anyway (the budget lets it, and it lies in the
// code window), the slot below SP is plain RAM, and the store can neither fault nor trap: a
// value on the stack that fits a SINGLE or is no finite number to begin with (to_single()
// raises only for a finite value that overflows). The SINGLE is still left below SP.
BASRUN_HOT bool round_to_single_at_once(ExecutionContext& c) {
    if (!c.next_is(Opcode::FLDS_STK)) return false;
    const uint16_t slot = uint16_t(c.sp - SingleKind::SIZE);
    if (c.fpu.is_empty(0) || !c.stack.holds(slot, SingleKind::SIZE) || !c.clear_of_code(slot, SingleKind::SIZE))
        return false;
    const long double value = c.fpu.st(0);
    const float single = float(value);
    if (std::isinf(single) && std::isfinite(value)) return false;
    c.stack.store<uint32_t>(slot, std::bit_cast<uint32_t>(single));
    c.fpu.replace_top(single);
    --c.left;
    ++c.pc;
    return true;
}

template <typename Kind, AddressMode MODE>
BASRUN_HOT void store(ExecutionContext& c) {
    if constexpr (MODE == AddressMode::Stk && std::is_same_v<Kind, SingleKind>) {
        if (round_to_single_at_once(c)) return;
    }
    const auto value = Kind::obtain(c);
    if constexpr (MODE == AddressMode::Stk) {
        c.sp = uint16_t(c.sp - Kind::SIZE);
        Kind::write(c, c.in_stack(c.sp), value);
    } else {
        Kind::write(c, effective_address<MODE>(c), value);
    }
    if constexpr (Kind::FLOAT) c.finish_float();
}

#define BASRUN_MEMORY_OPCODE(NAME, OPERATION, KIND, MODE)         \
    template <>                                                   \
    BASRUN_HOT void execute<Opcode::NAME>(ExecutionContext & c) { \
        OPERATION<KIND, AddressMode::MODE>(c);                    \
    }

#define BASRUN_MEMORY_OPCODES(PREFIX, OPERATION, KIND)       \
    BASRUN_MEMORY_OPCODE(PREFIX##_ABS, OPERATION, KIND, Abs) \
    BASRUN_MEMORY_OPCODE(PREFIX##_LOC, OPERATION, KIND, Loc) \
    BASRUN_MEMORY_OPCODE(PREFIX##_IND, OPERATION, KIND, Ind) \
    BASRUN_MEMORY_OPCODE(PREFIX##_FAR, OPERATION, KIND, Far)

#define BASRUN_FLOAT_MEMORY_OPCODES(PREFIX, OPERATION, KIND) \
    BASRUN_MEMORY_OPCODES(PREFIX, OPERATION, KIND)           \
    BASRUN_MEMORY_OPCODE(PREFIX##_STK, OPERATION, KIND, Stk)

BASRUN_MEMORY_OPCODES(LD8, load, ByteKind)
BASRUN_MEMORY_OPCODES(ST8, store, ByteKind)
// LD16.ABS is in exec_fused.h.
BASRUN_MEMORY_OPCODE(LD16_LOC, load, WordKind, Loc)
BASRUN_MEMORY_OPCODE(LD16_IND, load, WordKind, Ind)
BASRUN_MEMORY_OPCODE(LD16_FAR, load, WordKind, Far)
BASRUN_MEMORY_OPCODES(ST16, store, WordKind)
BASRUN_MEMORY_OPCODES(LD32, load, LongKind)
BASRUN_MEMORY_OPCODES(ST32, store, LongKind)
// FLDS.ABS is in exec_fused.h.
BASRUN_MEMORY_OPCODE(FLDS_LOC, load, SingleKind, Loc)
BASRUN_MEMORY_OPCODE(FLDS_IND, load, SingleKind, Ind)
BASRUN_MEMORY_OPCODE(FLDS_FAR, load, SingleKind, Far)
BASRUN_MEMORY_OPCODE(FLDS_STK, load, SingleKind, Stk)
BASRUN_FLOAT_MEMORY_OPCODES(FSTS, store, SingleKind)
BASRUN_FLOAT_MEMORY_OPCODES(FLDD, load, DoubleKind)
BASRUN_FLOAT_MEMORY_OPCODES(FSTD, store, DoubleKind)
BASRUN_FLOAT_MEMORY_OPCODES(FLDT, load, ExtendedKind)
BASRUN_FLOAT_MEMORY_OPCODES(FSTT, store, ExtendedKind)
BASRUN_FLOAT_MEMORY_OPCODES(FILDW, load, IntegerWordKind)
BASRUN_FLOAT_MEMORY_OPCODES(FISTW, store, IntegerWordKind)
BASRUN_FLOAT_MEMORY_OPCODES(FILDL, load, IntegerLongKind)
BASRUN_FLOAT_MEMORY_OPCODES(FISTL, store, IntegerLongKind)

#undef BASRUN_FLOAT_MEMORY_OPCODES
#undef BASRUN_MEMORY_OPCODES
#undef BASRUN_MEMORY_OPCODE

}  // namespace basrun::platform
