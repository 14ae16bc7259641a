#pragma once
// DOS's arena of memory control blocks (MCBs) in emulated conventional memory.
//
// Each block of memory is preceded by a one-paragraph MCB:
//
//   offset  size  field
//   00h     1     signature: 'M' (4Dh) another MCB follows, 'Z' (5Ah) the last one
//   01h     2     owner: PSP segment of the owning program, 0 = free
//   03h     2     size of the block in paragraphs (the MCB itself not counted)
//   05h     3     reserved
//   08h     8     name of the owning program, 0-padded when shorter (DOS 4 and later)
//
// The next MCB lies at MCB segment + 1 + size. Programs name a block by its own segment
// (MCB segment + 1). Like DOS, freeing only clears the owner; adjacent free blocks are merged
// by the next walk over the chain (allocate, resize, largest_free, walk).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/memory.h"

namespace basrun::platform {

class WorkMeter;

constexpr uint8_t MCB_SIGNATURE_MIDDLE = 0x4D;  // 'M'
constexpr uint8_t MCB_SIGNATURE_LAST = 0x5A;    // 'Z'
constexpr uint16_t MCB_OWNER_FREE = 0;
constexpr uint16_t MCB_NAME_LENGTH = 8;
constexpr uint16_t MCB_BYTES = 16;  // a control block is one paragraph

// Typed view of one MCB; holds no state of its own.
class MemoryControlBlock {
public:
    static constexpr uint16_t SIGNATURE = 0x00;
    static constexpr uint16_t OWNER = 0x01;
    static constexpr uint16_t SIZE = 0x03;
    static constexpr uint16_t NAME = 0x08;

    MemoryControlBlock(Memory& memory, uint16_t segment) : m_memory(&memory), m_segment(segment) {}

    uint16_t segment() const { return m_segment; }
    // The segment a program uses for the block: the paragraph after the MCB.
    uint16_t block_segment() const { return uint16_t(m_segment + 1); }
    // Where the following MCB lies (or the end of the arena after the last one); may exceed
    // FFFFh in a corrupt chain, hence 32 bits.
    uint32_t next_segment() const { return uint32_t(m_segment) + 1 + size(); }

    uint8_t signature() const { return m_memory->read8(m_segment, SIGNATURE); }
    uint16_t owner() const { return m_memory->read16(m_segment, OWNER); }
    uint16_t size() const { return m_memory->read16(m_segment, SIZE); }
    std::string name() const;

    bool is_valid() const {
        const uint8_t s = signature();
        return s == MCB_SIGNATURE_MIDDLE || s == MCB_SIGNATURE_LAST;
    }
    bool is_last() const { return signature() == MCB_SIGNATURE_LAST; }
    bool is_free() const { return owner() == MCB_OWNER_FREE; }

    void set_signature(uint8_t signature) { m_memory->write8(m_segment, SIGNATURE, signature); }
    void set_owner(uint16_t owner) { m_memory->write16(m_segment, OWNER, owner); }
    void set_size(uint16_t paragraphs) { m_memory->write16(m_segment, SIZE, paragraphs); }
    // Stores at most 8 characters, 0-padded.
    void set_name(std::string_view name);

private:
    Memory* m_memory;
    uint16_t m_segment;
};

// A failed allocate or resize: the DOS error, and for InsufficientMemory the largest number
// of paragraphs that could have been had (what DOS returns in BX).
struct MemoryError {
    DosError code = DosError::None;
    uint16_t largest = 0;
    MemoryError() = default;
    MemoryError(DosError error_code, uint16_t largest_paragraphs = 0) : code(error_code), largest(largest_paragraphs) {}
    friend bool operator==(const MemoryError&, const MemoryError&) = default;
};

// One block as a walk reports it.
struct BlockInfo {
    uint16_t mcb_segment = 0;
    uint8_t signature = 0;
    uint16_t owner = 0;
    uint16_t size = 0;
    std::string name;
    uint16_t block_segment() const { return uint16_t(mcb_segment + 1); }
    friend bool operator==(const BlockInfo&, const BlockInfo&) = default;
};

class MemoryArena {
public:
    // The arena covers the paragraphs [first_mcb, top); top is the first segment above
    // conventional memory (A000h for 640 KB).
    MemoryArena(Memory& memory, uint16_t first_mcb, uint16_t top);

    // Lays down a single free block over the whole arena.
    void initialize();
    // Where walks charge the control blocks they read, a paragraph each (none: uncharged): a
    // chain of thousands of small blocks makes every call long.
    void set_work_meter(WorkMeter* meter) { m_work = meter; }

    uint16_t first_mcb() const { return m_first_mcb; }
    uint16_t top() const { return m_top; }
    MemoryControlBlock control_block_of(uint16_t block_segment) const {
        return {m_memory, uint16_t(block_segment - 1)};
    }

    // First fit, splitting the block found. Returns the block's segment.
    Result<uint16_t, MemoryError> allocate(uint16_t paragraphs, uint16_t owner);
    Result<void> free(uint16_t block_segment);
    // Shrinking splits off a free block; growing takes the free blocks that follow. A grow
    // that cannot be met leaves the block as large as it can be, as DOS does, and reports
    // that size.
    Result<void, MemoryError> resize(uint16_t block_segment, uint16_t paragraphs);
    Result<uint16_t> largest_free();
    // Frees every block owned by `owner` (a terminating program).
    Result<void> free_owned_by(uint16_t owner);
    Result<std::vector<BlockInfo>> walk();
    // One line per block, for test diagnostics; the error when the chain is destroyed.
    std::string dump();

private:
    enum class Merge { FreeNeighbours, Never };
    enum class Walk { Continue, Stop };
    using Visitor = std::function<Walk(MemoryControlBlock&)>;

    Result<void> scan(Merge merge, const Visitor& visit);
    Result<MemoryControlBlock> find(uint16_t block_segment);
    bool follows_in_arena(uint32_t segment) const { return segment < m_top; }
    Result<void> absorb_following_free(MemoryControlBlock& block);
    void split(MemoryControlBlock& block, uint16_t paragraphs);

    void charge_block();

    Memory& m_memory;
    WorkMeter* m_work = nullptr;
    uint16_t m_first_mcb;
    uint16_t m_top;
};

}  // namespace basrun::platform
