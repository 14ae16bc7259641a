#pragma once
// The 1 MiB real-mode address space.
//
// Addresses are segment:offset pairs; the linear address is segment * 16 + offset, wrapped at
// 1 MiB as on an 8086 (no A20 line). A multi-byte value whose offset runs past FFFFh continues
// at offset 0 of the same segment: the offset wraps, the segment does not change. All values are
// little-endian. Nothing outside this class holds a pointer into the bytes, except through a
// SegmentWindow, which is good only while the mapping it was made under stands.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace basrun::platform {

struct FarAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
    friend constexpr bool operator==(FarAddress, FarAddress) = default;
    // The 32-bit form segment:offset as stored in memory (offset in the low word).
    constexpr uint32_t packed() const { return (uint32_t(segment) << 16) | offset; }
    static constexpr FarAddress unpack(uint32_t v) { return {uint16_t(v >> 16), uint16_t(v)}; }
};

constexpr uint32_t MEMORY_SIZE = 0x100000;

constexpr uint32_t linear_address(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (MEMORY_SIZE - 1);
}
constexpr uint32_t linear_address(FarAddress a) { return linear_address(a.segment, a.offset); }

// A range of the address space served by a device (video memory) instead of plain RAM.
class MappedRegion {
public:
    virtual ~MappedRegion() = default;
    virtual uint8_t read(uint32_t linear) = 0;
    virtual void write(uint32_t linear, uint8_t value) = 0;
    // Moves `count` bytes upward from `from` to `to`, both inside the region, with the effect of
    // that many reads and writes in turn. A region may do it faster when it can.
    virtual void copy_within(uint32_t to, uint32_t from, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) write(to + i, read(from + i));
    }
};

// The start of a segment as host memory: offsets below `limit` are plain RAM in one piece
// (neither mapped nor past the top of memory), so a value that fits below it is one host load
// or store. A limit of 0 leaves every access to the Memory methods.
struct SegmentWindow {
    uint8_t* base = nullptr;
    uint32_t limit = 0;

    bool holds(uint16_t offset, uint32_t size) const {
        // A single byte compares without the addition.
        return size == 1 ? offset < limit : uint32_t(offset) + size <= limit;
    }
    template <typename T>
    T load(uint16_t offset) const {
        T value;
        std::memcpy(&value, base + offset, sizeof value);
        return value;
    }
    template <typename T>
    void store(uint16_t offset, T value) const {
        std::memcpy(base + offset, &value, sizeof value);
    }
};

class Memory {
public:
    Memory();

    // Bytes and words are inline (the CPU fetches and stacks through them); anything that
    // wraps or touches a mapped region takes the out-of-line path.
    uint8_t read8(uint16_t segment, uint16_t offset) {
        const uint32_t linear = linear_address(segment, offset);
        if (!is_mapped(linear, 1)) [[likely]]
            return (*m_bytes)[linear];
        return read_linear(linear);
    }
    uint16_t read16(uint16_t segment, uint16_t offset) {
        const uint32_t linear = linear_address(segment, offset);
        if (is_plain_word(offset, linear)) [[likely]] {
            uint16_t value;
            std::memcpy(&value, m_bytes->data() + linear, sizeof value);
            return value;
        }
        return read_value<uint16_t>(segment, offset);
    }
    uint32_t read32(uint16_t segment, uint16_t offset);
    uint64_t read64(uint16_t segment, uint16_t offset);
    void write8(uint16_t segment, uint16_t offset, uint8_t value) {
        const uint32_t linear = linear_address(segment, offset);
        if (!is_mapped(linear, 1)) [[likely]] {
            (*m_bytes)[linear] = value;
            return;
        }
        write_linear(linear, value);
    }
    void write16(uint16_t segment, uint16_t offset, uint16_t value) {
        const uint32_t linear = linear_address(segment, offset);
        if (is_plain_word(offset, linear)) [[likely]] {
            std::memcpy(m_bytes->data() + linear, &value, sizeof value);
            return;
        }
        write_value<uint16_t>(segment, offset, value);
    }
    void write32(uint16_t segment, uint16_t offset, uint32_t value);
    void write64(uint16_t segment, uint16_t offset, uint64_t value);

    float read_single(uint16_t segment, uint16_t offset);
    double read_double(uint16_t segment, uint16_t offset);
    // 80-bit extended: 64-bit significand with explicit integer bit, then sign and exponent.
    long double read_extended(uint16_t segment, uint16_t offset);
    void write_single(uint16_t segment, uint16_t offset, float value);
    void write_double(uint16_t segment, uint16_t offset, double value);
    void write_extended(uint16_t segment, uint16_t offset, long double value);

