/*
 * Implements the PC's memory as one flat byte array over which devices can map regions of their
 * own. An access that lies wholly in plain memory is done in one go with the host's memory
 * functions; anything that touches a mapped region, or wraps at the end of a segment, is split up
 * or done byte by byte so that the region sees it. Offsets wrap at 64 KB inside their segment. The
 * mapping table, its outer bounds and the layout version change together in map() and unmap().
 */
#include "platform/memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace basrun::platform {

// Whole values are copied to and from the array without swapping bytes, so 1234h has to lie in
// host memory as 34h, 12h, as it does for the emulated CPU.
static_assert(std::endian::native == std::endian::little, "the emulated machine is little-endian");

// The array lives on the heap, which keeps the Memory object itself small wherever it is placed.
Memory::Memory() : m_bytes(std::make_unique<std::array<uint8_t, MEMORY_SIZE>>()) { m_bytes->fill(0); }

// Ranges include begin and exclude end. The table is searched in the order of mapping, so the
// earlier entry answers where two overlap. Null means that no region covers the address, and
// callers then use the array.
MappedRegion* Memory::region_at(uint32_t linear) const {
    for (size_t i = 0; i < m_mapping_count; ++i) {
        const auto& m = m_mappings[i];
        if (linear >= m.begin && linear < m.end) return m.region;
    }
    return nullptr;
}

uint8_t Memory::read_linear(uint32_t linear) {
    // Addresses past the end wrap to the start: MEMORY_SIZE itself becomes 0. The mask works only
    // for a size that is a power of two.
    linear &= MEMORY_SIZE - 1;
    if (is_mapped(linear, 1)) {
        if (auto* region = region_at(linear)) return region->read(linear);
    }
    return (*m_bytes)[linear];
}

void Memory::write_linear(uint32_t linear, uint8_t value) {
    linear &= MEMORY_SIZE - 1;
    if (is_mapped(linear, 1)) {
        if (auto* region = region_at(linear)) {
            region->write(linear, value);
            return;
        }
    }
    (*m_bytes)[linear] = value;
}

// Reads a value in one copy when its bytes are contiguous plain memory, otherwise byte by byte
// through read8().
template <typename T>
T Memory::read_value(uint16_t segment, uint16_t offset) {
    const uint32_t linear = linear_address(segment, offset);
    T value;
    // Three things rule out the single copy: an offset that wraps, the end of memory, and a mapped
    // region. For four bytes the last offset that does not wrap is FFFCh; at FFFEh the value is
    // made of the bytes at FFFEh, FFFFh, 0000h and 0001h.
    if (offset <= 0x10000 - sizeof(T) && linear + sizeof(T) <= MEMORY_SIZE && !is_mapped(linear, sizeof(T))) {
        std::memcpy(&value, m_bytes->data() + linear, sizeof(T));
        return value;
    }
    uint8_t raw[sizeof(T)];
    // The cast wraps the offset within the segment. A mapped region sees the reads in ascending
    // order, one for each byte.
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = read8(segment, uint16_t(offset + i));
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

// The mirror of read_value(), with the same three conditions. On the slow path a region receives
// separate byte writes, lowest offset first.
template <typename T>
void Memory::write_value(uint16_t segment, uint16_t offset, T value) {
    const uint32_t linear = linear_address(segment, offset);
    if (offset <= 0x10000 - sizeof(T) && linear + sizeof(T) <= MEMORY_SIZE && !is_mapped(linear, sizeof(T))) {
        std::memcpy(m_bytes->data() + linear, &value, sizeof(T));
        return;
    }
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) write8(segment, uint16_t(offset + i), raw[i]);
}

// The word paths of memory.h fall back on these.
template uint16_t Memory::read_value<uint16_t>(uint16_t, uint16_t);
template void Memory::write_value<uint16_t>(uint16_t, uint16_t, uint16_t);

uint32_t Memory::read32(uint16_t s, uint16_t o) { return read_value<uint32_t>(s, o); }
uint64_t Memory::read64(uint16_t s, uint16_t o) { return read_value<uint64_t>(s, o); }
void Memory::write32(uint16_t s, uint16_t o, uint32_t v) { write_value(s, o, v); }
void Memory::write64(uint16_t s, uint16_t o, uint64_t v) { write_value(s, o, v); }

// Bit patterns are reinterpreted, not converted: 3F800000h reads as 1.0.
float Memory::read_single(uint16_t s, uint16_t o) { return std::bit_cast<float>(read32(s, o)); }
double Memory::read_double(uint16_t s, uint16_t o) { return std::bit_cast<double>(read64(s, o)); }
void Memory::write_single(uint16_t s, uint16_t o, float v) { write32(s, o, std::bit_cast<uint32_t>(v)); }
void Memory::write_double(uint16_t s, uint16_t o, double v) { write64(s, o, std::bit_cast<uint64_t>(v)); }

