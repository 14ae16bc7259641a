/*
 * Allocates, frees and slides variable-sized blocks in the data segment, with room that can grow
 * or shrink at both ends. Walks start at top(), which derives from the near high bound, step down
 * by block sizes and stop at the heap bottom, so these two runtime values and the size words must
 * agree whenever a walk begins. An allocation compacts first, carves from the block at the heap
 * rover or searches for one, and then turns to string space and the far heap for more. Since
 * blocks move, a data address kept elsewhere goes stale unless tell_owners updates it.
 */
#include "strings/block_heap.h"

#include <algorithm>
#include <vector>

#include "core/arrays.h"
#include "core/basic_error.h"
#include "core/far_heap.h"
#include "core/frames.h"
#include "core/runtime.h"
#include "strings/string_descriptor.h"
#include "strings/string_space.h"

namespace basrun::strings {

namespace {
constexpr uint16_t LARGEST_BLOCK = 0xFFF0;
}

void BlockHeap::corrupt() const { core::raise_error(m_runtime, abi::error::STRING_SPACE_CORRUPT); }

HeapBlock BlockHeap::block(uint16_t top) const {
    return HeapBlock(m_runtime.memory(), m_runtime.state().segment(), top);
}

// Raises the corruption error unless the size is nonzero, even, equal to its copy and small enough
// to keep the block above the bottom marker. With the bottom at 100, a 20-byte block may have its
// top at 120 but not at 118. A zero size has to stop here, or a walk would stand still.
HeapBlock BlockHeap::checked(uint16_t top) const {
    const HeapBlock b = block(top);
    const uint16_t size = b.size();
    if (size == 0 || (size & 1) || uint32_t(top) < uint32_t(m_runtime.state().heap_bottom()) + size ||
        b.size_copy() != size)
        corrupt();
    return b;
}

// Climbs from the data to the top byte by the size copy just below the data: data at 102 and a
// size of 20 give 102 - 3 + 20 = 119.
HeapBlock BlockHeap::block_of(uint16_t data) const {
    const uint16_t size = m_runtime.memory().read16(m_runtime.state().segment(), uint16_t(data - 2));
    const uint16_t at = uint16_t(data - 3 + size);
    if (size == 0 || at > top()) corrupt();
    return checked(at);
}

// A free block is not pinned, whatever points into it. The end is computed in 32 bits so that a
// top of 0xFFFF does not wrap to 0.
bool BlockHeap::pinned(const HeapBlock& b, const std::vector<uint32_t>& references) const {
    return b.type() != BLOCK_FREE &&
           core::refers_into(references, m_runtime.state().segment(), b.lowest(), uint32_t(b.top()) + 1);
}

bool BlockHeap::referenced(uint16_t data, uint16_t from) {
    return pinned(block_of(data), core::far_references(m_runtime.state(), from));
}

// Six bytes are the least that hold this layout: for a top of 105 the size copy lies at 100, the
// size at 102, the zero byte at 104 and the type at 105.
void BlockHeap::write_free(uint16_t top, uint16_t size) const {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    memory.write8(ds, top, BLOCK_FREE);
    memory.write8(ds, uint16_t(top - 1), 0);
    memory.write16(ds, uint16_t(top - 3), size);
    memory.write16(ds, uint16_t(top - size + 1), size);
}

bool BlockHeap::grow_data_segment() {
    const uint16_t before = m_runtime.state().near_high_bound();
    m_far_heap.grow_data_segment();
    return m_runtime.state().near_high_bound() != before;
}

uint16_t BlockHeap::top() const { return uint16_t(m_runtime.state().near_high_bound() + 1); }

// Bottom and rover on one byte mean no blocks and no free room. The heap walks as empty once the
// near high bound is top - 1, which is not set here.
void BlockHeap::reset(uint16_t top) {
    auto& s = m_runtime.state();
    m_runtime.memory().write8(s.segment(), top, BLOCK_MARKER);
    s.set_heap_bottom(top);
    s.set_heap_rover(top);
}

void BlockHeap::for_each_block(const std::function<void(const HeapBlock&)>& visit) {
    const uint16_t bottom = m_runtime.state().heap_bottom();
    uint16_t at = top();
    while (at != bottom) {
        const HeapBlock b = checked(at);
        // The size is read before the visit, so the step down does not depend on what the visitor
        // does to the block.
        const uint16_t size = b.size();
        if (b.type() == BLOCK_MARKER) corrupt();
        visit(b);
        at = uint16_t(at - size);
    }
}

// The walk runs on to the bottom after a hit; the match nearest the top is kept.
std::optional<uint16_t> BlockHeap::find_file_block(uint8_t file_number) {
    std::optional<uint16_t> found;
    for_each_block([&](const HeapBlock& b) {
        if (!found && b.type() == BLOCK_FILE && b.file_number() == file_number) found = b.data();
    });
    return found;
}

// Unlike block_of, this answers nothing instead of raising, so it can be asked about any address.
// The top is computed in 32 bits and compared with top() before it is narrowed, so a large size
// word cannot wrap round to a plausible block.
std::optional<HeapBlock> BlockHeap::file_block_at(uint16_t data) const {
    const uint16_t bottom = m_runtime.state().heap_bottom();
    if (data < 2 || uint16_t(data - 2) <= bottom) return std::nullopt;
    const uint16_t size = m_runtime.memory().read16(m_runtime.state().segment(), uint16_t(data - 2));
    const uint32_t at = uint32_t(data) - 3 + size;
    if (size < BLOCK_CONTROL_BYTES + FIELD_LIST_BYTES || at > top()) return std::nullopt;
    const HeapBlock b = block(uint16_t(at));
    if (b.type() != BLOCK_FILE || b.size() != size) return std::nullopt;
    return b;
}

void BlockHeap::move_block(uint16_t from_top, uint16_t to_top, uint16_t size) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    m_runtime.charge_bytes(size);
    memory.move_bytes({ds, uint16_t(to_top - size + 1)}, {ds, uint16_t(from_top - size + 1)}, size);
    // The owners are told after the copy, because tell_owners reads the block at its new place. A
    // move from 100 to 120 passes a delta of 20.
    tell_owners(to_top, int32_t(to_top) - int32_t(from_top));
}

