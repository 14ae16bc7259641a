#pragma once
// The routine numbers are abi/routines.h's; the old names until the compiler includes abi.

#include "abi/routines.h"

namespace basrun::core {
namespace routine = abi::routine;
using abi::encode_routine_number;
using abi::PRINT_ITEM_ROUTINES;
}  // namespace basrun::core
