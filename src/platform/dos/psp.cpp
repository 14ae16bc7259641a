/*
 * Builds a program segment prefix in emulated memory and reads or replaces its command tail.
 * Psp::initialize() clears the area, then writes the entry code, saved vectors, handle table,
 * environment, version bytes and the two file control blocks, and ends with the command tail. The
 * data goes straight to memory at the PSP's segment, where the program can change it later.
 */
#include "platform/dos/psp.h"

#include <algorithm>
#include <array>

#include "platform/cpu/opcodes.h"
#include "platform/dos/file_control_block.h"

namespace basrun::platform {

namespace {

constexpr uint8_t VECTOR_TERMINATE = 0x20;
constexpr uint8_t VECTOR_DOS = 0x21;
constexpr uint32_t NO_PREVIOUS_PSP = 0xFFFFFFFF;

// The code is written at fixed offsets, so a change in instruction size would run into
// neighbouring fields.
static_assert(instruction_size(Opcode::INT) == 2, "PSP:0000h holds a 2-byte INT 20h");
static_assert(instruction_size(Opcode::CALLF) == 5, "PSP:0005h holds a 5-byte far call");
static_assert(instruction_size(Opcode::RETF) == 1, "PSP:0050h holds INT 21h and RETF in 3 bytes");

std::array<uint8_t, 2> int_instruction(uint8_t vector) { return {uint8_t(Opcode::INT), vector}; }

// Offset comes before segment, each low byte first: 1234h:5678h is stored after the opcode as 78h
// 56h 34h 12h.
std::array<uint8_t, 5> far_call_instruction(FarAddress target) {
    return {uint8_t(Opcode::CALLF), uint8_t(target.offset), uint8_t(target.offset >> 8), uint8_t(target.segment),
            uint8_t(target.segment >> 8)};
}

}  // namespace

// Each argument gets a space before it, the first included: A and B give " A B", and no arguments
// give an empty tail.
std::string join_command_tail(std::span<const std::string> arguments) {
    std::string tail;
    for (const auto& argument : arguments) {
        tail += ' ';
        tail += argument;
    }
    return tail;
}

void Psp::write_code(uint16_t offset, std::span<const uint8_t> code) { m_memory->write_bytes(m_segment, offset, code); }

void Psp::initialize(const PspSetup& setup) {
    // Must come first, as it would wipe the fields written below; those not set later stay 0.
    m_memory->fill(m_segment, 0, PSP_SIZE, 0);
    write_code(EXIT_CODE, int_instruction(VECTOR_TERMINATE));
    m_memory->write16(m_segment, TOP_OF_MEMORY, setup.top_of_memory);
    write_code(DOS_CALL, far_call_instruction(setup.dos_call_target));
    m_memory->write_far(m_segment, TERMINATE_ADDRESS, setup.terminate_address);
    m_memory->write_far(m_segment, BREAK_ADDRESS, setup.break_address);
    m_memory->write_far(m_segment, CRITICAL_ERROR_ADDRESS, setup.critical_error_address);
    m_memory->write16(m_segment, PARENT, setup.parent);

    // Marks all slots unused first, so a setup with fewer handles leaves the rest closed; surplus
    // handles are dropped.
    m_memory->fill(m_segment, HANDLE_TABLE, PSP_HANDLE_COUNT, HANDLE_UNUSED);
    const size_t handles = std::min<size_t>(setup.handles.size(), PSP_HANDLE_COUNT);
    m_memory->write_bytes(m_segment, HANDLE_TABLE, setup.handles.first(handles));
    m_memory->write16(m_segment, HANDLE_TABLE_SIZE, PSP_HANDLE_COUNT);
    // The pointer leads to the table inside this very PSP.
    m_memory->write_far(m_segment, HANDLE_TABLE_POINTER, {m_segment, HANDLE_TABLE});
    m_memory->write32(m_segment, PREVIOUS_PSP, NO_PREVIOUS_PSP);

    m_memory->write16(m_segment, ENVIRONMENT, setup.environment);
    m_memory->write8(m_segment, DOS_VERSION, setup.dos_major);
    m_memory->write8(m_segment, DOS_VERSION + 1, setup.dos_minor);
    write_code(DOS_ENTRY, int_instruction(VECTOR_DOS));
    m_memory->write8(m_segment, DOS_ENTRY + 2, uint8_t(Opcode::RETF));

    const std::span<const std::string> arguments = setup.arguments;
    // The first two arguments are parsed as file names; a missing one is parsed as an empty name.
    write_unopened_fcb(*m_memory, m_segment, FIRST_FCB,
                       parse_fcb_name(arguments.size() > 0 ? arguments[0] : std::string()));
    write_unopened_fcb(*m_memory, m_segment, SECOND_FCB,
                       parse_fcb_name(arguments.size() > 1 ? arguments[1] : std::string()));
    set_command_tail(join_command_tail(arguments));
}

// The length byte lies in program memory and may hold any value, so it is capped before use.
std::string Psp::command_tail() const {
    const uint8_t length = std::min<uint8_t>(m_memory->read8(m_segment, COMMAND_TAIL), uint8_t(COMMAND_TAIL_MAX));
    std::string text(length, '\0');
    for (uint16_t i = 0; i < length; ++i) text[i] = char(m_memory->read8(m_segment, uint16_t(COMMAND_TAIL + 1 + i)));
    return text;
}

// Longer text is cut without an error. The length leaves out the end byte: " A B" stores 4, then
// the four characters, then the end byte at COMMAND_TAIL + 5.
void Psp::set_command_tail(std::string_view text) {
    const uint16_t length = uint16_t(std::min<size_t>(text.size(), COMMAND_TAIL_MAX));
    m_memory->write8(m_segment, COMMAND_TAIL, uint8_t(length));
    for (uint16_t i = 0; i < length; ++i) m_memory->write8(m_segment, uint16_t(COMMAND_TAIL + 1 + i), uint8_t(text[i]));
    m_memory->write8(m_segment, uint16_t(COMMAND_TAIL + 1 + length), COMMAND_TAIL_END);
}

}  // namespace basrun::platform
