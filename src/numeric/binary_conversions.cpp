/*
 * Binds the routines that pack numbers into byte strings and unpack them again. The packing
 * handlers pass a bit image to image_string, which fills a new temporary and returns its
 * descriptor. The unpacking handlers take an image from string_image, which also releases a
 * temporary argument. Integer results go back directly, while SINGLE and DOUBLE images are written
 * to the numeric accumulator and their near address is returned. The older-format handlers put a
 * legacy_float conversion between the two steps.
 */
#include "numeric/binary_conversions.h"

#include <bit>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "numeric/legacy_float.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/temporaries.h"

namespace basrun::numeric {

using platform::far_routine;

namespace {

namespace routine = abi::routine;

// A SINGLE result takes the accumulator's last four bytes, a DOUBLE all eight.
constexpr uint16_t SINGLE_RESULT = core::state::numeric_accumulator + 4;
// Overlaps SINGLE_RESULT, so a DOUBLE result overwrites an earlier SINGLE one and the reverse; a
// result has to be used before the next one is made.
constexpr uint16_t DOUBLE_RESULT = core::state::numeric_accumulator;

}  // namespace

uint16_t BinaryConversions::image_string(uint64_t image, uint16_t bytes) {
    const auto made = m_temporaries.temp_alloc(bytes);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    // An image of 1234h with two bytes is stored as 34h, then 12h. The cast keeps the offset
    // within the 16-bit segment.
    for (uint16_t i = 0; i < bytes; ++i) memory.write8(ds, uint16_t(made.characters + i), uint8_t(image >> (8 * i)));
    return made.descriptor;
}

uint64_t BinaryConversions::string_image(uint16_t descriptor, uint16_t bytes) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const strings::StringDescriptor text(memory, ds, descriptor);
    const bool long_enough = text.length() >= bytes;
    uint64_t image = 0;
    for (uint16_t i = 0; long_enough && i < bytes; ++i)
        image |= uint64_t(memory.read8(ds, uint16_t(text.address() + i))) << (8 * i);
    // The bytes are read before this line because the release may give them up. The length error
    // waits until after it, since raise_error does not return and a short temporary would
    // otherwise stay allocated.
    m_temporaries.free_if_temporary(descriptor);
    if (!long_enough) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    return image;
}

uint16_t BinaryConversions::single_result(uint32_t image) {
    m_runtime.memory().write32(m_runtime.state().segment(), SINGLE_RESULT, image);
    return SINGLE_RESULT;
}

uint16_t BinaryConversions::double_result(uint64_t image) {
    m_runtime.memory().write64(m_runtime.state().segment(), DOUBLE_RESULT, image);
    return DOUBLE_RESULT;
}

void BinaryConversions::bind_routines() {
    auto& rt = m_runtime;
    // MKL$ and MKS$ are one routine: four bytes, whatever they mean.
    rt.bind(routine::MKI, far_routine([this](uint16_t value) { return image_string(value, 2); }));
    rt.bind({routine::MKL, routine::MKS}, far_routine([this](uint32_t value) { return image_string(value, 4); }));
    rt.bind(routine::MKD,
            far_routine([this](double value) { return image_string(std::bit_cast<uint64_t>(value), 8); }));
    rt.bind(routine::CVI, far_routine([this](uint16_t s) { return uint16_t(string_image(s, 2)); }));
    rt.bind(routine::CVL, far_routine([this](uint16_t s) { return uint32_t(string_image(s, 4)); }));
    rt.bind(routine::CVS, far_routine([this](uint16_t s) { return single_result(uint32_t(string_image(s, 4))); }));
    rt.bind(routine::CVD, far_routine([this](uint16_t s) { return double_result(string_image(s, 8)); }));

    rt.bind(routine::MKSMBF, far_routine([this](uint32_t value) {
                // The conversion comes before image_string, so an overflow is raised before a
                // temporary is allocated.
                const auto legacy = legacy_from_single(value);
                if (!legacy) core::raise_error(m_runtime, abi::error::OVERFLOW);
                return image_string(*legacy, 4);
            }));
    rt.bind(routine::MKDMBF, far_routine([this](double value) {
                const auto legacy = legacy_from_double(std::bit_cast<uint64_t>(value));
                if (!legacy) core::raise_error(m_runtime, abi::error::OVERFLOW);
                return image_string(*legacy, 8);
            }));
    rt.bind(routine::CVSMBF, far_routine([this](uint16_t s) {
                return single_result(single_from_legacy(uint32_t(string_image(s, 4))));
            }));
    rt.bind(routine::CVDMBF,
            far_routine([this](uint16_t s) { return double_result(double_from_legacy(string_image(s, 8))); }));
}

}  // namespace basrun::numeric