    FarAddress read_far(uint16_t segment, uint16_t offset) { return FarAddress::unpack(read32(segment, offset)); }
    void write_far(uint16_t segment, uint16_t offset, FarAddress value) { write32(segment, offset, value.packed()); }

    // Block operations follow the same offset wrap as single values. Plain RAM is worked on in
    // host blocks; only bytes of a mapped region go one by one to its device.
    void read_bytes(uint16_t segment, uint16_t offset, std::span<uint8_t> out);
    void write_bytes(uint16_t segment, uint16_t offset, std::span<const uint8_t> in);
    void fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);
    // Copies bytes within a segment, first to last, as byte reads and writes would (what a
    // scroll of video memory does).
    void copy_bytes(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);
    // Copies `count` bytes as if all of them were read before any is written, so overlapping
    // ranges move intact (what moving a string within string space wants).
    void move_bytes(FarAddress to, FarAddress from, uint32_t count);
    // Compares two ranges as memcmp does: negative, zero or positive by the first byte that
    // differs, read as unsigned.
    int compare_bytes(FarAddress a, FarAddress b, uint32_t count);
    // Where `needle` first occurs inside the `count` bytes at `haystack`, counted from its start.
    // An empty needle is found at 0.
    std::optional<uint32_t> find_bytes(FarAddress haystack, uint32_t count, std::span<const uint8_t> needle);
    std::vector<uint8_t> read_vector(uint16_t segment, uint16_t offset, uint32_t count);

    // The window onto `segment` as the mapping stands now; see SegmentWindow.
    SegmentWindow window(uint16_t segment) {
        const uint32_t start = uint32_t(segment) << 4;
        uint32_t limit = std::min<uint32_t>(0x10000, MEMORY_SIZE - start);
        if (start + limit > m_mapped_low && start < m_mapped_high)
            limit = start < m_mapped_low ? m_mapped_low - start : 0;
        return {m_bytes->data() + start, limit};
    }
    // Changes whenever a region is mapped or unmapped, which is what outdates a window.
    uint32_t layout_version() const { return m_layout_version; }

    // Linear access, for the loader and for devices that address memory physically.
    uint8_t read_linear(uint32_t linear);
    void write_linear(uint32_t linear, uint8_t value);

    // Hands [begin, end) of the linear space to a device. The region must outlive the mapping.
    void map(uint32_t begin, uint32_t end, MappedRegion& region);
    void unmap(MappedRegion& region);

private:
    struct Mapping {
        uint32_t begin;
        uint32_t end;
        MappedRegion* region;
    };
    static constexpr size_t MAX_MAPPINGS = 4;

    bool is_mapped(uint32_t linear, uint32_t count) const {
        return linear + count > m_mapped_low && linear < m_mapped_high;
    }
    bool is_plain_word(uint16_t offset, uint32_t linear) const {
        return offset != 0xFFFF && linear != MEMORY_SIZE - 1 && !is_mapped(linear, 2);
    }
    MappedRegion* region_at(uint32_t linear) const;
    void recompute_mapped_bounds();
    // The first stretch of the `count` bytes at segment:offset that is contiguous in the
    // linear space (it ends where the offset or the linear address wraps), and whether it is
    // all plain RAM.
    struct Piece {
        uint32_t linear;
        uint32_t length;
        bool plain;
    };
    Piece piece_at(uint16_t segment, uint16_t offset, uint32_t count) const {
        const uint32_t linear = linear_address(segment, offset);
        const uint32_t length = std::min({count, 0x10000u - offset, MEMORY_SIZE - linear});
        return {linear, length, !is_mapped(linear, length)};
    }
    // The `count` bytes at `a` as one span of host memory, when they are plain and in one piece.
    uint8_t* plain_span(FarAddress a, uint32_t count) {
        const Piece piece = piece_at(a.segment, a.offset, count);
        return piece.length == count && piece.plain ? m_bytes->data() + piece.linear : nullptr;
    }
    template <typename T>
    T read_value(uint16_t segment, uint16_t offset);
    template <typename T>
    void write_value(uint16_t segment, uint16_t offset, T value);

    std::unique_ptr<std::array<uint8_t, MEMORY_SIZE>> m_bytes;
    std::array<Mapping, MAX_MAPPINGS> m_mappings{};
    size_t m_mapping_count = 0;
    uint32_t m_mapped_low = MEMORY_SIZE;
    uint32_t m_mapped_high = 0;
    uint32_t m_layout_version = 0;
};

}  // namespace basrun::platform
