/*
 * Shares the program's DOS block between the data segment below and the far array blocks, which
 * are placed from the top down, and resizes it for SETMEM, SHELL and component buffers. set_up()
 * must come first, as it writes the head and sentinel nodes that the list walks rely on. An
 * allocation searches the gaps, then packs the blocks, then takes room from the data segment. The
 * head's segment mirrors program_block_top and the sentinel's mirrors data_segment_end, so both
 * copies must change together. List walks count their steps, so a circular chain cannot hang them.
 */
#include "core/far_heap.h"

#include <algorithm>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/frames.h"
#include "core/message_table.h"
#include "core/module_views.h"
#include "core/runtime.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::core {

namespace {

// A block's size is a word of paragraphs: 1 MB or more, rounded up, never fits.
constexpr uint32_t MAX_BLOCK_PARAGRAPHS = 0xFFFF;
// 0x1000 paragraphs of 16 bytes are 64 KB, the most that 16-bit offsets reach in one segment.
constexpr uint16_t MAX_DATA_PARAGRAPHS = 0x1000;
// More nodes than fit the data segment means the links run in a circle.
constexpr uint32_t MAX_NODES = 0x4000;

// Far blocks may pass 64 KB: their bytes are worked on a segment's worth at a time.
constexpr uint32_t SEGMENT_PARAGRAPHS = 0x1000;

// Rounds up, so 17 bytes take 2 paragraphs and 0 bytes take none. The sum is made in 64 bits
// because adding 15 to a count near the 32-bit limit would wrap to a tiny size.
uint32_t paragraphs_for(uint32_t bytes) { return uint32_t((uint64_t(bytes) + 15) / 16); }

}  // namespace

FarNode FarHeap::node(uint16_t address) const {
    return FarNode(m_runtime.memory(), m_runtime.state().segment(), address);
}
FarNode FarHeap::head() const { return node(state::far_head); }
FarNode FarHeap::sentinel() const { return node(state::far_sentinel); }

void FarHeap::corrupt() const { raise_error(m_runtime, abi::message::FAR_HEAP_CORRUPT); }

void FarHeap::bind_routines() {
    auto& rt = m_runtime;
    m_set_up_hook = rt.bind_direct_routine("DOS memory and far heap set-up", [this] { set_up(); });
    // The range of descriptors comes in AX (from) and DX (to), as every release slot takes it.
    m_release_hook = rt.bind_direct_routine("release far arrays by range", [this] {
        const auto& regs = m_runtime.cpu().regs();
        release_range(regs[platform::Reg::AX], regs[platform::Reg::DX]);
    });
    m_give_back_hook = rt.bind_direct_routine("give back memory for SHELL", [this] { give_back_for_shell(); });
    m_take_back_hook = rt.bind_direct_routine("take back memory after SHELL", [this] { take_back_after_shell(); });
    rt.bind(abi::routine::SETMEM, platform::far_routine([this](int32_t n) { return setmem(n); }));
}

void FarHeap::fill_hook_slots() {
    auto& s = m_runtime.state();
    s.set_far_at(hook_slot(HookSlot::StartupFarHeapSetUp), m_set_up_hook);
    s.set_release_far_range(m_release_hook);
    s.set_far_at(hook_slot(HookSlot::ShellBeforeGiveBackMemory), m_give_back_hook);
    s.set_far_at(hook_slot(HookSlot::ShellAfterTakeBackMemory), m_take_back_hook);
}

// An empty result means only that memory ran short. Free and a successful Resize answer 0, which
// is still a present value, so callers must test the optional and not the number in it.
std::optional<uint16_t> FarHeap::memory_call(MemoryCall call, uint16_t segment_or_size, uint16_t paragraphs) {
    auto& dos = m_runtime.dos();
    platform::DosError error = platform::DosError::None;
    uint16_t answer = 0;
    switch (call) {
        case MemoryCall::Allocate:
            if (auto r = dos.allocate_memory(segment_or_size))
                answer = r.value();
            else
                error = r.error().code;
            break;
        case MemoryCall::Free:
            if (auto r = dos.free_memory(segment_or_size); !r) error = r.error();
            break;
        case MemoryCall::Resize:
            if (auto r = dos.resize_memory(segment_or_size, paragraphs); !r) {
                error = r.error().code;
                answer = r.error().largest;
            }
            break;
    }
    switch (error) {
        case platform::DosError::None: return answer;
        case platform::DosError::InsufficientMemory: return std::nullopt;
        case platform::DosError::ArenaDestroyed: raise_error(m_runtime, abi::message::DOS_ARENA_ERROR);
        default: raise_error(m_runtime, abi::message::FAR_HEAP_CORRUPT);
    }
}

