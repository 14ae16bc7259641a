#include "platform/devices/video/planar_memory.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "platform/devices/video/graphics_controller.h"
#include "platform/devices/video/sequencer.h"
#include "platform/devices/video/video_adapter.h"

namespace basrun::platform {

namespace {

struct Window {
    uint32_t begin;
    uint32_t end;
};

// Indexed by the graphics controller's memory map field.
constexpr std::array<Window, 4> WINDOWS = {{
    {VIDEO_WINDOW_A000, VIDEO_WINDOW_END},
    {VIDEO_WINDOW_A000, VIDEO_WINDOW_B000},
    {VIDEO_WINDOW_B000, VIDEO_WINDOW_B800},
    {VIDEO_WINDOW_B800, VIDEO_WINDOW_END},
}};

constexpr uint8_t EVEN_PLANES = 0x05;
constexpr uint8_t ODD_PLANES = 0x0A;

uint8_t apply_function(LogicalFunction function, uint8_t data, uint8_t latch) {
    switch (function) {
        case LogicalFunction::Replace: return data;
        case LogicalFunction::And: return uint8_t(data & latch);
        case LogicalFunction::Or: return uint8_t(data | latch);
        case LogicalFunction::Xor: return uint8_t(data ^ latch);
    }
    return data;
}

uint8_t expand_bit(uint8_t value, int plane) { return (value >> plane & 1) != 0 ? 0xFF : 0x00; }

// Stores `value` at out[0], out[2], ... (`count` bytes), leaving the bytes between alone; eight
// at a time where the host's byte order allows.
void store_every_second(uint8_t* out, uint32_t count, uint8_t value) {
    uint32_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t KEPT = 0xFF00FF00FF00FF00u;
        const uint64_t values = uint64_t(value) * 0x0001000100010001u;
        // Sixteen bytes a step, the last of them one past the eighth value: the step before the
        // final value stays inside the run.
        for (; k + 8 < count; k += 8) {
            uint64_t words[2];
            std::memcpy(words, out + 2 * k, sizeof words);
            words[0] = (words[0] & KEPT) | values;
            words[1] = (words[1] & KEPT) | values;
            std::memcpy(out + 2 * k, words, sizeof words);
        }
    }
    for (; k < count; ++k) out[2 * k] = value;
}

}  // namespace

PlanarMemory::PlanarMemory(const Sequencer& sequencer, const GraphicsController& graphics, uint16_t total_kb)
    : m_sequencer(sequencer),
      m_graphics(graphics),
      m_plane_size(uint32_t(total_kb) * 1024 / PLANE_COUNT),
      m_plane_bits(std::countr_zero(m_plane_size)) {
    assert(std::has_single_bit(m_plane_size));
    for (auto& plane : m_planes) plane.assign(m_plane_size, 0);
}

bool PlanarMemory::locate(uint32_t linear, Target& target) const {
    const Window window = WINDOWS[m_graphics.memory_map()];
    if (linear < window.begin || linear >= window.end) return false;
    const uint32_t address = linear - window.begin;
    const uint8_t map_mask = m_sequencer.map_mask();
    if (m_sequencer.chain_4()) {
        const int plane = int(address & 3);
        target = {address & ~3u, uint8_t(map_mask & (1 << plane)), plane};
    } else if (m_sequencer.odd_even() || m_graphics.chain_odd_even()) {
        const uint32_t odd = address & 1;
        target = {odd_even_offset(address), uint8_t(map_mask & (odd != 0 ? ODD_PLANES : EVEN_PLANES)),
                  int((m_graphics.read_map() & 2) | odd)};
    } else {
        target = {address, map_mask, m_graphics.read_map()};
    }
    target.offset &= m_plane_size - 1;
    return true;
}

uint8_t PlanarMemory::read(uint32_t linear) {
    Target target{};
    if (!locate(linear, target)) return 0xFF;
    for (int plane = 0; plane < PLANE_COUNT; ++plane) m_latches[plane] = m_planes[plane][target.offset];
    return m_graphics.read_compare() ? compare_latches() : m_latches[target.read_plane];
}

// Read mode 1: a bit is set where every plane that matters holds the colour compare value.
uint8_t PlanarMemory::compare_latches() const {
    uint8_t matches = 0xFF;
    for (int plane = 0; plane < PLANE_COUNT; ++plane) {
        if ((m_graphics.colour_dont_care() >> plane & 1) == 0) continue;
        matches &= uint8_t(~(m_latches[plane] ^ expand_bit(m_graphics.colour_compare(), plane)));
    }
    return matches;
}

