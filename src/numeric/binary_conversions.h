#pragma once
// Numbers as strings of their bytes and back: MKI$, MKL$, MKS$, MKD$ and CVI, CVL, CVS, CVD in
// the numbers' own memory images, MKSMBF$, MKDMBF$, CVSMBF and CVDMBF in the older format
// (legacy_float.h). SINGLE and DOUBLE results lie in the numeric accumulator.

#include <cstdint>

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class TemporaryPool;
}

namespace basrun::numeric {

class BinaryConversions {
public:
    BinaryConversions(core::Runtime& runtime, strings::TemporaryPool& temporaries)
        : m_runtime(runtime), m_temporaries(temporaries) {}
    void bind_routines();

    // A new temporary of `bytes` bytes (2, 4 or 8) holding `image`, low byte first.
    uint16_t image_string(uint64_t image, uint16_t bytes);
    // The first `bytes` bytes of a string, low byte first; a shorter string raises 5. The
    // string is released if it is a temporary.
    uint64_t string_image(uint16_t descriptor, uint16_t bytes);

    uint16_t single_result(uint32_t image);
    uint16_t double_result(uint64_t image);

private:
    core::Runtime& m_runtime;
    strings::TemporaryPool& m_temporaries;
};

}  // namespace basrun::numeric
