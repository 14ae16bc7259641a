#pragma once
// The block heap: typed, movable blocks between the bottom marker and the top of the data
// segment, next to string space. A block is named by its top byte T; from its lowest address
// L = T - size + 1 upward it holds:
//
//   L        size copy (word)
//   L+2      data area (string array: element descriptors; file block: the file record)
//   T-9      file blocks only: the FieldList pseudo-descriptor (byte count, string address)
//   T-5      owner word (string array: the array descriptor's address)
//   T-3      size (word), the whole block
//   T-1      file number (byte)
//   T        type byte
//
// The bottom marker is a lone type-4 byte, BOUNDARY_GAP bytes above string space's end marker.
// The lowest block starts just above the marker; blocks are walked down by their sizes and up
// by their size copies.
//
// A block that a far address on the live stack points into (core::far_references: an element
// of a string array passed by reference, or the target of a statement that waits for its
// value) is pinned: compaction and moves of the top pack the other blocks around it, and the
// room beside it stays a free block of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/memory.h"

namespace basrun::core {
class FarHeap;
class Runtime;
}  // namespace basrun::core

namespace basrun::strings {

class StringSpace;

constexpr uint8_t BLOCK_FREE = 1;
constexpr uint8_t BLOCK_STRING_ARRAY = 2;
constexpr uint8_t BLOCK_MARKER = 4;
constexpr uint8_t BLOCK_FILE = 8;

constexpr uint16_t BOUNDARY_GAP = 7;         // end-marker word to bottom-marker byte
constexpr uint16_t BLOCK_CONTROL_BYTES = 8;  // size copy, owner, size, file number, type
constexpr uint16_t FIELD_LIST_BYTES = 4;
constexpr uint16_t SMALLEST_FREE_BLOCK = 6;
constexpr uint16_t SMALLEST_HANDOVER = 8;

class HeapBlock {
public:
    HeapBlock(platform::Memory& memory, uint16_t segment, uint16_t top)
        : m_memory(&memory), m_segment(segment), m_top(top) {}
    uint16_t top() const { return m_top; }
    uint8_t type() const { return m_memory->read8(m_segment, m_top); }
    uint8_t file_number() const { return m_memory->read8(m_segment, uint16_t(m_top - 1)); }
    uint16_t size() const { return m_memory->read16(m_segment, uint16_t(m_top - 3)); }
    uint16_t owner() const { return m_memory->read16(m_segment, uint16_t(m_top - 5)); }
    uint16_t field_list() const { return uint16_t(m_top - 9); }
    uint16_t lowest() const { return uint16_t(m_top - size() + 1); }
    uint16_t size_copy() const { return m_memory->read16(m_segment, lowest()); }
    uint16_t data() const { return uint16_t(lowest() + 2); }
    // The data area's end: the FieldList of a file block, the owner word of the others.
    uint16_t data_end() const { return type() == BLOCK_FILE ? field_list() : uint16_t(m_top - 5); }

private:
    platform::Memory* m_memory;
    uint16_t m_segment;
    uint16_t m_top;
};

class BlockHeap {
public:
    BlockHeap(core::Runtime& runtime, StringSpace& strings, core::FarHeap& far_heap)
        : m_runtime(runtime), m_strings(strings), m_far_heap(far_heap) {}

    // An empty heap: the bottom marker is the top byte.
    void reset(uint16_t top);
    // The top byte of the topmost block: the near high bound + 1.
    uint16_t top() const;

    // The data address of a new zero-filled block; raises 7 when no room can be found. The
    // owner is the array descriptor's address, or the file number of a file block.
    uint16_t heap_alloc(uint8_t type, uint32_t data_bytes, uint16_t owner);
    void heap_free(uint16_t data);
    // Whether a far address the stack holds from `from` up points into the block of `data`.
    bool referenced(uint16_t data, uint16_t from);
    std::optional<uint16_t> find_file_block(uint8_t file_number);
    // The file block whose data area starts at `data`, found from its own size words without a
    // walk; nothing when no file block lies there.
    std::optional<HeapBlock> file_block_at(uint16_t data) const;
    // From the top down; the visitor may free the block it is given.
    void for_each_block(const std::function<void(const HeapBlock&)>& visit);
    void heap_compact();

    // The boundary exchange: string space's free tail to the heap, and the heap's free bottom
    // block to string space. Both say whether any byte changed hands.
    bool take_string_tail();
    bool give_bottom_to_strings();

    // Moving the top: up appends a free block and compacts into it; down hands string space's
    // tail over, packs the blocks at the bottom and lowers the top as far as they allow.
    // Returns the top byte reached.
    uint16_t move_top(uint16_t new_top);

    // The free bytes at the bottom of the heap after compaction (all of them unless a block is
    // pinned above free room).
    uint16_t free_after_compaction();

    // The file table's current file record follows a file block that moves.
    void set_file_block_moved(std::function<void(uint16_t old_data, int32_t delta)> moved) {
        m_file_block_moved = std::move(moved);
    }

private:
    HeapBlock block(uint16_t top) const;
    HeapBlock checked(uint16_t top) const;
    HeapBlock block_of(uint16_t data) const;
    bool pinned(const HeapBlock& b, const std::vector<uint32_t>& references) const;
    void write_free(uint16_t top, uint16_t size) const;
    bool take_heap_rover(uint16_t size, uint16_t& data);
    bool search_from_top(uint16_t size, uint16_t& data);
    uint16_t carve(uint16_t top, uint16_t size);
    // Tells a block's owners that it moved by `delta` bytes (it now lies at `top`); delta 0
    // means it is being freed.
    void tell_owners(uint16_t top, int32_t delta);
    void move_block(uint16_t from_top, uint16_t to_top, uint16_t size);
    // A string array's FIELD variables that moved with its block, (from, to): the file block's
    // list follows them when that block is told of its own move, the others once the heap is
    // walkable again (a walk in the middle of a compaction meets half-moved blocks).
    void follow_moved_fields(uint16_t list, uint16_t entries);
    void settle_moved_fields();
    // The far heap grows the data segment as far as it can; whether the high bound rose.
    bool grow_data_segment();
    [[noreturn]] void corrupt() const;

    core::Runtime& m_runtime;
    StringSpace& m_strings;
    core::FarHeap& m_far_heap;
    std::function<void(uint16_t, int32_t)> m_file_block_moved = [](uint16_t, int32_t) {};
    std::vector<std::pair<uint16_t, uint16_t>> m_moved_fields;
};

}  // namespace basrun::strings
