#pragma once
// Typed adapters: a C++ callable with typed parameters becomes a far routine that compiled code
// calls with CALLF after pushing the arguments in source order (the first argument deepest).
//
//   area.bind_routine("PEEK", far_routine([&](uint16_t address) -> uint16_t { ... }));
//
// The adapter links the frame record first (push BP; BP = SP), so during the call
//
//   [BP]    the caller's BP          (the chain the error dispatcher walks)
//   [BP+2]  return offset, [BP+4] return segment
//   [BP+6]  the last argument ... the first argument at the highest address
//
// then reads the arguments, calls the callable, unlinks the record (SP = BP; pop BP), stores
// the result and returns far, removing the argument bytes. If the callable throws (a
// NativeUnwind), the record stays linked for whoever catches it.
//
// Argument types: uint16_t, int16_t (one word); uint32_t, int32_t, float, FarAddress (two
// words; a FarAddress is pushed segment first); double (four words). The callable may take a
// Cpu& before them. Results: void; uint16_t, int16_t in AX; uint32_t, int32_t in DX:AX (DX
// high); FarAddress in DX:AX (DX the segment); float, double, long double pushed on the FP
// stack; FlagsResult merged into FLAGS.
//
// The adapter is for routines that return to their caller; a routine that transfers control
// elsewhere (GOSUB, RESUME) is a plain NativeHandler.

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/cpu/cpu.h"
#include "platform/cpu/fpu.h"
#include "platform/memory.h"

