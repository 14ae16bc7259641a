#pragma once
// STR$, HEX$ and OCT$: numbers as temporary strings.

#include <cstdint>
#include <string>

namespace basrun::core {
class Runtime;
}

namespace basrun::strings {
class TemporaryPool;
}

namespace basrun::console {

class NumberStrings {
public:
    NumberStrings(core::Runtime& runtime, strings::TemporaryPool& temporaries)
        : m_runtime(runtime), m_temporaries(temporaries) {}
    void bind_routines();

    // The text, put in the RuntimeState's number buffer and copied into a new temporary.
    uint16_t to_temporary(const std::string& text);

private:
    core::Runtime& m_runtime;
    strings::TemporaryPool& m_temporaries;
};

}  // namespace basrun::console
