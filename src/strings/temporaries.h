#pragma once
// The pool of TEMPORARY_COUNT temporary descriptors in the RuntimeState, in which string
// functions return their results. A record is three words: length, address, owner level (the
// nesting_level it was made at). Free records are chained through their first word from
// temporary_free_list (the last link is 0) and have owner level FREE_LEVEL.

#include <cstdint>

#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {

class StringSpace;

constexpr uint16_t TEMPORARY_COUNT = 20;
constexpr uint16_t TEMPORARY_BYTES = 6;
constexpr uint16_t FREE_LEVEL = 0xFFFF;

struct NewTemporary {
    uint16_t descriptor = 0;
    uint16_t characters = 0;  // meaningless for EMPTY_DESCRIPTOR
};

class TemporaryPool {
public:
    TemporaryPool(core::Runtime& runtime, StringSpace& strings) : m_runtime(runtime), m_strings(strings) {}

    // Chains every record in order.
    void reset();
    bool is_temporary(uint16_t descriptor) const;
    // A temporary record that holds a string now (not on the free chain).
    bool is_live_temporary(uint16_t descriptor) const;
    uint16_t records_in_use() const;
    uint16_t owner_level(uint16_t record) const;

    NewTemporary temp_alloc(uint16_t length);
    // A new temporary holding `length` bytes from `source`, which must not lie in string space
    // (allocation may move it; substring() is for those).
    uint16_t temporary_from_bytes(platform::FarAddress source, uint16_t length);
    // Characters [offset, offset + length) of a string as a new temporary; frees the source if
    // it is a temporary.
    uint16_t substring(uint16_t descriptor, uint16_t offset, uint16_t length);
    // A temporary with the same characters; a temporary is its own copy.
    uint16_t copy_to_temporary(uint16_t descriptor);

    void free_if_temporary(uint16_t descriptor);
    void free_temporaries_from_level(int16_t level);
    // Puts a record back at the head of the free chain; its string now belongs elsewhere.
    void release_record(uint16_t record);

private:
    uint16_t word(uint16_t address) const;
    void set_word(uint16_t address, uint16_t value) const;

    core::Runtime& m_runtime;
    StringSpace& m_strings;
};

}  // namespace basrun::strings
