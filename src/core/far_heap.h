#pragma once
// DOS memory and the far heap: the program's memory block, the size of the shared data
// segment, and the blocks of numeric dynamic arrays above it.
//
// The far heap lies between the end of the data segment and the top of the program's DOS
// block. Its blocks are chained in descending address order from a head node (the block's top,
// size 0) to a sentinel node (the end of the data segment, size 0, link 0); every array
// descriptor begins with such a node, so the descriptor is the node. Free space is the gaps.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "abi/array_descriptor.h"
#include "platform/memory.h"

namespace basrun::core {

using platform::Memory;
class Runtime;
namespace array_layout = abi::array_descriptor;

// The first four words of an array descriptor, and the head and sentinel nodes.
class FarNode {
public:
    FarNode(Memory& memory, uint16_t data_segment, uint16_t address)
        : m_memory(&memory), m_segment(data_segment), m_address(address) {}
    uint16_t address() const { return m_address; }
    uint16_t data_offset() const { return word(array_layout::DATA_OFFSET); }
    uint16_t block_segment() const { return word(array_layout::DATA_SEGMENT); }
    uint16_t next() const { return word(array_layout::FAR_LINK); }
    uint16_t paragraphs() const { return word(array_layout::SIZE); }
    void set_data_offset(uint16_t v) const { set(array_layout::DATA_OFFSET, v); }
    void set_block_segment(uint16_t v) const { set(array_layout::DATA_SEGMENT, v); }
    void set_next(uint16_t v) const { set(array_layout::FAR_LINK, v); }
    void set_paragraphs(uint16_t v) const { set(array_layout::SIZE, v); }
    // The first paragraph above the block.
    uint32_t block_end() const { return uint32_t(block_segment()) + paragraphs(); }

private:
    uint16_t word(uint16_t at) const { return m_memory->read16(m_segment, uint16_t(m_address + at)); }
    void set(uint16_t at, uint16_t v) const { m_memory->write16(m_segment, uint16_t(m_address + at), v); }
    Memory* m_memory;
    uint16_t m_segment;
    uint16_t m_address;
};

enum class MemoryCall : uint8_t { Allocate, Free, Resize };

// The near data's side of the end of the data segment (strings/): moves the high bound and
// answers where it got, string space and the block heap rearranging themselves.
using MoveHighBound = std::function<uint16_t(uint16_t new_high)>;

class FarHeap {
public:
    FarHeap(Runtime& runtime, MoveHighBound move_high_bound)
        : m_runtime(runtime), m_move_high_bound(std::move(move_high_bound)) {}
    void bind_routines();
    void fill_hook_slots();

    // Start-up: the program's block taken to its largest size, the heap's head and sentinel.
    void set_up();

    // A zero-filled block of `bytes` for the array descriptor `node`; false when there is no
    // room (the caller raises "Out of memory"). 1 MB or more never fits.
    bool allocate(uint16_t node, uint32_t bytes);
    // Zeroes `bytes` from linear address `linear` on, charging them to the budget.
    void zero(uint32_t linear, uint32_t bytes);
    // Unlinks the node and clears its segment word; 9804h when it is not in the list.
    void free(uint16_t node);
    // Whether a far address the stack holds from `from` up points into the array's block
    // (far_references): an element passed by reference, or one an assignment waits to store into.
    bool referenced(uint16_t node, uint16_t from) const;
    // Moves the blocks up against each other, except those the stack points into.
    void pack();
    void grow_data_segment();
    // Moves the end of the data segment down by up to `paragraphs`; how many it moved.
    uint16_t shrink_data_segment(uint16_t paragraphs);
    void grow_program_block(uint16_t paragraphs);
    void shrink_program_block(uint16_t paragraphs);
    // Frees every block whose descriptor lies in [low, high).
    void release_range(uint16_t low, uint16_t high);

    // The paragraphs free between the end of the data segment and the lowest far block.
    uint16_t free_paragraphs_above_data() const;

    // Around SHELL: as much memory as can be spared goes back to DOS, and is taken again after.
    void give_back_for_shell();
    void take_back_after_shell();

    // SETMEM(n): the bytes from the start of string space to the top of the program's block.
    int32_t setmem(int32_t n);

    // One DOS memory service with the error policy: error 8 is an answer (nothing), error 7
    // raises 9803h, any other failure 9804h.
    std::optional<uint16_t> memory_call(MemoryCall call, uint16_t segment_or_size, uint16_t paragraphs = 0);

    // A DOS block for a component (music buffer, serial rings): its segment, or 0.
    uint16_t allocate_component_block(uint32_t bytes);
    void free_component_block(uint16_t segment);

private:
    FarNode node(uint16_t address) const;
    FarNode head() const;
    FarNode sentinel() const;
    std::optional<uint16_t> place(uint16_t paragraphs);
    bool points_into(const FarNode& block, const std::vector<uint32_t>& references) const;
    void move_block(uint16_t from, uint16_t to, uint16_t paragraphs);
    [[noreturn]] void corrupt() const;

    Runtime& m_runtime;
    MoveHighBound m_move_high_bound;
    platform::FarAddress m_set_up_hook;
    platform::FarAddress m_release_hook;
    platform::FarAddress m_give_back_hook;
    platform::FarAddress m_take_back_hook;
};

}  // namespace basrun::core