// The host long double on x86-64 is the same 80-bit format, padded to 16 bytes.
static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64,
              "the floating-point stack needs the x87 80-bit extended format");

// Only 80 bits are stored in emulated memory; the host type's padding is never written there.
constexpr size_t EXTENDED_SIZE = 10;

long double Memory::read_extended(uint16_t segment, uint16_t offset) {
    // Zeroed so that the padding copied into the long double is defined, as only the first ten
    // bytes are read from memory.
    uint8_t raw[sizeof(long double)] = {};
    read_bytes(segment, offset, std::span(raw, EXTENDED_SIZE));
    long double value;
    std::memcpy(&value, raw, sizeof value);
    return value;
}

void Memory::write_extended(uint16_t segment, uint16_t offset, long double value) {
    uint8_t raw[sizeof(long double)];
    std::memcpy(raw, &value, sizeof value);
    write_bytes(segment, offset, std::span(raw, EXTENDED_SIZE));
}

// Works through the range in pieces, each either plain memory or not. The offset is cut to 16 bits
// for each piece, so a block that runs past FFFFh goes on at the start of the same segment. An
// empty span does nothing. The loop depends on piece_at() returning a non-zero length.
void Memory::read_bytes(uint16_t segment, uint16_t offset, std::span<uint8_t> out) {
    for (size_t done = 0; done < out.size();) {
        const Piece piece = piece_at(segment, uint16_t(offset + done), uint32_t(out.size() - done));
        if (piece.plain) {
            std::memcpy(out.data() + done, m_bytes->data() + piece.linear, piece.length);
        } else {
            for (uint32_t i = 0; i < piece.length; ++i) out[done + i] = read_linear(piece.linear + i);
        }
        done += piece.length;
    }
}

void Memory::write_bytes(uint16_t segment, uint16_t offset, std::span<const uint8_t> in) {
    for (size_t done = 0; done < in.size();) {
        const Piece piece = piece_at(segment, uint16_t(offset + done), uint32_t(in.size() - done));
        if (piece.plain) {
            std::memcpy(m_bytes->data() + piece.linear, in.data() + done, piece.length);
        } else {
            // Byte writes go through write_linear(), which finds the region for each address, or
            // the array where none covers it.
            for (uint32_t i = 0; i < piece.length; ++i) write_linear(piece.linear + i, in[done + i]);
        }
        done += piece.length;
    }
}

// Cuts the range into pieces just as write_bytes() does, but needs no source buffer.
void Memory::fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
    for (uint32_t done = 0; done < count;) {
        const Piece piece = piece_at(segment, uint16_t(offset + done), count - done);
        if (piece.plain) {
            std::memset(m_bytes->data() + piece.linear, value, piece.length);
        } else {
            for (uint32_t i = 0; i < piece.length; ++i) write_linear(piece.linear + i, value);
        }
        done += piece.length;
    }
}

// An overlapping move delivers the source as it was before the move, on both paths: memmove allows
// for overlap, and the fallback reads everything into a vector before it writes. copy_bytes()
// differs in this.
void Memory::move_bytes(FarAddress to, FarAddress from, uint32_t count) {
    uint8_t* target = plain_span(to, count);
    const uint8_t* source = plain_span(from, count);
    if (target && source) {
        std::memmove(target, source, count);
        return;
    }
    write_bytes(to.segment, to.offset, read_vector(from.segment, from.offset, count));
}

// Compares as unsigned bytes. Only the sign of the result means anything: memcmp and the byte loop
// may return different magnitudes for the same data.
int Memory::compare_bytes(FarAddress a, FarAddress b, uint32_t count) {
    const uint8_t* left = plain_span(a, count);
    const uint8_t* right = plain_span(b, count);
    if (left && right) return count == 0 ? 0 : std::memcmp(left, right, count);
    for (uint32_t i = 0; i < count; ++i) {
        const int l = read8(a.segment, uint16_t(a.offset + i)), r = read8(b.segment, uint16_t(b.offset + i));
        if (l != r) return l - r;
    }
    return 0;
}

