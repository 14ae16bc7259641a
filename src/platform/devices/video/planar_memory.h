#pragma once
// EGA/VGA video memory: four planes behind the graphics controller's data path.
//
// The CPU window is chosen by the graphics controller's memory map (A000h 128 KB or 64 KB,
// B000h 32 KB, B800h 32 KB); addresses outside it do not answer (FFh). Within the window:
//   chain-4          address bits 1-0 pick the plane; the plane offset is the address with
//                    bits 1-0 cleared
//   odd/even         even addresses reach planes 0 and 2, odd ones planes 1 and 3; bit 0 of
//                    the plane offset comes from the address bit just above the plane size
//   otherwise        every plane enabled in the map mask at the same offset
// Every read loads all four latches. Writes go through the write mode (0-3), the rotate and
// logical function, set/reset and the bit mask against the latches.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/memory.h"

namespace basrun::platform {

class GraphicsController;
class Sequencer;

constexpr int PLANE_COUNT = 4;

class PlanarMemory : public MappedRegion {
public:
    // `total_kb` is the memory on the card, shared out equally between the planes.
    PlanarMemory(const Sequencer& sequencer, const GraphicsController& graphics, uint16_t total_kb);

    uint8_t read(uint32_t linear) override;
    void write(uint32_t linear, uint8_t value) override;
    void copy_within(uint32_t to, uint32_t from, uint32_t count) override;

    uint32_t plane_size() const { return m_plane_size; }
    uint8_t plane_byte(int plane, uint32_t offset) const { return m_planes[plane][offset & (m_plane_size - 1)]; }
    void set_plane_byte(int plane, uint32_t offset, uint8_t value) {
        m_planes[plane][offset & (m_plane_size - 1)] = value;
    }
    uint8_t latch(int plane) const { return m_latches[plane]; }
    // The plane offset of a CPU address under odd/even addressing: bit 0 is replaced by the
    // address bit just above the plane size, so a small card still holds a whole chained page.
    uint32_t odd_even_offset(uint32_t address) const {
        return ((address & ~1u) | ((address >> m_plane_bits) & 1)) & (m_plane_size - 1);
    }

private:
    struct Target {
        uint32_t offset;
        uint8_t planes;  // mask of planes a write reaches
        int read_plane;  // the plane a read mode 0 answers from
    };
    // Where a CPU address lands, or false when it lies outside the window.
    bool locate(uint32_t linear, Target& target) const;
    uint8_t compare_latches() const;
    // copy_within from `from` to `from + 2` in the odd/even fast path (window offsets).
    void fill_cells(uint32_t to, uint32_t count, uint8_t map_mask, int read_bank, uint32_t from);
    uint8_t write_value(int plane, uint8_t cpu_value) const;
    // Whether a write stores the CPU byte itself in every plane it reaches: write mode 0 with
    // no set/reset, rotation, logic or bit mask, and reads answer with a plane (no compare).
    bool moves_bytes_unchanged() const;

    const Sequencer& m_sequencer;
    const GraphicsController& m_graphics;
    uint32_t m_plane_size;
    int m_plane_bits;
    std::array<std::vector<uint8_t>, PLANE_COUNT> m_planes;
    std::array<uint8_t, PLANE_COUNT> m_latches{};
};

}  // namespace basrun::platform