// The used blocks move up against each other; a pinned one stays, and the room above it is one
// free block: the free blocks that lay between it and the pinned one above, each of at least
// SMALLEST_FREE_BLOCK bytes.
void BlockHeap::heap_compact() {
    auto& s = m_runtime.state();
    const uint16_t bottom = s.heap_bottom();
    const auto references = core::far_references(m_runtime);
    // at walks the old layout and place is the top byte for the next used block. With top 200,
    // bottom 170, a free block of 20 and a used one of 10 below it, the used block moves from 180
    // to 200, place becomes 190, and 20 free bytes remain there. place is at or above at
    // throughout, so a move overwrites just the ground already walked.
    uint16_t at = top(), place = top();
    while (at != bottom) {
        const HeapBlock b = checked(at);
        const uint16_t size = b.size();
        if (b.type() == BLOCK_MARKER) corrupt();
        if (b.type() != BLOCK_FREE) {
            if (pinned(b, references)) {
                if (at != place) write_free(place, uint16_t(place - at));
                place = at;
            } else if (at != place) {
                move_block(at, place, size);
            }
            place = uint16_t(place - size);
        }
        at = uint16_t(at - size);
    }
    if (place != bottom) write_free(place, uint16_t(place - bottom));
    // With no room left place equals the bottom, which take_heap_rover reads as nothing free.
    s.set_heap_rover(place);
    settle_moved_fields();
}

// Entries are the addresses of field descriptors, so those that lay in a moved string array must
// be replaced before the caller follows them. A matched pair is erased, which keeps
// settle_moved_fields from applying it again.
void BlockHeap::follow_moved_fields(uint16_t list, uint16_t entries) {
    for (uint16_t i = 0; i < entries; ++i) {
        const uint16_t entry = uint16_t(list + 2 * i);
        const auto moved = std::find_if(m_moved_fields.begin(), m_moved_fields.end(),
                                        [&](const auto& from_to) { return from_to.first == m_strings.word(entry); });
        if (moved == m_moved_fields.end()) continue;
        m_strings.set_word(entry, moved->second);
        m_moved_fields.erase(moved);
    }
}

void BlockHeap::settle_moved_fields() {
    for (const auto& [from, to] : m_moved_fields) m_strings.move_field_binding(from, to);
    m_moved_fields.clear();
}

