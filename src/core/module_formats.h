#pragma once
// What the compiler emits for each module and the run-time reads: the ModuleHeader at offset 0
// of the module's code segment, its LineTable and its ModuleDataBlock. Typed views over
// emulated memory; docs/executable-images.md shows the whole image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace basrun::core {

using platform::FarAddress;
using platform::Memory;

constexpr uint8_t MODULE_SIGNATURE_0 = 0x62;
constexpr uint8_t MODULE_SIGNATURE_1 = 0x6D;
constexpr uint16_t MODULE_NAME_LENGTH = 8;

namespace module_header {
constexpr uint16_t SIGNATURE = 0x00;
constexpr uint16_t NAME = 0x02;
constexpr uint16_t LINE_TABLE = 0x0A;
constexpr uint16_t FIRST_DATA_ITEM = 0x0C;
constexpr uint16_t DATA_BLOCK = 0x0E;
constexpr uint16_t SECOND_DATA_END = 0x10;
constexpr uint16_t CHAIN_DATA_SEGMENT = 0x12;
constexpr uint16_t CHAIN_ENTRY = 0x14;
constexpr uint16_t VARIABLES = 0x18;
constexpr uint16_t COMMON_LENGTH = 0x1A;
// Our loader's fields, in the main module's header only (the run-time never reads them).
constexpr uint16_t LOADER_DATA_SEGMENT = 0x1C;
constexpr uint16_t LOADER_MODULE_LIST = 0x1E;
constexpr uint16_t LOADER_UNINITIALISED_DATA = 0x20;
constexpr uint16_t FRAME_SIZE = 0x22;
constexpr uint16_t LOADER_STACK_BOTTOM = 0x24;
constexpr uint16_t LOADER_STACK_LIMIT = 0x26;
constexpr uint16_t SERIAL_BUFFER_SIZE = 0x2C;
constexpr uint16_t FLAGS = 0x2E;
constexpr uint16_t ENTRY = 0x30;
}  // namespace module_header

namespace module_flag {
constexpr uint16_t BREAK_CHECKING = 0x0001;
}

class ModuleHeader {
public:
    ModuleHeader(Memory& memory, uint16_t code_segment) : m_memory(memory), m_segment(code_segment) {}

    uint16_t code_segment() const { return m_segment; }
    bool has_signature() const {
        return m_memory.read8(m_segment, 0) == MODULE_SIGNATURE_0 &&
               m_memory.read8(m_segment, 1) == MODULE_SIGNATURE_1;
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
        for (uint32_t at = m_offset; at + 4 <= 0x10000; at += 4) {
            const uint16_t code = m_memory.read16(m_segment, uint16_t(at));
            if (code == 0) break;
            out.push_back({code, m_memory.read16(m_segment, uint16_t(at + 2))});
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
    static constexpr uint16_t HANDLER = 4;
    ModuleDataBlock(Memory& memory, uint16_t data_segment, uint16_t offset)
        : m_memory(memory), m_segment(data_segment), m_offset(offset) {}
    uint16_t handler() const { return m_memory.read16(m_segment, uint16_t(m_offset + HANDLER)); }
    void set_handler(uint16_t code_offset) const {
        m_memory.write16(m_segment, uint16_t(m_offset + HANDLER), code_offset);
    }

private:
    Memory& m_memory;
    uint16_t m_segment;
    uint16_t m_offset;
};

// The ModuleList: far pointers to each module's header, ended by a null far pointer; the
// first is the main module.
inline std::vector<FarAddress> read_module_list(Memory& memory, uint16_t data_segment, uint16_t list) {
    std::vector<FarAddress> modules;
    for (uint32_t at = list; at + 4 <= 0x10000; at += 4) {
        const FarAddress entry = memory.read_far(data_segment, uint16_t(at));
        if (entry == FarAddress{}) break;
        modules.push_back(entry);
    }
    return modules;
}

}  // namespace basrun::core
