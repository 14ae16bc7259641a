#pragma once
// String space: the blocks between string_start and string_end in the data segment.
//
//   used block   header = address of the owning descriptor (even), the characters, a pad byte
//                when the length is odd
//   free block   header = block size - 1 (odd), then free bytes; the smallest is the header alone
//   end marker   the word FFFFh at string_end
//
// The owning descriptor's address field is always the block's address + 2 (the back-pointer
// invariant); every check of it that fails raises error 0, "String space corrupt".

#include <cstdint>
#include <functional>
#include <optional>

#include "abi/errors.h"
#include "platform/memory.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {

class BlockHeap;

constexpr uint16_t END_MARKER = 0xFFFF;

// Torture: compaction before every allocation, so a caller that keeps a character address
// across an allocation reads moved bytes at once instead of once in a blue moon.
enum class Torture : uint8_t { Off, On };

constexpr bool is_free_header(uint16_t header) { return (header & 1) != 0; }
// The size of a used block holding `length` characters.
constexpr uint32_t used_block_size(uint16_t length) { return 2 + ((uint32_t(length) + 1) & ~1u); }

class StringSpace {
public:
    StringSpace(core::Runtime& runtime, BlockHeap& heap) : m_runtime(runtime), m_heap(heap) {}

    // Makes [start, end) one free block (none when equal) with the end marker at `end`.
    void reset(uint16_t start, uint16_t end);

    // The address of n new characters; the caller stores the owner's address at address - 2
    // before anything else can allocate.
    uint16_t string_alloc(uint16_t length);
    void string_free(uint16_t descriptor);
    void string_compact();
    // Room for the string `descriptor` owns to grow by `count` characters where it lies: its
    // pad byte, the free blocks that follow it and the block of `absorbable` (a temporary whose
    // characters may be the ones to put there; 0 for none). None when they are too few, or
    // when the string is empty or lies outside string space (a FIELD variable's).
    struct Growth {
        uint16_t characters;  // where the new characters go
        uint16_t length;      // the grown string's
        uint32_t old_end;     // the end of the block as it is
        uint32_t new_end;     // the end of the grown block
        uint32_t room_end;    // the end of the room taken
        bool absorbed;        // absorbable's block is in the room: its record is the caller's
    };
    std::optional<Growth> room_to_grow(uint16_t descriptor, uint16_t count, uint16_t absorbable);
    // Once the characters are in place: the string has the grown length and the rest of the
    // room is a free block.
    void grow(uint16_t descriptor, const Growth& growth);

    bool in_string_space(uint16_t address) const;
    // Stores the back-pointer of the string at `characters`.
    void set_owner(uint16_t characters, uint16_t descriptor);
    // Turns a used block into a free block of the same size (no checks: the caller has them).
    void make_block_free(uint16_t block, uint32_t size);
    // Calls `visit(block, descriptor)` for each used block after checking its back-pointer;
    // the visitor may free the block it is given.
    void for_each_used(const std::function<void(uint16_t block, uint16_t descriptor)>& visit);
    // Where string space's free tail begins: the rover block when it runs up to the end
    // marker, otherwise the end marker itself.
    uint16_t free_tail() const;
    // Moves the end marker to `new_end` (the tail from free_tail() on must be free); the bytes
    // up to it become one free block that the rover names.
    void move_end(uint16_t new_end);
    // Compacts, then slides every string up by `delta` bytes and raises string_start with
    // them (descriptors follow); false, with nothing moved, when the free space is smaller.
    bool raise_start(uint16_t delta);
    // Lowers string_start by `delta`: the bytes gained become a free block in front.
    void lower_start(uint16_t delta);

    // FIELD variables: drops descriptor `descriptor` from the field list whose pseudo-descriptor
    // lies at `field_list`; false when it is not there.
    bool drop_field_binding(uint16_t field_list, uint16_t descriptor);
    // Adds descriptor `descriptor` to that field list (a new list string, one entry longer).
    void bind_field(uint16_t field_list, uint16_t descriptor);
    // A bound descriptor that moved from `from` to `to`: the list that names it follows; false
    // when no file block's list names it.
    bool move_field_binding(uint16_t from, uint16_t to);
    // Whether the descriptor names bytes of a file buffer (above string space).
    bool names_field(uint16_t descriptor) const;

    void set_torture(Torture torture) { m_torture = torture; }
    Torture torture() const { return m_torture; }

    uint16_t word(uint16_t address) const;
    void set_word(uint16_t address, uint16_t value) const;

private:
    // Checks the used block at `block` with header `header`; returns its size.
    uint32_t checked_used_size(uint16_t block, uint16_t header) const;
    bool take_rover(uint16_t wanted_header, uint16_t& characters);
    bool search_with_merging(uint16_t wanted_header);
    // One pass of the merging search over [from, to); true when the rover names a big enough
    // block. `last_free` follows the free runs seen.
    bool merge_scan(uint32_t from, uint32_t to, uint16_t wanted_header, uint32_t& last_free);
    void unbind_field(uint16_t descriptor);
    void charge_walk(uint32_t from, uint32_t to) const;
    [[noreturn]] void corrupt() const;

    core::Runtime& m_runtime;
    BlockHeap& m_heap;
    Torture m_torture = Torture::Off;
};

}  // namespace basrun::strings