uint8_t PlanarMemory::write_value(int plane, uint8_t cpu_value) const {
    const uint8_t latch = m_latches[plane];
    const uint8_t rotated = std::rotr(cpu_value, m_graphics.rotate_count());
    uint8_t data = 0;
    uint8_t mask = m_graphics.bit_mask();
    switch (m_graphics.write_mode()) {
        case 0:
            data =
                (m_graphics.enable_set_reset() >> plane & 1) != 0 ? expand_bit(m_graphics.set_reset(), plane) : rotated;
            break;
        case 1: return latch;
        case 2: data = expand_bit(cpu_value, plane); break;
        case 3:
            data = expand_bit(m_graphics.set_reset(), plane);
            mask = uint8_t(mask & rotated);
            break;
    }
    const uint8_t result = apply_function(m_graphics.function(), data, latch);
    return uint8_t((result & mask) | (latch & ~mask));
}

void PlanarMemory::write(uint32_t linear, uint8_t value) {
    Target target{};
    if (!locate(linear, target)) return;
    for (int plane = 0; plane < PLANE_COUNT; ++plane) {
        if ((target.planes >> plane & 1) != 0) m_planes[plane][target.offset] = write_value(plane, value);
    }
}

bool PlanarMemory::moves_bytes_unchanged() const {
    return m_graphics.write_mode() == 0 && m_graphics.enable_set_reset() == 0 && m_graphics.rotate_count() == 0 &&
           m_graphics.function() == LogicalFunction::Replace && m_graphics.bit_mask() == 0xFF &&
           !m_graphics.read_compare();
}

// The BIOS scroll moves whole rows of text cells; in the usual register state of a text mode
// (odd/even, a plain data path) each byte goes plane to plane, and only the last read's latches
// remain to be seen.
void PlanarMemory::copy_within(uint32_t to, uint32_t from, uint32_t count) {
    const Window window = WINDOWS[m_graphics.memory_map()];
    const bool odd_even = !m_sequencer.chain_4() && (m_sequencer.odd_even() || m_graphics.chain_odd_even());
    const bool inside =
        from >= window.begin && from + count <= window.end && to >= window.begin && to + count <= window.end;
    if (count == 0 || !odd_even || !inside || !moves_bytes_unchanged())
        return MappedRegion::copy_within(to, from, count);
    const uint8_t map_mask = m_sequencer.map_mask();
    const int read_bank = m_graphics.read_map() & 2;
    const uint32_t mask = m_plane_size - 1;
    std::array<uint8_t*, PLANE_COUNT> data{};
    for (int plane = 0; plane < PLANE_COUNT; ++plane) data[plane] = m_planes[plane].data();
    if (to == from + 2 && count > 2) {
        // A copy onto itself one cell on repeats the first cell: how a scroll blanks its rows.
        // Each byte of the cell keeps its parity, so every second address takes it.
        fill_cells(to - window.begin, count, map_mask, read_bank, from - window.begin);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t source = from - window.begin + i, target = to - window.begin + i;
        const uint32_t source_offset = odd_even_offset(source) & mask;
        // The last read's latches are what stays visible.
        if (i + 1 == count)
            for (int plane = 0; plane < PLANE_COUNT; ++plane) m_latches[plane] = data[plane][source_offset];
        const uint8_t value = data[read_bank | int(source & 1)][source_offset];
        const uint8_t planes = uint8_t(map_mask & ((target & 1) != 0 ? ODD_PLANES : EVEN_PLANES));
        const uint32_t offset = odd_even_offset(target) & mask;
        for (int plane = 0; plane < PLANE_COUNT; ++plane) {
            if ((planes >> plane & 1) != 0) data[plane][offset] = value;
        }
    }
}

void PlanarMemory::fill_cells(uint32_t to, uint32_t count, uint8_t map_mask, int read_bank, uint32_t from) {
    const uint32_t mask = m_plane_size - 1;
    const uint32_t end = to + count;
    for (uint32_t parity = 0; parity < 2; ++parity) {
        const uint32_t source = from + ((from & 1) != parity ? 1 : 0);
        const uint8_t value = m_planes[size_t(read_bank) | parity][odd_even_offset(source) & mask];
        const uint8_t planes = uint8_t(map_mask & (parity != 0 ? ODD_PLANES : EVEN_PLANES));
        const uint32_t first = to + ((to & 1) != parity ? 1 : 0);
        for (int plane = 0; plane < PLANE_COUNT; ++plane) {
            if ((planes >> plane & 1) == 0) continue;
            uint8_t* const data = m_planes[size_t(plane)].data();
            // Within a run below the next multiple of the plane size the offsets climb by 2.
            for (uint32_t t = first; t < end;) {
                const uint32_t run_end = std::min(end, ((t >> m_plane_bits) + 1) << m_plane_bits);
                const uint32_t bytes = (run_end - t + 1) / 2;
                store_every_second(data + (odd_even_offset(t) & mask), bytes, value);
                t += 2 * bytes;
            }
        }
    }
    // The last read of the byte loop, the last byte of the source, is what the latches hold.
    const uint32_t last = odd_even_offset(from + count - 1) & mask;
    for (int plane = 0; plane < PLANE_COUNT; ++plane) m_latches[size_t(plane)] = m_planes[size_t(plane)][last];
}

}  // namespace basrun::platform
