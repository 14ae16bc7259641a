#pragma once
// The program segment prefix: the 256 bytes DOS puts in front of every program it loads.
//
//   offset  size  field
//   00h     2     INT 20h: a program that jumps here terminates
//   02h     2     top of memory: the segment after the program's memory block
//   05h     5     far call to the DOS dispatcher (function in CL)
//   0Ah     4     terminate address (vector 22h when the program started)
//   0Eh     4     Ctrl-Break address (vector 23h)
//   12h     4     critical-error address (vector 24h)
//   16h     2     parent PSP segment
//   18h     20    handle table: system file table index per handle, FFh = unused
//   2Ch     2     environment segment
//   2Eh     4     SS:SP at the last DOS call
//   32h     2     size of the handle table
//   34h     4     far pointer to the handle table (PSP:0018h)
//   38h     4     previous PSP (FFFFFFFFh)
//   40h     2     DOS version reported to the program (major, minor)
//   50h     3     INT 21h, RETF: a far-callable DOS entry
//   5Ch     16    first default FCB, from the first argument
//   6Ch     16    second default FCB, from the second argument
//   80h     1     command tail length, CR not counted
//   81h     127   command tail: a blank, the arguments separated by blanks, CR
//
// The code at 00h, 05h and 50h is compiled-code bytecode of the same sizes as the 8086
// instructions it stands for.

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "platform/memory.h"

namespace basrun::platform {

constexpr uint16_t PSP_SIZE = 0x100;
constexpr uint16_t PSP_PARAGRAPHS = PSP_SIZE / 16;
constexpr uint16_t PSP_HANDLE_COUNT = 20;
constexpr uint16_t COMMAND_TAIL_MAX = 126;  // characters; the CR makes 127 bytes after 80h
constexpr uint8_t COMMAND_TAIL_END = 0x0D;
constexpr uint8_t HANDLE_UNUSED = 0xFF;

// The system file table entries DOS opens for the standard devices at start-up, and the
// handles of a new program that refer to them: 0-2 CON, 3 AUX, 4 PRN.
constexpr uint8_t SFT_AUX = 0;
constexpr uint8_t SFT_CON = 1;
constexpr uint8_t SFT_PRN = 2;
// Entries 3-5 are the host's redirections of handles 0-2, when it has them.
constexpr uint8_t SFT_FIRST_REDIRECTION = 3;
constexpr uint8_t STANDARD_HANDLES[] = {SFT_CON, SFT_CON, SFT_CON, SFT_AUX, SFT_PRN};
constexpr uint16_t STANDARD_HANDLE_COUNT = std::size(STANDARD_HANDLES);

struct PspSetup {
    uint16_t top_of_memory = 0;
    uint16_t parent = 0;
    uint16_t environment = 0;
    FarAddress dos_call_target;  // where the far call at 05h goes
    FarAddress terminate_address;
    FarAddress break_address;
    FarAddress critical_error_address;
    uint8_t dos_major = 5;
    uint8_t dos_minor = 0;
    std::span<const std::string> arguments;
    // The first entries of the handle table; the rest are unused.
    std::span<const uint8_t> handles = STANDARD_HANDLES;
};

// " ARG1 ARG2": what DOS puts after the length byte, before truncation.
std::string join_command_tail(std::span<const std::string> arguments);

// Typed view of one PSP in emulated memory; holds no state of its own.
class Psp {
public:
    static constexpr uint16_t EXIT_CODE = 0x00;
    static constexpr uint16_t TOP_OF_MEMORY = 0x02;
    static constexpr uint16_t DOS_CALL = 0x05;
    static constexpr uint16_t TERMINATE_ADDRESS = 0x0A;
    static constexpr uint16_t BREAK_ADDRESS = 0x0E;
    static constexpr uint16_t CRITICAL_ERROR_ADDRESS = 0x12;
    static constexpr uint16_t PARENT = 0x16;
    static constexpr uint16_t HANDLE_TABLE = 0x18;
    static constexpr uint16_t ENVIRONMENT = 0x2C;
    static constexpr uint16_t SAVED_STACK = 0x2E;
    static constexpr uint16_t HANDLE_TABLE_SIZE = 0x32;
    static constexpr uint16_t HANDLE_TABLE_POINTER = 0x34;
    static constexpr uint16_t PREVIOUS_PSP = 0x38;
    static constexpr uint16_t DOS_VERSION = 0x40;
    static constexpr uint16_t DOS_ENTRY = 0x50;
    static constexpr uint16_t FIRST_FCB = 0x5C;
    static constexpr uint16_t SECOND_FCB = 0x6C;
    static constexpr uint16_t COMMAND_TAIL = 0x80;

    Psp(Memory& memory, uint16_t segment) : m_memory(&memory), m_segment(segment) {}

    // Writes all 256 bytes.
    void initialize(const PspSetup& setup);

    uint16_t segment() const { return m_segment; }
    uint16_t top_of_memory() const { return m_memory->read16(m_segment, TOP_OF_MEMORY); }
    void set_top_of_memory(uint16_t segment) { m_memory->write16(m_segment, TOP_OF_MEMORY, segment); }
    uint16_t parent() const { return m_memory->read16(m_segment, PARENT); }
    void set_parent(uint16_t segment) { m_memory->write16(m_segment, PARENT, segment); }
    uint16_t environment() const { return m_memory->read16(m_segment, ENVIRONMENT); }
    void set_environment(uint16_t segment) { m_memory->write16(m_segment, ENVIRONMENT, segment); }
    FarAddress terminate_address() const { return m_memory->read_far(m_segment, TERMINATE_ADDRESS); }
    FarAddress break_address() const { return m_memory->read_far(m_segment, BREAK_ADDRESS); }
    FarAddress critical_error_address() const { return m_memory->read_far(m_segment, CRITICAL_ERROR_ADDRESS); }
    uint8_t handle(uint16_t index) const { return m_memory->read8(m_segment, uint16_t(HANDLE_TABLE + index)); }
    void set_handle(uint16_t index, uint8_t sft_index) {
        m_memory->write8(m_segment, uint16_t(HANDLE_TABLE + index), sft_index);
    }

    // The text after the length byte, as long as the length byte says (at most 126).
    std::string command_tail() const;
    // Stores at most 126 characters, then CR; longer text is cut.
    void set_command_tail(std::string_view text);

private:
    void write_code(uint16_t offset, std::span<const uint8_t> code);

    Memory* m_memory;
    uint16_t m_segment;
};

}  // namespace basrun::platform