void FarHeap::set_up() {
    auto& rt = m_runtime;
    auto& s = rt.state();
    auto& dos = rt.dos();
    const uint16_t psp = s.psp_segment();
    // Asking for everything fails and tells the largest size the block can have.
    auto largest = dos.resize_memory(psp, 0xFFFF);
    // Stands if DOS grants the whole request; otherwise the largest size DOS reported replaces it
    // and is asked for in a second call.
    uint16_t paragraphs = 0xFFFF;
    if (!largest) {
        if (largest.error().code != platform::DosError::InsufficientMemory)
            raise_error(rt, abi::message::DOS_ARENA_ERROR);
        paragraphs = largest.error().largest;
        if (!dos.resize_memory(psp, paragraphs)) raise_error(rt, abi::message::DOS_ARENA_ERROR);
    }
    s.set_program_block_top(uint16_t(psp + paragraphs));
    // Without a high bound yet, the segment's last offset stands in, rounded down to an even
    // address because the bound is the offset of a word.
    const uint16_t high = s.near_high_bound() != 0 ? s.near_high_bound() : uint16_t(s.segment_last_offset() & ~1u);
    // The bound's own word counts too, hence the 2: a bound of 0xFFFE gives 0x10000 bytes, or
    // 0x1000 paragraphs.
    s.set_data_segment_end(uint16_t(s.segment() + paragraphs_for(uint32_t(high) + 2)));
    head().set_data_offset(0);
    head().set_block_segment(s.program_block_top());
    head().set_paragraphs(0);
    head().set_next(state::far_sentinel);
    sentinel().set_data_offset(0);
    sentinel().set_block_segment(s.data_segment_end());
    sentinel().set_paragraphs(0);
    sentinel().set_next(0);
    // Both values describe the same 64 KB step between segments: 1 shifted left by 12 is 0x1000
    // paragraphs.
    s.set_array_segment_shift(12);
    s.set_array_paragraphs_per_64k(0x1000);
}

// First fit from the top of memory. The answer is the node above the gap, since a new block is
// linked in after it. With the upper node at segment 0x9000 and a lower block of 0x800 paragraphs
// at 0x7000, the gap is 0x9000 - 0x7800 = 0x1800 paragraphs.
std::optional<uint16_t> FarHeap::place(uint16_t paragraphs) {
    uint32_t steps = 0;
    for (FarNode upper = head(); upper.address() != state::far_sentinel; upper = node(upper.next())) {
        if (++steps > MAX_NODES || upper.next() == 0) corrupt();
        const FarNode lower = node(upper.next());
        // Blocks must descend without overlapping; otherwise the unsigned subtraction below would
        // wrap and report a huge gap.
        if (lower.block_end() > upper.block_segment()) corrupt();
        if (upper.block_segment() - lower.block_end() >= paragraphs) return upper.address();
    }
    return std::nullopt;
}

bool FarHeap::allocate(uint16_t address, uint32_t bytes) {
    // Checked before the count is narrowed to 16 bits, where an oversized request would turn into
    // a small one.
    if (paragraphs_for(bytes) > MAX_BLOCK_PARAGRAPHS) return false;
    // Even an empty array takes one paragraph, so that no two blocks start at the same segment.
    const uint16_t paragraphs = uint16_t(std::max<uint32_t>(1, paragraphs_for(bytes)));
    auto upper = place(paragraphs);
    if (!upper) {
        pack();
        upper = place(paragraphs);
    }
    if (!upper) {
        // The search has just failed, so this gap is smaller than the request and the difference
        // cannot go below zero.
        const uint16_t gap = free_paragraphs_above_data();
        shrink_data_segment(uint16_t(paragraphs - gap));
        upper = place(paragraphs);
    }
    if (!upper) return false;
    const FarNode above = node(*upper);
    const FarNode fresh = node(address);
    // The block goes to the top end of its gap, which keeps the free room on the data segment's
    // side: below a node at 0x9000, 0x100 paragraphs start at 0x8F00.
    const uint16_t segment = uint16_t(above.block_segment() - paragraphs);
    fresh.set_block_segment(segment);
    fresh.set_paragraphs(paragraphs);
    fresh.set_data_offset(0);
    // The new node takes over the old link before the node above is pointed at it; the other way
    // round the rest of the chain would be lost.
    fresh.set_next(above.next());
    above.set_next(address);
    zero(uint32_t(segment) << 4, uint32_t(paragraphs) * 16);
    return true;
}

