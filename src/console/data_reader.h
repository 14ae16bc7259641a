#pragma once
// READ's value source and RESTORE: each module's DataList (the DATA text the compiler emitted
// into the data segment) and the module's read state in the first two words of its
// ModuleDataBlock (a flag that READ or RESTORE has run, and the address of the next unread
// item).

#include <cstdint>
#include <vector>

#include "console/item_parser.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::console {

// One item read: the parsed value, and for a string where its characters lie (data-segment
// offset of the item text the value's slice counts from).
struct DataItem {
    ItemValue value;
    uint16_t text = 0;
};

class DataReader {
public:
    explicit DataReader(core::Runtime& runtime) : m_runtime(runtime) {}

    // The next item of the module whose code is at `code_segment`, parsed for `target`.
    DataItem read(uint16_t code_segment, TypeCode target);
    void restore(uint16_t code_segment);
    // Resumes at the first DATA statement whose key is `key` or more.
    void restore_to(uint16_t code_segment, uint16_t key);

private:
    struct State {
        uint16_t block;       // the ModuleDataBlock
        uint16_t first_item;  // just after the first key; 0: the module has no DataList
    };
    State state_of(uint16_t code_segment) const;

    core::Runtime& m_runtime;
    std::vector<uint8_t> m_text;
};

}  // namespace basrun::console
