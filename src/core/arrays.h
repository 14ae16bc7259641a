#pragma once
// Dynamic arrays: DIM and REDIM, ERASE, LBOUND and UBOUND, and the far element address, on the
// ArrayDescriptor whose layout abi/array_descriptor.h gives.

#include <cstdint>
#include <span>
#include <vector>

#include "abi/array_descriptor.h"
#include "platform/memory.h"

namespace basrun::core {

class FarHeap;
class Runtime;

namespace array_flag = abi::array_flag;
namespace array_layout = abi::array_descriptor;

class ArrayDescriptor {
public:
    ArrayDescriptor(platform::Memory& memory, uint16_t data_segment, uint16_t address)
        : m_memory(&memory), m_segment(data_segment), m_address(address) {}

    uint16_t address() const { return m_address; }
    uint16_t data_offset() const { return word(array_layout::DATA_OFFSET); }
    uint16_t data_segment() const { return word(array_layout::DATA_SEGMENT); }
    uint16_t size() const { return word(array_layout::SIZE); }
    uint8_t dimensions() const { return byte(array_layout::DIMENSION_COUNT); }
    uint8_t flags() const { return byte(array_layout::FLAGS); }
    uint16_t index_base() const { return word(array_layout::INDEX_BASE); }
    uint16_t element_size() const { return word(array_layout::ELEMENT_SIZE); }
    // Dimension `k` counted from 1 = the first subscript; stored last dimension first.
    uint16_t count(int k) const { return word(dimension_at(k, array_layout::DIMENSION_COUNT_OF_ELEMENTS)); }
    int16_t lower_bound(int k) const { return int16_t(word(dimension_at(k, array_layout::DIMENSION_LOWER_BOUND))); }

    void set_data_offset(uint16_t v) const { set(array_layout::DATA_OFFSET, v); }
    void set_data_segment(uint16_t v) const { set(array_layout::DATA_SEGMENT, v); }
    void set_size(uint16_t v) const { set(array_layout::SIZE, v); }
    void set_dimensions(uint8_t v) const { set_byte(array_layout::DIMENSION_COUNT, v); }
    void set_flags(uint8_t v) const { set_byte(array_layout::FLAGS, v); }
    void set_index_base(uint16_t v) const { set(array_layout::INDEX_BASE, v); }
    void set_element_size(uint16_t v) const { set(array_layout::ELEMENT_SIZE, v); }
    void set_dimension(int k, uint16_t count, int16_t lower) const {
        set(dimension_at(k, array_layout::DIMENSION_COUNT_OF_ELEMENTS), count);
        set(dimension_at(k, array_layout::DIMENSION_LOWER_BOUND), uint16_t(lower));
    }
    bool allocated() const { return data_segment() != 0; }

private:
    uint16_t dimension_at(int k, uint16_t field) const {
        return uint16_t(array_layout::bytes_for(dimensions() - k) + field);
    }
    uint8_t byte(uint16_t at) const { return m_memory->read8(m_segment, uint16_t(m_address + at)); }
    uint16_t word(uint16_t at) const { return m_memory->read16(m_segment, uint16_t(m_address + at)); }
    void set_byte(uint16_t at, uint8_t v) const { m_memory->write8(m_segment, uint16_t(m_address + at), v); }
    void set(uint16_t at, uint16_t v) const { m_memory->write16(m_segment, uint16_t(m_address + at), v); }
    platform::Memory* m_memory;
    uint16_t m_segment;
    uint16_t m_address;
};

// Where string arrays keep their element descriptors: blocks of the block heap (strings/),
// each owned by its array descriptor.
class StringArrayStore {
public:
    // The data address of a new zero-filled block of `bytes`, every element the empty string;
    // raises "Out of memory" when there is no room.
    virtual uint16_t allocate_string_array(uint32_t bytes, uint16_t descriptor) = 0;
    virtual void free_string_array(uint16_t data) = 0;
    // Whether a far address the stack holds from `from` up points into the block of `data`.
    virtual bool string_array_referenced(uint16_t data, uint16_t from) = 0;
    // Releases the string of the element descriptor at `element` and makes it empty.
    virtual void erase_string(uint16_t element) = 0;

protected:
    ~StringArrayStore() = default;
};

class Arrays {
public:
    Arrays(Runtime& runtime, FarHeap& far_heap, StringArrayStore& string_arrays)
        : m_runtime(runtime), m_far_heap(far_heap), m_string_arrays(string_arrays) {}
    void bind_routines();

    enum class Mode : uint8_t { Dim, Redim };
    struct Bounds {
        int16_t lower;
        int16_t upper;
    };
    // Bounds in descriptor order: the last dimension first. `callers_stack` is where the
    // stack of the code that called the routine starts, above the routine's own words.
    void dimension(uint16_t descriptor, Mode mode, uint8_t dimensions, uint8_t flags, uint16_t element_size,
                   const std::vector<Bounds>& bounds, uint16_t callers_stack);
    // A dynamic array that the stack points into (core::far_references) is not freed: "Illegal
    // function call".
    void erase(uint16_t descriptor, uint16_t callers_stack);
    int16_t bound(uint16_t descriptor, uint16_t dimension, bool upper);
    // Subscripts first to last.
    platform::FarAddress element_address(uint16_t descriptor, std::span<const int16_t> subscripts);

private:
    ArrayDescriptor descriptor(uint16_t address) const;
    Runtime& m_runtime;
    FarHeap& m_far_heap;
    StringArrayStore& m_string_arrays;
};

}  // namespace basrun::core