namespace basrun::platform {

// A result delivered in FLAGS: FLAGS = (FLAGS & ~mask) | (value & mask).
struct FlagsResult {
    uint16_t mask = 0;
    uint16_t value = 0;
};

namespace native_call {

template <typename T>
struct Argument {
    static_assert(sizeof(T) == 0, "unsupported argument type for a far routine");
};
template <>
struct Argument<uint16_t> {
    static constexpr uint16_t SIZE = 2;
    static uint16_t read(Memory& m, uint16_t s, uint16_t o) { return m.read16(s, o); }
};
template <>
struct Argument<int16_t> {
    static constexpr uint16_t SIZE = 2;
    static int16_t read(Memory& m, uint16_t s, uint16_t o) { return int16_t(m.read16(s, o)); }
};
template <>
struct Argument<uint32_t> {
    static constexpr uint16_t SIZE = 4;
    static uint32_t read(Memory& m, uint16_t s, uint16_t o) { return m.read32(s, o); }
};
template <>
struct Argument<int32_t> {
    static constexpr uint16_t SIZE = 4;
    static int32_t read(Memory& m, uint16_t s, uint16_t o) { return int32_t(m.read32(s, o)); }
};
template <>
struct Argument<float> {
    static constexpr uint16_t SIZE = 4;
    static float read(Memory& m, uint16_t s, uint16_t o) { return m.read_single(s, o); }
};
template <>
struct Argument<double> {
    static constexpr uint16_t SIZE = 8;
    static double read(Memory& m, uint16_t s, uint16_t o) { return m.read_double(s, o); }
};
template <>
struct Argument<FarAddress> {
    static constexpr uint16_t SIZE = 4;
    static FarAddress read(Memory& m, uint16_t s, uint16_t o) { return m.read_far(s, o); }
};

template <typename R>
void store_result(Cpu& cpu, R result) {
    Registers& r = cpu.regs();
    if constexpr (std::is_same_v<R, uint16_t> || std::is_same_v<R, int16_t>) {
        r.ax() = uint16_t(result);
    } else if constexpr (std::is_same_v<R, uint32_t> || std::is_same_v<R, int32_t>) {
        r.ax() = uint16_t(uint32_t(result));
        r.dx() = uint16_t(uint32_t(result) >> 16);
    } else if constexpr (std::is_same_v<R, FarAddress>) {
        r.ax() = result.offset;
        r.dx() = result.segment;
    } else if constexpr (std::is_floating_point_v<R>) {
        cpu.fpu().push(static_cast<long double>(result));
    } else if constexpr (std::is_same_v<R, FlagsResult>) {
        r.flags = uint16_t((r.flags & ~result.mask) | (result.value & result.mask));
    } else {
        static_assert(sizeof(R) == 0, "unsupported result type for a far routine");
    }
}

template <typename T>
struct Signature : Signature<decltype(&T::operator())> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> {
    using Result = R;
    using Parameters = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> : Signature<R (C::*)(A...) const> {};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Parameters = std::tuple<A...>;
};

template <typename... A>
constexpr uint16_t argument_bytes() {
    return uint16_t((0 + ... + Argument<A>::SIZE));
}

// Reads the arguments of a linked frame: the last one lies at BP+6.
template <typename... A, size_t... I>
std::tuple<A...> read_arguments([[maybe_unused]] Memory& memory, [[maybe_unused]] uint16_t ss,
                                [[maybe_unused]] uint16_t bp, std::index_sequence<I...>) {
    constexpr uint16_t SIZES[] = {Argument<A>::SIZE..., 0};
    [[maybe_unused]] uint16_t offsets[sizeof...(A) + 1] = {};
    uint16_t above = 6;  // past the saved BP and the far return address
    for (size_t i = sizeof...(A); i-- > 0;) {
        offsets[i] = above;
        above = uint16_t(above + SIZES[i]);
    }
    return std::tuple<A...>{Argument<A>::read(memory, ss, uint16_t(bp + offsets[I]))...};
}

// Works on the registers and memory directly: the CPU's own stack operations would store and
// reload the interpreter's cached state for every word.
template <typename Callable, typename Result, bool TAKES_CPU, typename... A>
void call(Cpu& cpu, Callable& callable) {
    Registers& r = cpu.regs();
    Memory& memory = cpu.memory();
    const uint16_t frame = uint16_t(r.sp() - 2);
    memory.write16(r.ss(), frame, r.bp());
    r.sp() = r.bp() = frame;
    auto arguments = read_arguments<A...>(memory, r.ss(), frame, std::index_sequence_for<A...>{});
    auto invoke = [&]() -> Result {
        if constexpr (TAKES_CPU) {
            return std::apply([&](auto&&... a) { return callable(cpu, a...); }, arguments);
        } else {
            return std::apply(callable, arguments);
        }
    };
    // Unlinks the frame record (SP = BP; pop BP) and reads the return address above it.
    const auto unlink = [&] {
        const uint16_t ss = r.ss(), bp = r.bp();
        r.bp() = memory.read16(ss, bp);
        r.ip = memory.read16(ss, uint16_t(bp + 2));
        r.cs() = memory.read16(ss, uint16_t(bp + 4));
        r.sp() = uint16_t(bp + 6 + argument_bytes<A...>());
    };
    if constexpr (std::is_void_v<Result>) {
        invoke();
        unlink();
    } else {
        const Result result = invoke();
        unlink();
        store_result(cpu, result);
    }
}

template <typename Callable, typename Result, typename Tuple>
struct Binder;
template <typename Callable, typename Result, typename First, typename... Rest>
struct Binder<Callable, Result, std::tuple<First, Rest...>> {
    static NativeHandler bind(Callable callable) {
        if constexpr (std::is_same_v<First, Cpu&>) {
            return [callable](Cpu& cpu) mutable { call<Callable, Result, true, std::decay_t<Rest>...>(cpu, callable); };
        } else {
            return [callable](Cpu& cpu) mutable {
                call<Callable, Result, false, std::decay_t<First>, std::decay_t<Rest>...>(cpu, callable);
            };
        }
    }
};
template <typename Callable, typename Result>
struct Binder<Callable, Result, std::tuple<>> {
    static NativeHandler bind(Callable callable) {
        return [callable](Cpu& cpu) mutable { call<Callable, Result, false>(cpu, callable); };
    }
};

}  // namespace native_call

// The bytes of arguments a far routine with these parameter types removes on return.
template <typename... A>
constexpr uint16_t far_argument_bytes() {
    return native_call::argument_bytes<A...>();
}

template <typename Callable>
NativeHandler far_routine(Callable callable) {
    using Signature = native_call::Signature<std::decay_t<Callable>>;
    return native_call::Binder<std::decay_t<Callable>, typename Signature::Result,
                               typename Signature::Parameters>::bind(std::move(callable));
}

}  // namespace basrun::platform
