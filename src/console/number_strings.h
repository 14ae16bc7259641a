#pragma once
// STR$, HEX$ and OCT$: numbers as temporary strings.

#include <cstdint>
#include <string>

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

class NumberStrings {
public:
    explicit NumberStrings(core::Runtime& runtime) : m_runtime(runtime) {}
    void bind_routines();

    // The text, put in the RuntimeState's number buffer and copied into a new temporary.
    uint16_t to_temporary(const std::string& text);

private:
    core::Runtime& m_runtime;
};

}  // namespace basrun::console