// The first byte by memchr, the rest by memcmp: INSTR's needles are mostly short.
static std::optional<uint32_t> find_in(std::span<const uint8_t> haystack, std::span<const uint8_t> needle) {
    // An empty needle is found at position 0, even in an empty haystack.
    if (needle.empty()) return 0;
    if (haystack.size() < needle.size()) return std::nullopt;
    const uint8_t* begin = haystack.data();
    // The last position where the needle still fits, itself included in the search. With 10 bytes
    // and a needle of 3 it is index 7, so the first memchr looks at 8 bytes.
    const uint8_t* const last = begin + (haystack.size() - needle.size());
    while (begin <= last) {
        const auto* hit = static_cast<const uint8_t*>(std::memchr(begin, needle[0], size_t(last - begin) + 1));
        if (!hit) return std::nullopt;
        if (std::memcmp(hit + 1, needle.data() + 1, needle.size() - 1) == 0) return uint32_t(hit - haystack.data());
        // Goes on one byte after the failed hit, not after the needle, so overlapping candidates
        // are not missed: AAB in AAAB fails at 0 and is found at 1.
        begin = hit + 1;
    }
    return std::nullopt;
}

// The result counts from the start of the haystack and is not an address, so searching a copy
// gives the same answer as searching in place.
std::optional<uint32_t> Memory::find_bytes(FarAddress haystack, uint32_t count, std::span<const uint8_t> needle) {
    if (const uint8_t* bytes = plain_span(haystack, count)) return find_in({bytes, count}, needle);
    return find_in(read_vector(haystack.segment, haystack.offset, count), needle);
}

// Copies as a forward byte loop would, including its effect on overlapping ranges: copying 4 bytes
// from offset 0 to offset 1 over ABCDE gives AAAAA, where memmove would give AABCD. The faster
// paths are taken only where they keep that result.
void Memory::copy_bytes(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
    const uint32_t target = linear_address(segment, to), source = linear_address(segment, from);
    const bool wraps = uint32_t(to) + count > 0x10000 || uint32_t(from) + count > 0x10000 ||
                       target + count > MEMORY_SIZE || source + count > MEMORY_SIZE;
    if (count != 0 && !wraps) {
        // memmove agrees with a byte loop unless the target starts inside the source.
        const bool smears = target > source && target < source + count;
        if (!smears && !is_mapped(target, count) && !is_mapped(source, count)) {
            std::memmove(m_bytes->data() + target, m_bytes->data() + source, count);
            return;
        }
        for (size_t i = 0; i < m_mapping_count; ++i) {
            const auto& m = m_mappings[i];
            // Both ranges must lie wholly in the same region for it to do the copy itself.
            // Overlapping ranges get here too, so copy_within() has to match the byte loop for
            // them.
            const auto inside = [&](uint32_t begin) { return begin >= m.begin && begin + count <= m.end; };
            if (inside(target) && inside(source)) {
                m.region->copy_within(target, source, count);
                return;
            }
        }
    }
    // Handles what is left: wrapping offsets, overlapping plain memory, and copies between a
    // region and anything outside it.
    for (uint16_t i = 0; i < count; ++i) write8(segment, uint16_t(to + i), read8(segment, uint16_t(from + i)));
}

std::vector<uint8_t> Memory::read_vector(uint16_t segment, uint16_t offset, uint32_t count) {
    std::vector<uint8_t> out(count);
    read_bytes(segment, offset, out);
    return out;
}

// Stores a pointer and takes no ownership, so the region must outlive its mapping. A full table,
// an empty range or one beyond memory throws before anything has changed.
void Memory::map(uint32_t begin, uint32_t end, MappedRegion& region) {
    if (m_mapping_count == MAX_MAPPINGS || begin >= end || end > MEMORY_SIZE)
        throw std::logic_error("memory mapping table full or range invalid");
    m_mappings[m_mapping_count++] = {begin, end, &region};
    recompute_mapped_bounds();
    ++m_layout_version;
}

// Removes every range mapped to this region and keeps the others in order, which preserves their
// precedence in region_at().
void Memory::unmap(MappedRegion& region) {
    auto* last = std::remove_if(m_mappings.begin(), m_mappings.begin() + m_mapping_count,
                                [&](const Mapping& m) { return m.region == &region; });
    m_mapping_count = size_t(last - m_mappings.begin());
    recompute_mapped_bounds();
    ++m_layout_version;
}

// The bounds are one span around all mappings, gaps included. With no mappings the low bound is
// above the high one, so the span contains no address.
void Memory::recompute_mapped_bounds() {
    m_mapped_low = MEMORY_SIZE;
    m_mapped_high = 0;
    for (size_t i = 0; i < m_mapping_count; ++i) {
        m_mapped_low = std::min(m_mapped_low, m_mappings[i].begin);
        m_mapped_high = std::max(m_mapped_high, m_mappings[i].end);
    }
}

}  // namespace basrun::platform
