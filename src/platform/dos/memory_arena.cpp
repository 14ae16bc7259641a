/*
 * Hands out, resizes and frees blocks of emulated memory by editing a chain of control blocks that
 * lies in that same memory. Because a running program can overwrite the chain, each walk tests the
 * signatures and links it meets. Allocating, freeing and reporting go through scan(), directly or
 * by way of find(), while absorb_following_free() joins blocks and split() cuts them. initialize()
 * has to lay down the first block before the other operations can work.
 */
#include "platform/dos/memory_arena.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "platform/work_meter.h"

namespace basrun::platform {

// A name of the full 8 characters has no 0 after it, so the length bounds the loop as well as the
// terminator.
std::string MemoryControlBlock::name() const {
    std::string text;
    for (uint16_t i = 0; i < MCB_NAME_LENGTH; ++i) {
        const uint8_t c = m_memory->read8(m_segment, uint16_t(NAME + i));
        if (c == 0) break;
        text.push_back(char(c));
    }
    return text;
}

// The whole field is written, so no tail of a longer earlier name survives.
void MemoryControlBlock::set_name(std::string_view name) {
    for (uint16_t i = 0; i < MCB_NAME_LENGTH; ++i) {
        const uint8_t c = i < name.size() ? uint8_t(name[i]) : 0;
        m_memory->write8(m_segment, uint16_t(NAME + i), c);
    }
}

MemoryArena::MemoryArena(Memory& memory, uint16_t first_mcb, uint16_t top)
    : m_memory(memory), m_first_mcb(first_mcb), m_top(top) {
    // With top at or below the first MCB, the size computed in initialize() would wrap.
    assert(top > first_mcb && "the arena needs at least its first MCB");
}

// The size leaves out the MCB itself: with first_mcb 0100h and top A000h it is 9EFFh, and
// next_segment() then gives exactly A000h.
void MemoryArena::initialize() {
    MemoryControlBlock block(m_memory, m_first_mcb);
    m_memory.fill(m_first_mcb, 0, 16, 0);
    block.set_signature(MCB_SIGNATURE_LAST);
    block.set_owner(MCB_OWNER_FREE);
    block.set_size(uint16_t(m_top - m_first_mcb - 1));
}

// Walks the chain from the first MCB. A signature that is neither M nor Z, or an M block whose
// successor would lie outside the arena, means the chain is destroyed (error 7). Segments
// strictly increase along the chain, so the walk always ends.
Result<void> MemoryArena::scan(Merge merge, const Visitor& visit) {
    uint32_t segment = m_first_mcb;
    for (;;) {
        charge_block();
        MemoryControlBlock block(m_memory, uint16_t(segment));
        if (!block.is_valid()) return Failure{DosError::ArenaDestroyed};
        // Merging comes before the link check and the visit, so both see the block at its final
        // size.
        if (merge == Merge::FreeNeighbours && block.is_free()) {
            if (auto merged = absorb_following_free(block); !merged) return merged;
        }
        if (!block.is_last() && !follows_in_arena(block.next_segment())) return Failure{DosError::ArenaDestroyed};
        if (visit(block) == Walk::Stop || block.is_last()) return {};
        segment = block.next_segment();
    }
}

// Absorbed blocks are charged too, since absorb_following_free() reads their headers.
void MemoryArena::charge_block() {
    if (m_work) m_work->charge_bytes(MCB_BYTES);
}

// The block itself need not be free: resize() grows an owned block this way. Merges made before an
// error is met stay in place.
Result<void> MemoryArena::absorb_following_free(MemoryControlBlock& block) {
    while (!block.is_last()) {
        const uint32_t next_segment = block.next_segment();
        if (!follows_in_arena(next_segment)) return Failure{DosError::ArenaDestroyed};
        charge_block();
        MemoryControlBlock next(m_memory, uint16_t(next_segment));
        if (!next.is_valid()) return Failure{DosError::ArenaDestroyed};
        if (!next.is_free()) break;
        // The absorbed MCB becomes usable space, hence the extra 1: sizes 10h and 20h merge to
        // 31h. A sum above FFFFh would not fit the size field and counts as a destroyed chain.
        const uint32_t merged = uint32_t(block.size()) + 1 + next.size();
        if (merged > 0xFFFF) return Failure{DosError::ArenaDestroyed};
        block.set_size(uint16_t(merged));
        // Absorbing the last block makes this one the last, which also ends the loop.
        block.set_signature(next.signature());
    }
    return {};
}

// The remainder needs a paragraph for its own MCB: cutting a block of 20h at 8 puts the new MCB 9
// paragraphs after the old one, with size 17h. A block just one paragraph too large leaves a free
// block of size 0.
void MemoryArena::split(MemoryControlBlock& block, uint16_t paragraphs) {
    if (block.size() <= paragraphs) return;
    MemoryControlBlock rest(m_memory, uint16_t(block.segment() + 1 + paragraphs));
    m_memory.fill(rest.segment(), 0, 16, 0);
    // The remainder inherits the signature and takes its size from the old block, so both must be
    // read before the block is rewritten below.
    rest.set_signature(block.signature());
    rest.set_owner(MCB_OWNER_FREE);
    rest.set_size(uint16_t(block.size() - paragraphs - 1));
    block.set_signature(MCB_SIGNATURE_MIDDLE);
    block.set_size(paragraphs);
}

// A valid signature alone proves little, as program data or the stale header of an absorbed block
// can hold one; the block must also be met on the chain. The walk does not merge, so a free block
// can still be found by its segment.
Result<MemoryControlBlock> MemoryArena::find(uint16_t block_segment) {
    const uint16_t wanted = uint16_t(block_segment - 1);
    // Segment 0 has no paragraph before it; subtracting 1 would wrap to FFFFh.
    if (block_segment == 0 || !MemoryControlBlock(m_memory, wanted).is_valid()) return Failure{DosError::InvalidBlock};
    bool found = false;
    auto walked = scan(Merge::Never, [&](MemoryControlBlock& block) {
        found = block.segment() == wanted;
        // Segments only grow along the chain, so once past the wanted one the search is over.
        return found || block.segment() > wanted ? Walk::Stop : Walk::Continue;
    });
    if (!walked) return Failure{walked.error()};
    if (!found) return Failure{DosError::InvalidBlock};
    return MemoryControlBlock(m_memory, wanted);
}

// The walk stops at the first fit, so `largest` gathers only blocks that were too small: with free
// blocks of 10h and 30h, a request for 40h fails and reports 30h.
Result<uint16_t, MemoryError> MemoryArena::allocate(uint16_t paragraphs, uint16_t owner) {
    uint16_t largest = 0;
    uint32_t chosen = 0;
    bool found = false;
    auto walked = scan(Merge::FreeNeighbours, [&](MemoryControlBlock& block) {
        if (!block.is_free()) return Walk::Continue;
        if (block.size() >= paragraphs) {
            chosen = block.segment();
            found = true;
            return Walk::Stop;
        }
        largest = std::max(largest, block.size());
        return Walk::Continue;
    });
    if (!walked) return Failure{MemoryError(walked.error())};
    if (!found) return Failure{MemoryError(DosError::InsufficientMemory, largest)};
    MemoryControlBlock block(m_memory, uint16_t(chosen));
    split(block, paragraphs);
    block.set_owner(owner);
    return block.block_segment();
}

// The neighbours stay separate until a merging walk.
Result<void> MemoryArena::free(uint16_t block_segment) {
    auto block = find(block_segment);
    if (!block) return Failure{block.error()};
    block.value().set_owner(MCB_OWNER_FREE);
    return {};
}

// Growing a block of 10h to 18h with a free 20h behind it first merges to 31h, then splits into
// 18h and a free 18h.
Result<void, MemoryError> MemoryArena::resize(uint16_t block_segment, uint16_t paragraphs) {
    auto found = find(block_segment);
    if (!found) return Failure{MemoryError(found.error())};
    MemoryControlBlock block = found.value();
    if (paragraphs > block.size()) {
        // Taking the free blocks that follow, even when they are not enough, is what DOS does.
        auto merged = absorb_following_free(block);
        if (!merged) return Failure{MemoryError(merged.error())};
        if (block.size() < paragraphs) return Failure{MemoryError(DosError::InsufficientMemory, block.size())};
    }
    split(block, paragraphs);
    return {};
}

// Gives 0 when no block is free, which is not an error.
Result<uint16_t> MemoryArena::largest_free() {
    uint16_t largest = 0;
    auto walked = scan(Merge::FreeNeighbours, [&](MemoryControlBlock& block) {
        if (block.is_free()) largest = std::max(largest, block.size());
        return Walk::Continue;
    });
    if (!walked) return Failure{walked.error()};
    return largest;
}

// If the chain proves destroyed partway, the blocks already passed stay freed.
Result<void> MemoryArena::free_owned_by(uint16_t owner) {
    return scan(Merge::Never, [&](MemoryControlBlock& block) {
        if (block.owner() == owner) block.set_owner(MCB_OWNER_FREE);
        return Walk::Continue;
    });
}

// Reporting merges free neighbours too, so it can change the chain it describes.
Result<std::vector<BlockInfo>> MemoryArena::walk() {
    std::vector<BlockInfo> blocks;
    auto walked = scan(Merge::FreeNeighbours, [&](MemoryControlBlock& block) {
        blocks.push_back({block.segment(), block.signature(), block.owner(), block.size(), block.name()});
        return Walk::Continue;
    });
    if (!walked) return Failure{walked.error()};
    return blocks;
}

std::string MemoryArena::dump() {
    auto blocks = walk();
    if (!blocks) return fmt::format("arena error {}\n", uint16_t(blocks.error()));
    std::string text;
    for (const auto& b : blocks.value()) {
        text += fmt::format("{:c} {:04X} owner {:04X} size {:04X} {}\n", char(b.signature), b.mcb_segment, b.owner,
                            b.size, b.name);
    }
    return text;
}

}  // namespace basrun::platform