// Takes the upper part of the free block at top and leaves the rest free below it. The type byte
// is left zero, so the caller must write it before the next walk that depends on types.
uint16_t BlockHeap::carve(uint16_t top, uint16_t size) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const uint16_t available = block(top).size();
    // A remainder too small to be a free block goes to the caller: asking for 20 bytes of 24
    // yields all 24.
    if (available - size < SMALLEST_FREE_BLOCK) {
        size = available;
    } else {
        write_free(uint16_t(top - size), uint16_t(available - size));
    }
    // This is the top of the remainder, or, when the whole block was taken, of whatever lies
    // below: a used block or the bottom marker. take_heap_rover tests for both.
    m_runtime.state().set_heap_rover(uint16_t(top - size));
    m_runtime.charge_bytes(size);
    memory.fill(ds, uint16_t(top - size + 1), size, 0);
    memory.write16(ds, uint16_t(top - size + 1), size);
    memory.write16(ds, uint16_t(top - 3), size);
    return uint16_t(top - size + 3);
}

bool BlockHeap::take_heap_rover(uint16_t size, uint16_t& data) {
    const uint16_t rover = m_runtime.state().heap_rover();
    if (rover == m_runtime.state().heap_bottom()) return false;
    const HeapBlock b = checked(rover);
    if (b.type() != BLOCK_FREE || b.size() < size) return false;
    data = carve(rover, size);
    return true;
}

// First fit from the top. Neighbouring free blocks are joined on the way, and the joined size is
// written even when it is still too small, so later walks meet one block.
bool BlockHeap::search_from_top(uint16_t size, uint16_t& data) {
    auto& s = m_runtime.state();
    const uint16_t bottom = s.heap_bottom();
    uint16_t at = top();
    while (at != bottom) {
        const HeapBlock b = checked(at);
        if (b.type() == BLOCK_MARKER) corrupt();
        uint32_t merged = b.size();
        if (b.type() == BLOCK_FREE) {
            while (uint16_t(at - merged) != bottom) {
                const HeapBlock below = checked(uint16_t(at - merged));
                if (below.type() != BLOCK_FREE) break;
                merged += below.size();
            }
            write_free(at, uint16_t(merged));
            if (merged >= size) {
                s.set_heap_rover(at);
                data = carve(at, size);
                return true;
            }
        }
        at = uint16_t(at - merged);
    }
    return false;
}

uint16_t BlockHeap::heap_alloc(uint8_t type, uint32_t data_bytes, uint16_t owner) {
    // Adds the control bytes and rounds up to even, as checked demands: 5 data bytes give (5 + 8 +
    // 1) & ~1 = 14, or 18 for a file block.
    uint32_t size = (uint32_t(data_bytes) + BLOCK_CONTROL_BYTES + 1) & ~1u;
    if (type == BLOCK_FILE) size += FIELD_LIST_BYTES;
    if (size > LARGEST_BLOCK) core::raise_error(m_runtime, abi::error::OUT_OF_MEMORY);
    const uint16_t wanted = uint16_t(size);
    heap_compact();
    // The steps below run from cheap to costly, each tried when those before it failed. After
    // take_string_tail the rover stands on the block that gained the bytes, so trying the rover is
    // enough. In the last step its result is ignored, since the grown segment alone may have made
    // the room.
    uint16_t data = 0;
    // The room the data segment gains lies at the top, above any pinned block.
    const bool found =
        take_heap_rover(wanted, data) || search_from_top(wanted, data) ||
        (take_string_tail() && take_heap_rover(wanted, data)) ||
        (m_strings.string_compact(), take_string_tail() && take_heap_rover(wanted, data)) ||
        (grow_data_segment() && (take_string_tail(), take_heap_rover(wanted, data) || search_from_top(wanted, data)));
    if (!found) core::raise_error(m_runtime, abi::error::OUT_OF_MEMORY);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    // A file block keeps its number in one byte and its owner word stays zero. Its field list is
    // zero too, which tell_owners reads as no fields.
    const HeapBlock b = block_of(data);
    memory.write8(ds, b.top(), type);
    if (type == BLOCK_FILE)
        memory.write8(ds, uint16_t(b.top() - 1), uint8_t(owner));
    else
        memory.write16(ds, uint16_t(b.top() - 5), owner);
    return data;
}

