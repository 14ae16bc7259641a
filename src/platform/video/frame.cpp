/*
 * Hashes a frame's size and pixels byte by byte, low byte first, so frames of equal size and
 * pixels give equal digests.
 */
#include "platform/video/frame.h"

namespace basrun::platform {

namespace {

constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

}  // namespace

uint64_t frame_digest(const Frame& frame) {
    uint64_t hash = FNV_OFFSET;
    const auto mix = [&hash](uint32_t value, int bytes) {
        for (int index = 0; index < bytes; ++index) {
            hash ^= (value >> (8 * index)) & 0xFF;
            hash *= FNV_PRIME;
        }
    };
    mix(frame.width, 2);
    mix(frame.height, 2);
    // Three bytes cover 0x00RRGGBB, so the top byte never affects the digest.
    for (const uint32_t pixel : frame.pixels) mix(pixel, 3);
    return hash;
}

}  // namespace basrun::platform
