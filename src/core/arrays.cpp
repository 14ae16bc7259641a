/*
 * Serves the array routines a program calls, working on array descriptors held in emulated memory.
 * The bound lambdas read arguments off the emulated stack, call a method here, and only then take
 * the return address and arguments off, so an error raised midway finds the stack as the call left
 * it. What is known about an array is kept in its descriptor, where a nonzero data segment means
 * allocated. Allocation takes string arrays from the string store and the others from the far
 * heap, chosen by the FAR flag. REDIM is an erase followed by the same path as DIM.
 */
#include "core/arrays.h"

#include <algorithm>
#include <array>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/far_heap.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"

namespace basrun::core {

namespace {

namespace routine = abi::routine;

constexpr uint32_t SEGMENT_BYTES = 0x10000;

}  // namespace

ArrayDescriptor Arrays::descriptor(uint16_t address) const {
    return ArrayDescriptor(m_runtime.memory(), m_runtime.state().segment(), address);
}

void Arrays::bind_routines() {
    auto& rt = m_runtime;
    // DIM and REDIM: for each dimension, first to last, its upper then its lower bound; the
    // element size; the dimension count (low byte) with the flags (high byte); the descriptor.
    // The arguments go: 6 bytes and 4 per dimension.
    for (const auto& form : {std::pair{routine::DIM, Mode::Dim}, std::pair{routine::REDIM, Mode::Redim}}) {
        // The mode is copied into the lambda because the loop's pair is gone by the time the
        // routine is called.
        rt.bind(form.first, [this, mode = form.second](platform::Cpu& cpu) {
            auto& memory = m_runtime.memory();
            auto& regs = cpu.regs();
            // At entry SP points at the 4-byte far return address, so the arguments start above
            // it, the last one pushed lowest.
            const uint16_t ss = regs.ss(), args = uint16_t(regs.sp() + 4);
            const uint16_t address = memory.read16(ss, args);
            const uint16_t shape = memory.read16(ss, uint16_t(args + 2));
            const uint16_t element_size = memory.read16(ss, uint16_t(args + 4));
            const uint8_t dimensions = uint8_t(shape);
            std::vector<Bounds> bounds;
            for (uint8_t i = 0; i < dimensions; ++i) {
                // The last dimension was pushed last and so comes first here. With two dimensions
                // its lower bound is at args + 6 and its upper at args + 8, and the first
                // dimension's pair is at args + 10 and args + 12.
                const uint16_t at = uint16_t(args + 6 + 4 * i);
                bounds.push_back({int16_t(memory.read16(ss, at)), int16_t(memory.read16(ss, uint16_t(at + 2)))});
            }
            dimension(address, mode, dimensions, uint8_t(shape >> 8), element_size, bounds,
                      uint16_t(args + 6 + 4 * dimensions));
            const uint16_t ip = cpu.pop16(), cs = cpu.pop16();
            // The two pops have brought SP back to args, so this drops exactly the arguments: 14
            // bytes for two dimensions.
            regs.sp() = uint16_t(regs.sp() + 6 + 4 * dimensions);
            regs.cs() = cs;
            regs.ip = ip;
        });
    }
    // The routine's words: its frame link, the far return address and the descriptor.
    rt.bind(routine::ERASE, platform::far_routine([this](uint16_t address) {
                erase(address, uint16_t(m_runtime.cpu().regs().sp() + 8));
            }));
    rt.bind(routine::LBOUND,
            platform::far_routine([this](uint16_t address, uint16_t k) { return bound(address, k, false); }));
    rt.bind(routine::UBOUND,
            platform::far_routine([this](uint16_t address, uint16_t k) { return bound(address, k, true); }));
    // The descriptor is pushed first, then the subscripts first to last; CX holds their count.
    rt.bind(routine::ELEMENT_ADDRESS, [this](platform::Cpu& cpu) {
        auto& memory = m_runtime.memory();
        auto& regs = cpu.regs();
        const uint16_t ss = regs.ss(), args = uint16_t(regs.sp() + 4);
        const uint16_t count = regs.cx();
        // No allocation per element: a descriptor counts its dimensions in a byte, and a count
        // beyond that can match no array.
        std::array<int16_t, 255> subscripts;
        // This must come before the loop, which would otherwise write outside the fixed array.
        if (count > subscripts.size()) raise_error(m_runtime, abi::error::SUBSCRIPT_OUT_OF_RANGE);
        for (uint16_t i = 0; i < count; ++i)
            subscripts[count - 1 - i] = int16_t(memory.read16(ss, uint16_t(args + 2 * i)));
        // The loop has reversed the stack's order, so the first subscript is at index 0. With two
        // subscripts the words at args and args + 2 went to indexes 1 and 0, and the descriptor is
        // at args + 4.
        const FarAddress element = element_address(memory.read16(ss, uint16_t(args + 2 * count)),
                                                   std::span<const int16_t>(subscripts.data(), count));
        const uint16_t ip = cpu.pop16(), cs = cpu.pop16();
        regs.sp() = uint16_t(regs.sp() + 2 + 2 * count);
        regs.ax() = element.offset;
        regs.dx() = element.segment;
        regs.cs() = cs;
        regs.ip = ip;
    });
}

// The shape goes into the descriptor before the memory is found. If a later check raises an error,
// the new shape stays but the data segment is still 0, so the array counts as not allocated.
void Arrays::dimension(uint16_t address, Mode mode, uint8_t dimensions, uint8_t flags, uint16_t element_size,
                       const std::vector<Bounds>& bounds, uint16_t callers_stack) {
    auto& rt = m_runtime;
    const ArrayDescriptor array = descriptor(address);
    if (mode == Mode::Redim) {
        // A count of 0 means no shape has been set yet, and then any number of dimensions is
        // accepted.
        if (array.dimensions() != 0 && array.dimensions() != dimensions)
            raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
        erase(address, callers_stack);
    }
    // REDIM also ends here for an allocated STATIC array, because erase clears such an array in
    // place and leaves it allocated.
    if (array.allocated()) raise_error(rt, abi::error::DUPLICATE_DEFINITION);

    // The dimension count has to be written before the set_dimension calls below, which work out
    // each entry's place from it.
    array.set_dimensions(dimensions);
    array.set_flags(flags);
    array.set_element_size(element_size);
    // Dimension k (1 = first subscript) is bounds[dimensions - k]; the first varies fastest.
    int64_t base_elements = 0, stride = 1;
    uint64_t elements = 1;
    for (int k = 1; k <= dimensions; ++k) {
        const Bounds& b = bounds[size_t(dimensions - k)];
        if (b.upper < b.lower) raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
        const int32_t count = int32_t(b.upper) - b.lower + 1;
        // The count is stored in one word. Bounds of -32768 to 32767 give 65536, which does not
        // fit.
        if (count > 0xFFFF) raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
        array.set_dimension(k, uint16_t(count), b.lower);
        // Collects the distance from the first element back to the one whose subscripts are all 0.
        // For bounds (1 TO 10, 1 TO 5) it goes to -1 and then, with a stride of 10, to -11.
        base_elements -= int64_t(b.lower) * stride;
        stride *= count;
        elements *= count;
        // Checking inside the loop keeps the 64-bit products from overflowing, since each step
        // multiplies a value below 2^32 by at most 65535.
        if (elements > 0xFFFFFFFFu) raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    }
    const uint64_t size = elements * element_size;
    if (size > 0xFFFFFFFFu) raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    uint32_t total = uint32_t(size);
    uint16_t data_offset = 0;
    if ((flags & array_flag::HUGE) && total >= SEGMENT_BYTES) {
        // No element may straddle a 64 KB boundary: pad the front.
        const uint16_t padding = element_size == 0 ? 0 : uint16_t(SEGMENT_BYTES % element_size);
        // With 12-byte elements the padding is 4, and the 65532 bytes left before the boundary
        // hold 5461 whole elements. The same padding would not fit the second boundary, hence the
        // limit of 128 KB when it is nonzero.
        data_offset = padding;
        total += padding;
        if (padding != 0 && total >= 2 * SEGMENT_BYTES) raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    } else if (total > SEGMENT_BYTES) {
        // One segment's offsets reach 64 KB, so a total of exactly 65536 bytes is still accepted.
        raise_error(rt, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    }
    if (!(flags & array_flag::FAR)) {
        // A string array: a block of the block heap, owned by the descriptor, zero-filled
        // (every element the empty string).
        const uint16_t data = m_string_arrays.allocate_string_array(total, address);
        // Set only after the allocation, which may raise an error: a nonzero segment is what marks
        // the array as allocated.
        array.set_data_segment(rt.state().segment());
        array.set_data_offset(data);
        array.set_size(uint16_t(total));
        array.set_index_base(uint16_t(data + base_elements * element_size));
        return;
    }
    // This path does not write the data segment or the size itself; the heap is given the
    // descriptor's address.
    if (!m_far_heap.allocate(address, total)) raise_error(rt, abi::error::OUT_OF_MEMORY);
    array.set_data_offset(data_offset);
    // The base wraps modulo 64 KB on purpose. With offset 0, lower bound 1 and 2-byte elements it
    // is FFFEh, and adding 1 * 2 in 16 bits gives 0 again.
    array.set_index_base(uint16_t(data_offset + base_elements * element_size));
}

// An unallocated array is left alone without an error, which lets REDIM call this for a first
// allocation. STATIC arrays are emptied in place, others are given back.
void Arrays::erase(uint16_t address, uint16_t callers_stack) {
    auto& rt = m_runtime;
    const ArrayDescriptor array = descriptor(address);
    if (!array.allocated()) return;
    const bool string_array = !(array.flags() & array_flag::FAR);
    if (array.flags() & array_flag::STATIC) {
        if (string_array) {
            // The sum is taken in 32 bits and capped at the segment's end: offset FFF0h with size
            // 20h stops at 10000h, after four 4-byte string descriptors.
            const uint32_t end = std::min<uint32_t>(uint32_t(array.data_offset()) + array.size(), 0x10000);
            if (end > array.data_offset()) rt.charge_bytes(end - array.data_offset());
            for (uint32_t at = array.data_offset(); at + 4 <= end; at += 4) m_string_arrays.erase_string(uint16_t(at));
        }
        const uint32_t bytes = (array.flags() & array_flag::FAR) ? uint32_t(array.size()) * 16 : array.size();
        // The strings had to be released first, because zeroing wipes the descriptors that lead to
        // them. The size field counts 16-byte paragraphs for far arrays and bytes for string
        // arrays.
        m_far_heap.zero((uint32_t(array.data_segment()) << 4) + array.data_offset(), bytes);
        return;
    }
    // An element of it is a parameter of a call in progress, or waits to be stored into.
    const bool referenced = string_array ? m_string_arrays.string_array_referenced(array.data_offset(), callers_stack)
                                         : m_far_heap.referenced(address, callers_stack);
    // Raised before anything is freed, so the array is still whole after the error.
    if (referenced) raise_error(rt, abi::error::ILLEGAL_FUNCTION_CALL);
    if (string_array) {
        m_string_arrays.free_string_array(array.data_offset());
        array.set_size(0);
        array.set_data_segment(0);
        return;
    }
    m_far_heap.free(address);
    array.set_size(0);
    // 1000h paragraphs are 64 KB: while the data segment is smaller than that, the far memory just
    // freed may let it grow.
    if (rt.state().data_segment_end() < rt.state().segment() + 0x1000) m_far_heap.grow_data_segment();
}

int16_t Arrays::bound(uint16_t address, uint16_t dimension, bool upper) {
    const ArrayDescriptor array = descriptor(address);
    if (!array.allocated() || dimension < 1 || dimension > array.dimensions())
        raise_error(m_runtime, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    const int16_t lower = array.lower_bound(dimension);
    // A lower bound of -5 with 11 elements gives an upper bound of 5.
    return upper ? int16_t(lower + array.count(dimension) - 1) : lower;
}

FarAddress Arrays::element_address(uint16_t address, std::span<const int16_t> subscripts) {
    const ArrayDescriptor array = descriptor(address);
    // The sizes must agree before the loop, which indexes the subscripts by the descriptor's
    // dimension count.
    if (subscripts.size() != array.dimensions()) raise_error(m_runtime, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    uint32_t element = 0;
    for (int k = array.dimensions(); k >= 1; --k) {
        const int32_t offset = int32_t(subscripts[size_t(k - 1)]) - array.lower_bound(k);
        if (offset < 0 || offset >= array.count(k)) raise_error(m_runtime, abi::error::SUBSCRIPT_OUT_OF_RANGE);
        // Works from the last dimension to the first, so the first varies fastest. For bounds (1
        // TO 10, 1 TO 5), element (3, 2) gives 1 and then 1 * 10 + 2 = 12.
        element = element * array.count(k) + uint32_t(offset);
    }
    // Erasing a string array leaves its bounds in the descriptor, so valid subscripts can get this
    // far without any data behind them.
    if (!array.allocated()) raise_error(m_runtime, abi::error::SUBSCRIPT_OUT_OF_RANGE);
    const uint32_t byte_offset = element * array.element_size() + array.data_offset();
    const auto& s = m_runtime.state();
    // The upper half of the offset counts whole 64 KB steps, whose distance in segment values
    // comes from the state. Offset 12345h moves one step on and leaves 2345h.
    const uint16_t segment = uint16_t(array.data_segment() + (byte_offset >> 16) * s.array_paragraphs_per_64k());
    return {segment, uint16_t(byte_offset)};
}

}  // namespace basrun::core
