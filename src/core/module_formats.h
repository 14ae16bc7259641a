#pragma once
// The module formats are abi/module_formats.h's; the old names until the compiler includes abi.

#include "core/module_views.h"

namespace basrun::core {
using abi::MODULE_SIGNATURE_0;
using abi::MODULE_SIGNATURE_1;
}  // namespace basrun::core
