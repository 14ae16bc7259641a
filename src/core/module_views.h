#pragma once
// Typed views over what the compiler emits for each module and the run-time reads: the
// ModuleHeader at offset 0 of the module's code segment, its LineTable, its ModuleDataBlock,
// the ModuleList, and the JumpList of ON n GOTO and ON n GOSUB. The layouts are
// abi/module_formats.h; docs/executable-images.md shows the whole image.

#include <cstdint>
#include <string>
#include <vector>

#include "abi/module_formats.h"
#include "platform/memory.h"

namespace basrun::core {

using platform::FarAddress;
using platform::Memory;
namespace module_header = abi::module_header;
namespace module_flag = abi::module_flag;
using abi::MODULE_NAME_LENGTH;

class ModuleHeader {
public:
    ModuleHeader(Memory& memory, uint16_t code_segment) : m_memory(memory), m_segment(code_segment) {}

    uint16_t code_segment() const { return m_segment; }
    bool has_signature() const {
        return m_memory.read8(m_segment, module_header::SIGNATURE) == abi::MODULE_SIGNATURE_0 &&
               m_memory.read8(m_segment, module_header::SIGNATURE + 1) == abi::MODULE_SIGNATURE_1;
    }
    std::string name() const {
        std::string text(MODULE_NAME_LENGTH, ' ');
        for (uint16_t i = 0; i < MODULE_NAME_LENGTH; ++i)
            text[i] = char(m_memory.read8(m_segment, uint16_t(module_header::NAME + i)));
        return text;
    }
    FarAddress name_address() const { return {m_segment, module_header::NAME}; }
    uint16_t line_table() const { return word(module_header::LINE_TABLE); }
    uint16_t first_data_item() const { return word(module_header::FIRST_DATA_ITEM); }
    uint16_t data_block() const { return word(module_header::DATA_BLOCK); }
    uint16_t second_data_end() const { return word(module_header::SECOND_DATA_END); }
    uint16_t variables() const { return word(module_header::VARIABLES); }
    uint16_t common_length() const { return word(module_header::COMMON_LENGTH); }
    uint16_t frame_size() const { return word(module_header::FRAME_SIZE); }
    uint16_t serial_buffer_size() const { return word(module_header::SERIAL_BUFFER_SIZE); }
    uint16_t flags() const { return word(module_header::FLAGS); }
    FarAddress entry() const { return {m_segment, module_header::ENTRY}; }

    uint16_t loader_data_segment() const { return word(module_header::LOADER_DATA_SEGMENT); }
    uint16_t loader_module_list() const { return word(module_header::LOADER_MODULE_LIST); }
    uint16_t loader_uninitialised_data() const { return word(module_header::LOADER_UNINITIALISED_DATA); }
    uint16_t loader_stack_bottom() const { return word(module_header::LOADER_STACK_BOTTOM); }
    uint16_t loader_stack_limit() const { return word(module_header::LOADER_STACK_LIMIT); }

private:
    uint16_t word(uint16_t offset) const { return m_memory.read16(m_segment, offset); }
    Memory& m_memory;
    uint16_t m_segment;
};

struct LineTableEntry {
    uint16_t code_offset;
    uint16_t line;
};

// Pairs (code offset, line number) ended by a code offset of 0; not necessarily sorted.
class LineTable {
public:
    LineTable(Memory& memory, uint16_t code_segment, uint16_t offset)
        : m_memory(memory), m_segment(code_segment), m_offset(offset) {}

    bool present() const { return m_offset != 0; }
    // Stops at the terminator, or where the table would run past its segment.
    std::vector<LineTableEntry> entries() const {
        std::vector<LineTableEntry> out;
        if (!present()) return out;
        for (uint32_t at = m_offset; at + abi::line_table::ENTRY_BYTES <= 0x10000; at += abi::line_table::ENTRY_BYTES) {
            const uint16_t code = m_memory.read16(m_segment, uint16_t(at));
            if (code == abi::line_table::END) break;
            out.push_back({code, m_memory.read16(m_segment, uint16_t(at + abi::line_table::LINE))});
        }
        return out;
    }

private:
    Memory& m_memory;
    uint16_t m_segment;
    uint16_t m_offset;
};

// In the data segment; its third word is the module's current ON ERROR handler (0: none).
class ModuleDataBlock {
public:
    ModuleDataBlock(Memory& memory, uint16_t data_segment, uint16_t offset)
        : m_memory(memory), m_segment(data_segment), m_offset(offset) {}
    uint16_t handler() const { return m_memory.read16(m_segment, uint16_t(m_offset + abi::data_block::HANDLER)); }
    void set_handler(uint16_t code_offset) const {
        m_memory.write16(m_segment, uint16_t(m_offset + abi::data_block::HANDLER), code_offset);
    }

private:
    Memory& m_memory;
    uint16_t m_segment;
    uint16_t m_offset;
};

// The JumpList right after the far call of ON n GOTO and ON n GOSUB, in the caller's code:
// the count of targets, their code offsets, and then the continuation. Offsets wrap within the
// code segment, as fetches do.
class JumpList {
public:
    JumpList(Memory& memory, FarAddress at) : m_memory(memory), m_at(at) {}

    uint8_t count() const { return m_memory.read8(m_at.segment, uint16_t(m_at.offset + abi::jump_list::COUNT)); }
    // Target `n`, from 1 to count().
    uint16_t target(uint8_t n) const { return m_memory.read16(m_at.segment, offset_of_target(n)); }
    uint16_t continuation() const { return offset_of_target(uint16_t(count() + 1)); }

private:
    uint16_t offset_of_target(uint16_t n) const {
        return uint16_t(m_at.offset + abi::jump_list::TARGETS + (n - 1) * abi::jump_list::TARGET_BYTES);
    }
    Memory& m_memory;
    FarAddress m_at;
};

// The ModuleList: far pointers to each module's header, ended by a null far pointer; the
// first is the main module.
inline std::vector<FarAddress> read_module_list(Memory& memory, uint16_t data_segment, uint16_t list) {
    std::vector<FarAddress> modules;
    for (uint32_t at = list; at + abi::MODULE_LIST_ENTRY_BYTES <= 0x10000; at += abi::MODULE_LIST_ENTRY_BYTES) {
        const FarAddress entry = memory.read_far(data_segment, uint16_t(at));
        if (entry == FarAddress{}) break;
        modules.push_back(entry);
    }
    return modules;
}

}  // namespace basrun::core