void BlockHeap::heap_free(uint16_t data) {
    const HeapBlock b = block_of(data);
    if (b.type() == BLOCK_FREE || b.type() == BLOCK_MARKER) corrupt();
    const uint16_t size = b.size();
    // The owners must be told while the type byte still stands, since tell_owners chooses its case
    // by it. The freed block is not joined to its neighbours here; the next compaction or search
    // does that.
    tell_owners(b.top(), 0);
    write_free(b.top(), size);
}

void BlockHeap::tell_owners(uint16_t at, int32_t delta) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const HeapBlock b = block(at);
    const auto moved = [delta](uint16_t address) { return uint16_t(int32_t(address) + delta); };
    switch (b.type()) {
        case BLOCK_FILE: {
            const StringDescriptor list(memory, ds, b.field_list());
            const uint16_t entries = uint16_t(list.length() / 2);
            // This must precede the loop, which reads and changes the field descriptors through
            // these entries.
            follow_moved_fields(list.address(), entries);
            for (uint16_t i = 0; i < entries; ++i) {
                const StringDescriptor field(memory, ds, m_strings.word(uint16_t(list.address() + 2 * i)));
                if (delta != 0)
                    field.set_address(moved(field.address()));
                else
                    field.set(0, 0);
            }
            if (delta != 0) {
                // The list's text stays in string space, but the descriptor that owns it moved
                // with the block, so its back reference needs the new address.
                if (list.length() != 0) m_strings.set_owner(list.address(), list.location());
                m_file_block_moved(uint16_t(int32_t(b.data()) - delta), delta);
            } else if (list.length() != 0) {
                m_strings.make_block_free(uint16_t(list.address() - 2), used_block_size(list.length()));
                list.set(0, 0);
            }
            break;
        }
        case BLOCK_STRING_ARRAY: {
            const uint16_t owner = b.owner();
            // Each element is itself a string's owner. When freed, its string is released; when
            // moved, the string learns the new element address, and a field variable is noted as a
            // (from, to) pair for the file block's list.
            for (uint16_t element = b.data(); uint32_t(element) + DESCRIPTOR_BYTES <= b.data_end();
                 element = uint16_t(element + DESCRIPTOR_BYTES)) {
                const StringDescriptor value(memory, ds, element);
                if (delta == 0)
                    m_strings.string_free(element);
                else if (value.length() != 0 && m_strings.in_string_space(value.address()))
                    m_strings.set_owner(value.address(), element);
                else if (m_strings.names_field(element))
                    m_moved_fields.emplace_back(uint16_t(int32_t(element) - delta), element);
            }
            // With no owner there is no array descriptor to update. Otherwise its offset and index
            // base shift by the same delta; on freeing they keep their values and the zero segment
            // marks the array as without data.
            if (owner == 0) break;
            const core::ArrayDescriptor array(memory, ds, owner);
            array.set_data_offset(moved(array.data_offset()));
            array.set_index_base(moved(array.index_base()));
            if (delta == 0) {
                array.set_data_segment(0);
                memory.write16(ds, uint16_t(at - 5), 0);
            }
            break;
        }
        default:
            // The owner word is the address of a word that follows the block, shifted by the same
            // delta. Freeing leaves that word as it is.
            if (delta != 0 && b.owner() != 0) memory.write16(ds, b.owner(), moved(memory.read16(ds, b.owner())));
            break;
    }
}