// The walk looks at each node's link and not at the node itself, because unlinking needs the
// predecessor.
void FarHeap::free(uint16_t address) {
    uint32_t steps = 0;
    for (FarNode n = head(); n.next() != 0; n = node(n.next())) {
        if (++steps > MAX_NODES) break;
        if (n.next() == address) {
            const FarNode gone = node(address);
            n.set_next(gone.next());
            gone.set_block_segment(0);
            gone.set_next(0);
            return;
        }
    }
    corrupt();
}

void FarHeap::zero(uint32_t linear, uint32_t bytes) {
    m_runtime.charge_bytes(bytes);
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t at = linear + done;
        const FarAddress start{uint16_t(at >> 4), uint16_t(at & 0xF)};
        // The start is normalised to an offset of 0 to 15, and a piece ends where that segment's
        // offsets run out. From linear 0x12345 the first piece starts at 1234:0005 and holds at
        // most 0xFFFB bytes.
        const uint32_t piece = std::min(bytes - done, 0x10000u - start.offset);
        m_runtime.memory().fill(start.segment, start.offset, piece, 0);
        done += piece;
    }
}

void FarHeap::move_block(uint16_t from, uint16_t to, uint16_t paragraphs) {
    m_runtime.charge_bytes(uint32_t(paragraphs) * 16);
    // Overlapping moves go from the end that does not overwrite what is still to be read.
    const bool upward = to > from;
    for (uint32_t done = 0; done < paragraphs; done += SEGMENT_PARAGRAPHS) {
        const uint32_t piece = std::min(SEGMENT_PARAGRAPHS, paragraphs - done);
        // Going up, 0x2800 paragraphs move as pieces starting at 0x1800, 0x0800 and 0; going down,
        // at 0, 0x1000 and 0x2000.
        const uint32_t first = upward ? paragraphs - done - piece : done;
        m_runtime.memory().move_bytes({uint16_t(to + first), 0}, {uint16_t(from + first), 0}, piece * 16);
    }
}

// An element's address, as the element address routine gives it, has the block's segment, or
// for a huge array that segment a 64 KB step further on for each whole 64 KB before it.
bool FarHeap::points_into(const FarNode& block, const std::vector<uint32_t>& references) const {
    const uint32_t end = block.block_end() << 4;
    // At least 1, since a step of 0 would keep the loop on the same segment for ever.
    const uint16_t step = std::max<uint16_t>(1, m_runtime.state().array_paragraphs_per_64k());
    for (uint32_t segment = block.block_segment(); (segment << 4) < end; segment += step)
        if (refers_into(references, uint16_t(segment), 0, end - (segment << 4))) return true;
    return false;
}

bool FarHeap::referenced(uint16_t address, uint16_t from) const {
    return points_into(node(address), far_references(m_runtime.state(), from));
}

// Works from the highest block down, so each block slides up into room already cleared. A block
// the stack points into stays where it is, and those below it pack against its lower edge, so gaps
// can remain.
void FarHeap::pack() {
    const auto references = far_references(m_runtime);
    uint32_t steps = 0;
    FarNode upper = head();
    while (upper.next() != state::far_sentinel) {
        if (++steps > MAX_NODES || upper.next() == 0) corrupt();
        const FarNode block = node(upper.next());
        // The second test keeps the target below from wrapping under zero.
        if (block.block_segment() >= upper.block_segment() || block.paragraphs() > upper.block_segment()) corrupt();
        // With the node above at 0x9000, a block of 0x200 paragraphs belongs at 0x8E00.
        const uint16_t target = uint16_t(upper.block_segment() - block.paragraphs());
        if (block.block_segment() != target && !points_into(block, references)) {
            move_block(block.block_segment(), target, block.paragraphs());
            block.set_block_segment(target);
        }
        upper = block;
    }
    if (sentinel().next() != 0 || sentinel().paragraphs() != 0) corrupt();
    if (sentinel().block_segment() > upper.block_segment()) corrupt();
}

