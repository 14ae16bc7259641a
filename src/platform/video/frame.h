#pragma once
// A rendered picture of the display: RGB pixels, row by row from the top left.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace basrun::platform {

struct Frame {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB

    void resize(uint16_t new_width, uint16_t new_height) {
        width = new_width;
        height = new_height;
        pixels.assign(size_t(new_width) * new_height, 0);
    }
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }
};

constexpr uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// FNV-1a over the size and the pixels: a short fingerprint for golden tests.
uint64_t frame_digest(const Frame& frame);

}  // namespace basrun::platform