bool BlockHeap::take_string_tail() {
    auto& s = m_runtime.state();
    const uint16_t tail = m_strings.free_tail(), end = s.string_end(), bottom = s.heap_bottom();
    const uint16_t bytes = uint16_t(end - tail);
    if (bytes == 0) return false;
    // The size copy just above the marker leads to the top of the lowest block.
    const bool lowest_free =
        bottom != top() && checked(uint16_t(bottom + m_strings.word(uint16_t(bottom + 1)))).type() == BLOCK_FREE;
    if (!lowest_free && bytes < SMALLEST_HANDOVER) return false;
    // Both markers drop by the same distance. With the string end at 500, the bottom at 507 and
    // the tail at 480, the new bottom is 487, and the old marker byte at 507 becomes the type byte
    // of a 20-byte free block.
    const uint16_t new_bottom = uint16_t(tail + BOUNDARY_GAP);
    m_strings.set_word(tail, END_MARKER);
    s.set_string_end(tail);
    s.set_rover(tail);
    m_runtime.memory().write8(s.segment(), new_bottom, BLOCK_MARKER);
    s.set_heap_bottom(new_bottom);
    if (lowest_free) {
        const uint16_t lowest_top = uint16_t(bottom + m_strings.word(uint16_t(bottom + 1)));
        write_free(lowest_top, uint16_t(lowest_top - new_bottom));
        s.set_heap_rover(lowest_top);
    } else {
        write_free(bottom, bytes);
        s.set_heap_rover(bottom);
    }
    return true;
}

bool BlockHeap::give_bottom_to_strings() {
    auto& s = m_runtime.state();
    const uint16_t bottom = s.heap_bottom();
    if (bottom == top()) return false;
    const HeapBlock lowest = checked(uint16_t(bottom + m_strings.word(uint16_t(bottom + 1))));
    if (lowest.type() != BLOCK_FREE) return false;
    // The block's type byte turns into the marker, so its whole size passes to string space. A
    // rover that stood on this block now equals the bottom and reads as no room.
    const uint16_t new_bottom = lowest.top();
    m_runtime.memory().write8(s.segment(), new_bottom, BLOCK_MARKER);
    s.set_heap_bottom(new_bottom);
    m_strings.move_end(uint16_t(new_bottom - BOUNDARY_GAP));
    return true;
}

uint16_t BlockHeap::move_top(uint16_t new_top) {
    auto& s = m_runtime.state();
    const uint16_t old_top = top();
    if (new_top == old_top) return old_top;
    if (new_top > old_top) {
        // Fewer bytes than the smallest free block cannot be one.
        if (new_top - old_top < SMALLEST_FREE_BLOCK) return old_top;
        write_free(new_top, uint16_t(new_top - old_top));
        // The bound must rise before heap_compact, whose walk starts from it.
        s.set_near_high_bound(uint16_t(new_top - 1));
        heap_compact();
        return new_top;
    }
    take_string_tail();
    // The used blocks move down against each other, each pinned one staying with the room below
    // it a free block.
    const auto references = core::far_references(m_runtime);
    std::vector<std::pair<uint16_t, bool>> used;  // tops of the used blocks, top down, and whether pinned
    for_each_block([&](const HeapBlock& b) {
        if (b.type() != BLOCK_FREE) used.emplace_back(b.top(), pinned(b, references));
    });
    uint16_t place = s.heap_bottom();
    // Going from the lowest block up, each downward move overwrites room already vacated, and the
    // blocks above still have their size words intact.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        const auto [at, stays] = *it;
        const uint16_t size = block(at).size();
        const uint16_t below = uint16_t(at - size);
        if (stays && below != place) write_free(below, uint16_t(below - place));
        const uint16_t to = stays ? at : uint16_t(place + size);
        if (at != to) move_block(at, to, size);
        place = to;
    }
    // The top cannot pass below the packed blocks, and a gap too small for a free block is
    // widened: with place at 300 and new_top 303, the top stops at 306. The caller must therefore
    // use the returned value.
    uint16_t reached = new_top < place ? place : new_top;
    if (reached != place && reached - place < SMALLEST_FREE_BLOCK) reached = uint16_t(place + SMALLEST_FREE_BLOCK);
    if (reached > old_top) reached = old_top;
    if (reached != place) write_free(reached, uint16_t(reached - place));
    s.set_heap_rover(reached != place ? reached : s.heap_bottom());
    // The bound is set before the fields are settled, so that a walk from top() meets the new
    // layout.
    s.set_near_high_bound(uint16_t(reached - 1));
    settle_moved_fields();
    return reached;
}

// Compaction leaves the rover on the free block at the bottom, so its size is the answer, or 0
// when the rover is the bottom itself.
uint16_t BlockHeap::free_after_compaction() {
    heap_compact();
    const uint16_t rover = m_runtime.state().heap_rover();
    if (rover == m_runtime.state().heap_bottom()) return 0;
    return block(rover).size();
}

}  // namespace basrun::strings
