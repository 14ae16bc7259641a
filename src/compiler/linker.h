#pragma once
// What the modules of one program share: the COMMON area, where each module's COMMON blocks
// are matched with the other modules' (the blank block by position, a named block by its
// name and then by position), and the SUBs and FUNCTIONs one module defines for the others.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/syntax_tree.h"

namespace basrun::compiler {

struct LinkedModule {
    const Program* program;
    std::string name;  // as the error report shows it
    Diagnostics* diagnostics;
};

struct CommonLayout {
    uint16_t blank_bytes = 0;  // the blank block, first in the area: what CHAIN keeps
    uint16_t total_bytes = 0;  // the named blocks follow it
    // Per module: each COMMON variable's or array descriptor's offset from the area's start.
    std::vector<std::map<int, uint16_t>> offsets;
};

// An entry takes its type's size, an array its descriptor's; an array whose dimensions no
// module tells takes one; a string descriptor starts at an even offset. Entries that differ
// in kind or type from another module's entry at the same place are reported against the
// later module.
CommonLayout lay_out_common(const std::vector<LinkedModule>& modules);

// The module defining each SUB and FUNCTION, by name. A procedure defined twice, and a
// DECLARE that does not match the definition of another module, are reported.
std::map<std::string, size_t> link_procedures(const std::vector<LinkedModule>& modules);

}  // namespace basrun::compiler
