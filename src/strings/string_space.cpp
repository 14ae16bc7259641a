/*
 * Allocates, frees, grows and compacts the strings in one stretch of the data segment, from
 * string_start to an end marker at string_end. Blocks lie without gaps, each led by a header word:
 * a free block's is its size less one, a used block's is the address of the descriptor that owns
 * it. Walks step from header to header and must land exactly on the end; used blocks are also
 * checked against their owners. The rover names the place where the next allocation is tried
 * first. Compaction rewrites the owners' addresses, so character addresses held elsewhere are
 * stale after it.
 */
#include "strings/string_space.h"

#include "core/basic_error.h"
#include "core/runtime.h"
#include "strings/block_heap.h"
#include "strings/string_descriptor.h"

namespace basrun::strings {

uint16_t StringSpace::word(uint16_t address) const {
    return m_runtime.memory().read16(m_runtime.state().segment(), address);
}

void StringSpace::set_word(uint16_t address, uint16_t value) const {
    m_runtime.memory().write16(m_runtime.state().segment(), address, value);
}

// A walk over string space costs as if it moved every byte it passes: a compaction may, and a
// walk over many small strings costs about as much.
void StringSpace::charge_walk(uint32_t from, uint32_t to) const {
    if (to > from) m_runtime.charge_bytes(to - from);
}

void StringSpace::corrupt() const { core::raise_error(m_runtime, abi::error::STRING_SPACE_CORRUPT); }

// Makes the whole stretch one free block: from 100 to 200 its header is 99. If start equals end
// there is only the marker, which is written at the end address itself.
void StringSpace::reset(uint16_t start, uint16_t end) {
    auto& s = m_runtime.state();
    s.set_string_start(start);
    s.set_string_end(end);
    s.set_rover(start);
    if (end > start) set_word(start, uint16_t(end - start - 1));
    set_word(end, END_MARKER);
}

bool StringSpace::in_string_space(uint16_t address) const {
    const auto& s = m_runtime.state();
    return address >= s.string_start() && address <= s.string_end();
}

void StringSpace::set_owner(uint16_t characters, uint16_t descriptor) {
    set_word(uint16_t(characters - 2), descriptor);
}

// A block of 8 bytes gets the header 7. Walks add the header plus one to reach the next block.
void StringSpace::make_block_free(uint16_t block, uint32_t size) { set_word(block, uint16_t((size - 1) | 1)); }

// The header gives the owner and the owner's length gives the size, so the two must agree: the
// owner has to point just behind this header, and the block may not run past the end.
uint32_t StringSpace::checked_used_size(uint16_t block, uint16_t header) const {
    const StringDescriptor owner(m_runtime.memory(), m_runtime.state().segment(), header);
    if (owner.address() != uint16_t(block + 2)) corrupt();
    const uint32_t size = used_block_size(owner.length());
    if (block + size > m_runtime.state().string_end()) corrupt();
    return size;
}

// Addresses are kept in 32 bits so that adding a block size near the top of the segment cannot
// wrap and restart the walk.
void StringSpace::for_each_used(const std::function<void(uint16_t, uint16_t)>& visit) {
    const uint32_t end = m_runtime.state().string_end();
    uint32_t at = m_runtime.state().string_start();
    charge_walk(at, end);
    while (at < end) {
        const uint16_t header = word(uint16_t(at));
        if (is_free_header(header)) {
            at += uint32_t(header) + 1;
            continue;
        }
        // Taken before the visit, so the visitor may change the owner's address, as raise_start()
        // does.
        const uint32_t size = checked_used_size(uint16_t(at), header);
        visit(uint16_t(at), header);
        at += size;
    }
    if (at != end) corrupt();
}

// Cuts the wanted block from the front of the rover's free block. The header word is not written
// here: until the caller sets the owner, the old free value stands there, so no walk or allocation
// may come between.
bool StringSpace::take_rover(uint16_t wanted_header, uint16_t& characters) {
    auto& s = m_runtime.state();
    const uint16_t rover = s.rover();
    if (rover >= s.string_end()) return false;
    const uint16_t header = word(rover);
    if (!is_free_header(header) || header == END_MARKER || header < wanted_header) return false;
    // With a free header of 15 and 7 wanted, 8 bytes are taken and the rest, 8 bytes on, gets the
    // header 7. On an exact fit, next is already the following block and must not be overwritten.
    const uint16_t next = uint16_t(rover + wanted_header + 1);
    if (header != wanted_header) set_word(next, uint16_t(header - wanted_header - 1));
    s.set_rover(next);
    characters = uint16_t(rover + 2);
    return true;
}

// Joins neighbouring free blocks as it goes and stops with the rover on the first one large
// enough. A join may run beyond `to`, but not beyond the end.
bool StringSpace::merge_scan(uint32_t from, uint32_t to, uint16_t wanted_header, uint32_t& last_free) {
    const uint32_t end = m_runtime.state().string_end();
    uint32_t at = from;
    charge_walk(from, std::min(to, end));
    while (at < to && at < end) {
        uint32_t header = word(uint16_t(at));
        if (!is_free_header(uint16_t(header))) {
            at += checked_used_size(uint16_t(at), uint16_t(header));
            continue;
        }
        uint32_t next = at + header + 1;
        // Each neighbour adds its header plus one: 5 and 7 become 13, a block of 14 bytes. The
        // bound keeps the end marker out of the join.
        while (next < end && is_free_header(word(uint16_t(next)))) {
            header += uint32_t(word(uint16_t(next))) + 1;
            next = at + header + 1;
        }
        if (next > end) corrupt();
        set_word(uint16_t(at), uint16_t(header));
        last_free = at;
        if (header >= wanted_header) {
            m_runtime.state().set_rover(uint16_t(at));
            return true;
        }
        at = next;
    }
    return false;
}

// Scans from the rover to the end, then from the start to the old rover.
bool StringSpace::search_with_merging(uint16_t wanted_header) {
    auto& s = m_runtime.state();
    const uint32_t old_rover = s.rover();
    // One past the marker value means that the scan met no free block.
    uint32_t last_free_upper = END_MARKER + 1u, last_free_lower = END_MARKER + 1u;
    if (merge_scan(old_rover, s.string_end(), wanted_header, last_free_upper)) return true;
    if (merge_scan(s.string_start(), old_rover, wanted_header, last_free_lower)) return true;
    // The lower scan's block is preferred: its last join may have swallowed the block the upper
    // scan found, and the rover must not point inside a block.
    if (last_free_lower <= END_MARKER)
        s.set_rover(uint16_t(last_free_lower));
    else if (last_free_upper <= END_MARKER)
        s.set_rover(uint16_t(last_free_upper));
    return false;
}

// Tries the cheapest source first: the rover, a merging search, space from the heap, then
// compaction. Any character address read before the call may be stale after it. The caller must
// write the owner into the new block's header.
uint16_t StringSpace::string_alloc(uint16_t length) {
    // The header computed below would wrap to 1 for this length and ask for a block of 2 bytes.
    if (length == 0xFFFF) core::raise_error(m_runtime, abi::error::OUT_OF_STRING_SPACE);
    // The header and characters rounded up to an even size, less one: length 5 gives 7, for 8
    // bytes, and length 4 gives 5, for 6 bytes.
    const uint16_t wanted_header = uint16_t((length + 1) | 1);
    uint16_t characters = 0;
    if (m_torture == Torture::On) string_compact();
    if (take_rover(wanted_header, characters)) return characters;
    if (search_with_merging(wanted_header) && take_rover(wanted_header, characters)) return characters;
    if (m_heap.give_bottom_to_strings() && take_rover(wanted_header, characters)) return characters;
    // Gathers the free space into one block at the rover, so if that is too small the request
    // cannot be met.
    string_compact();
    if (take_rover(wanted_header, characters)) return characters;
    core::raise_error(m_runtime, abi::error::OUT_OF_STRING_SPACE);
}

// Sorts by address: below string space, or with length 0, there is nothing to free; above it the
// string is a FIELD variable's, and only its binding is dropped.
void StringSpace::string_free(uint16_t descriptor) {
    auto& s = m_runtime.state();
    const StringDescriptor owned(m_runtime.memory(), s.segment(), descriptor);
    const uint16_t length = owned.length(), address = owned.address();
    if (length == 0 || address < s.string_start()) return;
    if (address > s.string_end()) {
        unbind_field(descriptor);
        return;
    }
    const uint16_t block = uint16_t(address - 2);
    // Read first, because marking the block free overwrites the owner it is checked against.
    const uint16_t replaced = word(block);
    make_block_free(block, used_block_size(length));
    if (replaced != descriptor) corrupt();
}

// The heap walk is not cut short, so the flag keeps later file blocks untouched once the binding
// is gone.
void StringSpace::unbind_field(uint16_t descriptor) {
    bool dropped = false;
    m_heap.for_each_block([&](const HeapBlock& block) {
        if (!dropped && block.type() == BLOCK_FILE) dropped = drop_field_binding(block.field_list(), descriptor);
    });
    if (!dropped) corrupt();
}

// A field list is itself a descriptor: its length counts bytes, two for each bound descriptor
// address. Returns false if the descriptor is not in the list.
bool StringSpace::drop_field_binding(uint16_t field_list, uint16_t descriptor) {
    const uint16_t count = word(field_list), list = word(uint16_t(field_list + 2));
    const uint16_t entries = uint16_t(count / 2);
    uint16_t index = 0;
    while (index < entries && word(uint16_t(list + 2 * index)) != descriptor) ++index;
    if (index == entries) return false;
    for (; index + 1 < entries; ++index) set_word(uint16_t(list + 2 * index), word(uint16_t(list + 2 * index + 2)));
    // The last entry takes the list's block with it.
    if (entries == 1) {
        make_block_free(uint16_t(list - 2), used_block_size(count));
        set_word(field_list, 0);
        set_word(uint16_t(field_list + 2), 0);
    } else {
        set_word(field_list, uint16_t(count - 2));
        // Shortening the list by 2 bytes shortens its block too. The word left over becomes a free
        // block of 2 bytes, header 1, so that walks still find the next block.
        set_word(uint16_t(list + count - 2), 1);
    }
    return true;
}

// Allocates a list one entry longer, copies the old one and appends the descriptor. The owner is
// written last; nothing before it, after the allocation, walks string space.
void StringSpace::bind_field(uint16_t field_list, uint16_t descriptor) {
    const uint16_t count = word(field_list);
    const uint16_t fresh = string_alloc(uint16_t(count + 2));
    // The allocation may have compacted string space: the old list is found after it.
    const uint16_t list = word(uint16_t(field_list + 2));
    for (uint16_t i = 0; i < count; i = uint16_t(i + 2)) set_word(uint16_t(fresh + i), word(uint16_t(list + i)));
    set_word(uint16_t(fresh + count), descriptor);
    if (count != 0) make_block_free(uint16_t(list - 2), used_block_size(count));
    set_word(field_list, uint16_t(count + 2));
    set_word(uint16_t(field_list + 2), fresh);
    set_owner(fresh, field_list);
}

// Replaces the first binding found and keeps its place in the list. False means that no file block
// binds `from`.
bool StringSpace::move_field_binding(uint16_t from, uint16_t to) {
    bool moved = false;
    m_heap.for_each_block([&](const HeapBlock& block) {
        if (moved || block.type() != BLOCK_FILE) return;
        const uint16_t count = word(block.field_list()), list = word(uint16_t(block.field_list() + 2));
        for (uint16_t i = 0; !moved && i < count; i = uint16_t(i + 2)) {
            if (word(uint16_t(list + i)) != from) continue;
            set_word(uint16_t(list + i), to);
            moved = true;
        }
    });
    return moved;
}

// An empty string does not count, as its address means nothing.
bool StringSpace::names_field(uint16_t descriptor) const {
    const StringDescriptor value(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    return value.length() != 0 && value.address() > m_runtime.state().string_end();
}

// Slides used blocks down over the free ones, keeping their order, and leaves one free block at
// the end with the rover on it.
void StringSpace::string_compact() {
    auto& s = m_runtime.state();
    auto& memory = m_runtime.memory();
    const uint16_t ds = s.segment();
    const uint32_t end = s.string_end();
    uint32_t at = s.string_start();
    charge_walk(at, end);
    while (at < end && !is_free_header(word(uint16_t(at)))) at += checked_used_size(uint16_t(at), word(uint16_t(at)));
    // The used blocks before the first free one are already in place. From here `slide` is where
    // the next used block goes and never passes `at`.
    uint32_t slide = at;
    while (at < end) {
        const uint16_t header = word(uint16_t(at));
        if (is_free_header(header)) {
            at += uint32_t(header) + 1;
            continue;
        }
        const uint32_t size = checked_used_size(uint16_t(at), header);
        if (at != slide) {
            memory.move_bytes({ds, uint16_t(slide)}, {ds, uint16_t(at)}, size);
            StringDescriptor(memory, ds, header).set_address(uint16_t(slide + 2));
        }
        slide += size;
        at += size;
    }
    if (at != end) corrupt();
    // With no free space left, the rover rests on the end marker and no header is written.
    if (slide < end) set_word(uint16_t(slide), uint16_t(end - slide - 1));
    s.set_rover(uint16_t(slide));
}

// Only looks and changes nothing; grow() carries out the result. It walks the blocks after the
// string until free ones, or the absorbable one, cover the new size. The caller must see that the
// new length fits.
std::optional<StringSpace::Growth> StringSpace::room_to_grow(uint16_t descriptor, uint16_t count, uint16_t absorbable) {
    const auto& s = m_runtime.state();
    const StringDescriptor owner(m_runtime.memory(), s.segment(), descriptor);
    const uint16_t length = owner.length(), address = owner.address();
    // Only a string of string space grows there; a FIELD variable's lies in its file's buffer.
    if (length == 0 || address < uint32_t(s.string_start()) + 2 || address >= s.string_end()) return std::nullopt;
    const uint16_t block = uint16_t(address - 2);
    if (word(block) != descriptor) corrupt();
    const uint32_t end = s.string_end();
    const uint32_t old_end = block + used_block_size(length);
    // Rounding may already hold the growth: lengths 5 and 6 both take 8 bytes, so the loop below
    // finds nothing to do.
    const uint32_t new_end = block + used_block_size(uint16_t(length + count));
    if (old_end > end) corrupt();
    uint32_t at = old_end;
    bool absorbed = false;
    while (at < new_end && at < end) {
        const uint16_t header = word(uint16_t(at));
        if (is_free_header(header)) {
            at += uint32_t(header) + 1;
        } else if (absorbable != 0 && header == absorbable) {
            at += checked_used_size(uint16_t(at), header);
            absorbed = true;
        } else {
            break;
        }
    }
    if (at > end) corrupt();
    if (at < new_end) return std::nullopt;
    return Growth{uint16_t(address + length), uint16_t(length + count), old_end, new_end, at, absorbed};
}

// Must follow room_to_grow() with no allocation or compaction between, since the Growth holds
// plain addresses. The string stays where it is, so only its length changes.
void StringSpace::grow(uint16_t descriptor, const Growth& growth) {
    auto& s = m_runtime.state();
    if (growth.room_end > growth.new_end) make_block_free(uint16_t(growth.new_end), growth.room_end - growth.new_end);
    // The block boundaries inside the room taken are gone; the rover goes to the first one left.
    if (const uint16_t rover = s.rover(); rover >= growth.old_end && rover < growth.room_end)
        s.set_rover(uint16_t(growth.new_end));
    StringDescriptor(m_runtime.memory(), s.segment(), descriptor).set_length(growth.length);
}

// Looks at the rover's block alone. A free tail elsewhere is not noticed, and the end is returned
// instead.
uint16_t StringSpace::free_tail() const {
    const auto& s = m_runtime.state();
    const uint16_t rover = s.rover(), end = s.string_end();
    if (rover >= end) return end;
    const uint16_t header = word(rover);
    if (is_free_header(header) && uint32_t(rover) + header + 1 == end) return rover;
    return end;
}

// new_end may not lie below the free tail, as used blocks are not moved. The tail is found while
// the old end still stands; if it starts at 100 and the new end is 120, its header becomes 19.
void StringSpace::move_end(uint16_t new_end) {
    auto& s = m_runtime.state();
    const uint16_t tail = free_tail();
    set_word(new_end, END_MARKER);
    s.set_string_end(new_end);
    s.set_rover(tail);
    if (new_end > tail) set_word(tail, uint16_t(new_end - tail - 1));
}

// Moves the used blocks up by delta. Compaction comes first, even if the answer is then false, so
// that the rover marks their end and the rest is one free block.
bool StringSpace::raise_start(uint16_t delta) {
    auto& s = m_runtime.state();
    string_compact();
    const uint16_t start = s.string_start(), used_end = s.rover(), end = s.string_end();
    if (uint32_t(end) - used_end < delta) return false;
    if (delta == 0) return true;
    auto& memory = m_runtime.memory();
    const uint16_t ds = s.segment();
    // Done before the move: the walk compares each owner's address with its block's old place and
    // would fail on moved blocks.
    for_each_used([&](uint16_t block, uint16_t descriptor) {
        StringDescriptor(memory, ds, descriptor).set_address(uint16_t(block + delta + 2));
    });
    memory.move_bytes({ds, uint16_t(start + delta)}, {ds, start}, uint32_t(used_end - start));
    s.set_string_start(uint16_t(start + delta));
    s.set_rover(uint16_t(used_end + delta));
    if (s.rover() < end) set_word(s.rover(), uint16_t(end - s.rover() - 1));
    return true;
}

// The added bytes become a separate free block with the rover on it; a later merging search may
// join it with its neighbour.
void StringSpace::lower_start(uint16_t delta) {
    auto& s = m_runtime.state();
    if (delta == 0) return;
    const uint16_t start = uint16_t(s.string_start() - delta);
    make_block_free(start, delta);
    s.set_string_start(start);
    s.set_rover(start);
}

}  // namespace basrun::strings