uint16_t FarHeap::free_paragraphs_above_data() const {
    FarNode lowest = head();
    uint32_t steps = 0;
    while (lowest.next() != state::far_sentinel && lowest.next() != 0 && ++steps <= MAX_NODES)
        lowest = node(lowest.next());
    const uint16_t end = sentinel().block_segment();
    return lowest.block_segment() > end ? uint16_t(lowest.block_segment() - end) : 0;
}

void FarHeap::grow_data_segment() {
    auto& s = m_runtime.state();
    if (!m_move_high_bound) return;
    pack();
    // Two limits apply: the free room under the lowest block and the 64 KB a segment can span.
    const uint32_t wanted_end = std::min<uint32_t>(uint32_t(s.data_segment_end()) + free_paragraphs_above_data(),
                                                   uint32_t(s.segment()) + MAX_DATA_PARAGRAPHS);
    // The bound is the offset of the last word, so 0x800 paragraphs, or 0x8000 bytes, give 0x7FFE.
    const uint32_t wanted_high = std::min<uint32_t>((wanted_end - s.segment()) * 16 - 2, 0xFFFE);
    if (wanted_high <= s.near_high_bound()) return;
    // The callback may stop short of the wish, so the new end is computed from the bound it
    // reached.
    const uint16_t reached = m_move_high_bound(uint16_t(wanted_high));
    s.set_data_segment_end(uint16_t(s.segment() + paragraphs_for(uint32_t(reached) + 2)));
    sentinel().set_block_segment(s.data_segment_end());
}

uint16_t FarHeap::shrink_data_segment(uint16_t paragraphs) {
    auto& s = m_runtime.state();
    if (!m_move_high_bound || paragraphs == 0) return 0;
    const uint16_t old_end = s.data_segment_end();
    const uint32_t drop = uint32_t(paragraphs) * 16;
    // A drop larger than the bound becomes a request for 0, leaving it to the callback how far
    // down it can go.
    const uint16_t wanted = s.near_high_bound() > drop ? uint16_t(s.near_high_bound() - drop) : 0;
    const uint16_t reached = m_move_high_bound(wanted);
    s.set_data_segment_end(uint16_t(s.segment() + paragraphs_for(uint32_t(reached) + 2)));
    sentinel().set_block_segment(s.data_segment_end());
    return old_end > s.data_segment_end() ? uint16_t(old_end - s.data_segment_end()) : 0;
}

void FarHeap::grow_program_block(uint16_t paragraphs) {
    auto& s = m_runtime.state();
    const uint16_t psp = s.psp_segment();
    // The size is capped at 0xFFFF paragraphs, as DOS takes it in one word.
    const uint32_t wanted = std::min<uint32_t>(uint32_t(s.program_block_top() - psp) + paragraphs, 0xFFFF);
    uint16_t size = uint16_t(wanted);
    if (!memory_call(MemoryCall::Resize, psp, size)) {
        // DOS answers how much there is; take that.
        auto largest = m_runtime.dos().resize_memory(psp, size);
        size = largest ? size : largest.error().largest;
        if (!memory_call(MemoryCall::Resize, psp, size)) raise_error(m_runtime, abi::error::OUT_OF_MEMORY);
    }
    s.set_program_block_top(uint16_t(psp + size));
    // The head is the ceiling for placing and packing, so the added room shows up as a gap
    // directly beneath it.
    head().set_block_segment(s.program_block_top());
}

