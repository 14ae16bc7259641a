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

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Each argument type is read as the raw little-endian value of its SIZE bytes, then decoded.
template <typename T>
struct Argument {
    static_assert(sizeof(T) == 0, "unsupported argument type for a far routine");
};
template <>
struct Argument<uint16_t> {
    using Raw = uint16_t;
    static uint16_t decode(Raw raw) { return raw; }
};
template <>
struct Argument<int16_t> {
    using Raw = uint16_t;
    static int16_t decode(Raw raw) { return int16_t(raw); }
};
template <>
struct Argument<uint32_t> {
    using Raw = uint32_t;
    static uint32_t decode(Raw raw) { return raw; }
};
template <>
struct Argument<int32_t> {
    using Raw = uint32_t;
    static int32_t decode(Raw raw) { return int32_t(raw); }
};
template <>
struct Argument<float> {
    using Raw = uint32_t;
    static float decode(Raw raw) { return std::bit_cast<float>(raw); }
};
template <>
struct Argument<double> {
    using Raw = uint64_t;
    static double decode(Raw raw) { return std::bit_cast<double>(raw); }
};
template <>
struct Argument<FarAddress> {
    using Raw = uint32_t;
    static FarAddress decode(Raw raw) { return FarAddress::unpack(raw); }
};
template <typename T>
constexpr uint16_t ARGUMENT_SIZE = sizeof(typename Argument<T>::Raw);

// The stack bytes of a frame: host memory when they lie in plain RAM in one piece, which is
// one bounds check for the whole frame; otherwise Memory's own path, which follows the offset
// wrap and mapped memory word by word.
class FrameBytes {
public:
    FrameBytes(Memory& memory, uint16_t ss, uint16_t offset, uint32_t count)
        : m_memory(memory), m_ss(ss), m_offset(offset) {
        const SegmentWindow window = memory.window(ss);
        if (window.holds(offset, count)) [[likely]]
            m_host = window.base + offset;
    }
    template <typename Raw>
    Raw read(uint16_t at) const {
        if (m_host) [[likely]] {
            Raw value;
            std::memcpy(&value, m_host + at, sizeof value);
            return value;
        }
        const uint16_t offset = uint16_t(m_offset + at);
        if constexpr (sizeof(Raw) == 2)
            return m_memory.read16(m_ss, offset);
        else if constexpr (sizeof(Raw) == 4)
            return m_memory.read32(m_ss, offset);
        else
            return m_memory.read64(m_ss, offset);
    }
    void write16(uint16_t at, uint16_t value) const {
        if (m_host) [[likely]]
            std::memcpy(m_host + at, &value, sizeof value);
        else
            m_memory.write16(m_ss, uint16_t(m_offset + at), value);
    }

private:
    Memory& m_memory;
    uint16_t m_ss;
    uint16_t m_offset;
    uint8_t* m_host = nullptr;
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
    return uint16_t((0 + ... + ARGUMENT_SIZE<A>));
}

// The saved BP and the far return address below the arguments.
constexpr uint16_t FRAME_RECORD_BYTES = 6;

// Reads the arguments of a linked frame: the last one lies just above the frame record.
template <typename... A, size_t... I>
std::tuple<A...> read_arguments([[maybe_unused]] const FrameBytes& frame, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto OFFSETS = [] {
        constexpr uint16_t SIZES[] = {ARGUMENT_SIZE<A>..., 0};
        std::array<uint16_t, sizeof...(A) + 1> offsets{};
        uint16_t above = FRAME_RECORD_BYTES;
        for (size_t i = sizeof...(A); i-- > 0;) {
            offsets[i] = above;
            above = uint16_t(above + SIZES[i]);
        }
        return offsets;
    }();
    return std::tuple<A...>{Argument<A>::decode(frame.read<typename Argument<A>::Raw>(OFFSETS[I]))...};
}

// Works on the registers and memory directly: the CPU's own stack operations would store and
// reload the interpreter's cached state for every word.
template <typename Callable, typename Result, bool TAKES_CPU, typename... A>
void call(Cpu& cpu, Callable& callable) {
    constexpr uint16_t FRAME_BYTES = FRAME_RECORD_BYTES + argument_bytes<A...>();
    Registers& r = cpu.regs();
    Memory& memory = cpu.memory();
    const uint16_t linked = uint16_t(r.sp() - 2);
    const FrameBytes frame(memory, r.ss(), linked, FRAME_BYTES);
    frame.write16(0, r.bp());
    r.sp() = r.bp() = linked;
    auto arguments = read_arguments<A...>(frame, std::index_sequence_for<A...>{});
    auto invoke = [&]() -> Result {
        if constexpr (TAKES_CPU) {
            return std::apply([&](auto&&... a) { return callable(cpu, a...); }, arguments);
        } else {
            return std::apply(callable, arguments);
        }
    };
    // Unlinks the frame record (SP = BP; pop BP) and reads the return address above it. The
    // callable may have moved SS:BP or the mapping, so the record is looked up afresh.
    const auto unlink = [&] {
        const uint16_t bp = r.bp();
        const FrameBytes record(memory, r.ss(), bp, FRAME_RECORD_BYTES);
        r.bp() = record.read<uint16_t>(0);
        r.ip = record.read<uint16_t>(2);
        r.cs() = record.read<uint16_t>(4);
        r.sp() = uint16_t(bp + FRAME_BYTES);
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
