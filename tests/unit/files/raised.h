#pragma once
// The BASIC error a call raises, for the files tests.

#include <functional>

#include "core/basic_error.h"

namespace basrun::files {

// The code a call raises; -1 when it returns.
inline int raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::BasicError& error) {
        return error.code();
    }
    return -1;
}

}  // namespace basrun::files