void FarHeap::shrink_program_block(uint16_t paragraphs) {
    auto& s = m_runtime.state();
    pack();
    const uint16_t gap = free_paragraphs_above_data();
    // Only the part the gap cannot cover is asked of the data segment.
    if (gap < paragraphs) shrink_data_segment(uint16_t(paragraphs - gap));
    // Every block moves down by `shift`, lowest first so that nothing is overwritten. When the
    // stack points into a block none moves, and only the room above the highest block goes.
    std::vector<uint16_t> blocks;
    bool pinned = false;
    const auto references = far_references(m_runtime);
    uint32_t steps = 0;
    for (uint16_t at = head().next(); at != state::far_sentinel && at != 0 && ++steps <= MAX_NODES;
         at = node(at).next()) {
        blocks.push_back(at);
        pinned = pinned || points_into(node(at), references);
    }
    // The list descends, so the first block collected is the highest one.
    const uint32_t top_end = blocks.empty() ? 0 : node(blocks.front()).block_end();
    const uint16_t top_room = top_end < head().block_segment() ? uint16_t(head().block_segment() - top_end) : 0;
    // The shift never exceeds the free room: with 0x100 paragraphs wanted and 0x80 free,
    // everything moves by 0x80.
    const uint16_t shift = std::min(paragraphs, pinned ? top_room : free_paragraphs_above_data());
    if (shift == 0) return;
    if (pinned) blocks.clear();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const FarNode block = node(*it);
        move_block(block.block_segment(), uint16_t(block.block_segment() - shift), block.paragraphs());
        block.set_block_segment(uint16_t(block.block_segment() - shift));
    }
    const uint16_t psp = s.psp_segment();
    const uint16_t size = uint16_t(s.program_block_top() - psp - shift);
    // The blocks have already left the part being cut off, so DOS can shrink the program's block
    // without losing array data. A refusal to make it smaller counts as corruption.
    if (!memory_call(MemoryCall::Resize, psp, size)) raise_error(m_runtime, abi::message::FAR_HEAP_CORRUPT);
    s.set_program_block_top(uint16_t(psp + size));
    head().set_block_segment(s.program_block_top());
}

void FarHeap::release_range(uint16_t low, uint16_t high) {
    // Collected first and freed afterwards, because free() clears a node's link and would cut
    // short a walk standing on it.
    std::vector<uint16_t> doomed;
    uint32_t steps = 0;
    for (uint16_t at = head().next(); at != state::far_sentinel && at != 0 && ++steps <= MAX_NODES;
         at = node(at).next())
        if (at >= low && at < high) doomed.push_back(at);
    for (uint16_t at : doomed) free(at);
}

// Negative counts shrink the block; zero and positive ones go through growing. The size rounds up
// to paragraphs either way, so -1 gives up a whole paragraph.
int32_t FarHeap::setmem(int32_t n) {
    auto& s = m_runtime.state();
    if (n >= 0) {
        grow_program_block(uint16_t(std::min<int64_t>((int64_t(n) + 15) / 16, 0xFFFF)));
    } else {
        shrink_program_block(uint16_t(std::min<int64_t>((-int64_t(n) + 15) / 16, 0xFFFF)));
    }
    if (s.data_segment_end() < s.segment() + MAX_DATA_PARAGRAPHS) grow_data_segment();
    const uint16_t low = s.near_low_bound() != 0 ? s.near_low_bound() : s.stack_top();
    return int32_t(uint32_t(s.program_block_top()) * 16 - (uint32_t(s.segment()) * 16 + low));
}

void FarHeap::give_back_for_shell() {
    auto& s = m_runtime.state();
    const uint16_t before = s.program_block_top();
    // Asks for more than can be spared; the free room limits what really goes, and the difference
    // in the top records it for the return.
    shrink_program_block(0xFFFF);
    s.set_shell_given_back(uint16_t(before - s.program_block_top()));
}

void FarHeap::take_back_after_shell() {
    auto& s = m_runtime.state();
    // The program's block grows first, so that the data segment can then extend into the room
    // gained.
    if (s.shell_given_back() != 0) grow_program_block(s.shell_given_back());
    s.set_shell_given_back(0);
    grow_data_segment();
}

uint16_t FarHeap::allocate_component_block(uint32_t bytes) {
    if (paragraphs_for(bytes) > MAX_BLOCK_PARAGRAPHS) return 0;
    const uint16_t paragraphs = uint16_t(paragraphs_for(bytes));
    if (auto segment = memory_call(MemoryCall::Allocate, paragraphs)) return *segment;
    // The extra paragraph is for the memory control block that DOS keeps in front of each
    // allocation.
    shrink_program_block(uint16_t(std::min<uint32_t>(uint32_t(paragraphs) + 1, MAX_BLOCK_PARAGRAPHS)));
    return memory_call(MemoryCall::Allocate, paragraphs).value_or(0);
}

void FarHeap::free_component_block(uint16_t segment) { memory_call(MemoryCall::Free, segment); }

}  // namespace basrun::core
