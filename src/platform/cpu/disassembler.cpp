/*
 * Turns bytecode into listing text and single lines of text back into instructions. Decoding
 * gathers the bytes after an opcode into one little-endian integer operand, and a table indexed by
 * operand format holds the pair of functions that print and parse that integer. The listing loop
 * walks the bytes from the front, decodes at each position, adds routine names where it recognises
 * a patch-trap stub or a call to one, and moves on by the length it printed. Nothing is kept
 * between calls, and bad input gives an empty optional or a `db` line, not an exception.
 */
#include "platform/cpu/disassembler.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "abi/conventions.h"
#include "abi/routines.h"

namespace basrun::platform {

namespace {

// An opcode byte plus the eight bytes of an F64 operand. It sets the width of the byte column:
// nine pairs of digits and eight spaces between them make 9 * 3 - 1 = 26 characters.
constexpr size_t LONGEST_INSTRUCTION = 9;

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// "1A2Bh" -> 0x1A2B, at most `max`.
std::optional<uint64_t> parse_hex(std::string_view s, uint64_t max) {
    // The size check turns away a lone "h", which has no digits.
    if (s.size() < 2 || s.back() != 'h') return std::nullopt;
    s.remove_suffix(1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
    // Comparing `end` makes the whole text count: "12G4h" stops at the G and is refused instead of
    // being read as 12h.
    if (error != std::errc{} || end != s.data() + s.size() || value > max) return std::nullopt;
    return value;
}

// A register or condition: its name, or "#NN" for a number that names nothing.
template <size_t N>
std::string format_name(const std::array<std::string_view, N>& names, uint64_t number) {
    if (number < N) return std::string(names[number]);
    return fmt::format("#{:02X}", number);
}

// Gives the index of a name, or the number in "#NN". The numeric form is accepted only for numbers
// without a name, so each operand value keeps a single spelling and mirrors format_name().
template <size_t N>
std::optional<uint64_t> parse_name(const std::array<std::string_view, N>& names, std::string_view s) {
    const auto found = std::find(names.begin(), names.end(), s);
    if (found != names.end()) return uint64_t(found - names.begin());
    if (s.size() == 3 && s[0] == '#') {
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(s.data() + 1, s.data() + 3, value, 16);
        if (error == std::errc{} && end == s.data() + 3 && value >= N) return value;
    }
    return std::nullopt;
}

std::string format_real(uint64_t bits) {
    const double value = std::bit_cast<double>(bits);
    // The default format prints the shortest decimal that reads back as the same double, so finite
    // values survive a round trip.
    if (std::isfinite(value)) return fmt::format("{}", value);
    return fmt::format("{:016X}h", bits);  // keeps the payload of NaNs
}

std::optional<uint64_t> parse_real(std::string_view s) {
    // A trailing 'h' means raw bits, not a number: 3FF0000000000000h gives 1.0. Infinities and
    // NaNs have to be written this way, since the decimal branch below refuses "inf" and "nan",
    // which from_chars would accept.
    if (!s.empty() && s.back() == 'h') return parse_hex(s, UINT64_MAX);
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return std::bit_cast<uint64_t>(value);
}

// Operand text and its inverse, per format; `next` is the offset of the next instruction, which
// relative targets count from.
using Formatter = std::string (*)(uint64_t operand, uint16_t next);
using Parser = std::optional<uint64_t> (*)(std::string_view text, uint16_t next);

struct FormatHandlers {
    Formatter format;
    Parser parse;
};

// Indexed by OperandFormat.
constexpr FormatHandlers FORMAT_HANDLERS[] = {
    // None
    {[](uint64_t, uint16_t) { return std::string(); },
     [](std::string_view s, uint16_t) -> std::optional<uint64_t> {
         // An instruction without an operand must have nothing after its mnemonic.
         if (!s.empty()) return std::nullopt;
         return 0;
     }},
    // U8
    {[](uint64_t v, uint16_t) { return fmt::format("{:02X}h", v); },
     [](std::string_view s, uint16_t) { return parse_hex(s, 0xFF); }},
    // Reg
    {[](uint64_t v, uint16_t) { return format_name(REGISTER_NAMES, v); },
     [](std::string_view s, uint16_t) { return parse_name(REGISTER_NAMES, s); }},
    // Cond
    {[](uint64_t v, uint16_t) { return format_name(CONDITION_NAMES, v); },
     [](std::string_view s, uint16_t) { return parse_name(CONDITION_NAMES, s); }},
    // Imm16
    {[](uint64_t v, uint16_t) { return fmt::format("{:04X}h", v); },
     [](std::string_view s, uint16_t) { return parse_hex(s, 0xFFFF); }},
    // Addr16
    {[](uint64_t v, uint16_t) { return fmt::format("[{:04X}h]", v); },
     [](std::string_view s, uint16_t) -> std::optional<uint64_t> {
         if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
         return parse_hex(s.substr(1, s.size() - 2), 0xFFFF);
     }},
    // Disp16
    {[](uint64_t v, uint16_t) { return fmt::format("{}", int16_t(v)); },
     [](std::string_view s, uint16_t) -> std::optional<uint64_t> {
         int value = 0;
         const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
         // Parsing into an int first lets 40000 be refused rather than wrap to a negative
         // displacement. A valid -2 is stored as FFFEh.
         if (error != std::errc{} || end != s.data() + s.size() || value < -32768 || value > 32767) return std::nullopt;
         return uint16_t(value);
     }},
    // Rel16: shown as the target
    {[](uint64_t v, uint16_t next) { return fmt::format("{:04X}h", uint16_t(next + v)); },
     [](std::string_view s, uint16_t next) -> std::optional<uint64_t> {
         const auto target = parse_hex(s, 0xFFFF);
         if (!target) return std::nullopt;
         // The subtraction wraps at 64K, as the addition in the formatter does. With next = 0103h
         // and target 0100h the operand is FFFDh, and 0103h + FFFDh gives 0100h again.
         return uint16_t(*target - next);
     }},
    // Far
    {[](uint64_t v, uint16_t) { return fmt::format("{:04X}:{:04X}", v >> 16, v & 0xFFFF); },
     [](std::string_view s, uint16_t) -> std::optional<uint64_t> {
         const size_t colon = s.find(':');
         if (colon == std::string_view::npos) return std::nullopt;
         // Far addresses are written without the 'h' that parse_hex() demands, so it is added
         // here. An empty half becomes a bare "h" and is refused.
         const auto segment = parse_hex(std::string(s.substr(0, colon)) + "h", 0xFFFF);
         const auto offset = parse_hex(std::string(s.substr(colon + 1)) + "h", 0xFFFF);
         if (!segment || !offset) return std::nullopt;
         // The offset takes the low word because it comes first in the code: 1234:0010 is
         // 12340010h, stored as 10 00 34 12.
         return *offset | (*segment << 16);
     }},
    // Imm32
    {[](uint64_t v, uint16_t) { return fmt::format("{:08X}h", v); },
     [](std::string_view s, uint16_t) { return parse_hex(s, 0xFFFFFFFF); }},
    // F64
    {[](uint64_t v, uint16_t) { return format_real(v); }, [](std::string_view s, uint16_t) { return parse_real(s); }},
    // RegImm16
    {[](uint64_t v, uint16_t) { return fmt::format("{}, {:04X}h", format_name(REGISTER_NAMES, v & 0xFF), v >> 8); },
     [](std::string_view s, uint16_t) -> std::optional<uint64_t> {
         const size_t comma = s.find(',');
         if (comma == std::string_view::npos) return std::nullopt;
         const auto reg = parse_name(REGISTER_NAMES, trim(s.substr(0, comma)));
         const auto value = parse_hex(trim(s.substr(comma + 1)), 0xFFFF);
         if (!reg || !value) return std::nullopt;
         // The register is the first operand byte and the immediate the two after it, so register
         // 3 with 1234h packs to 123403h.
         return *reg | (*value << 8);
     }},
    // Rel8: shown as the target
    {[](uint64_t v, uint16_t next) { return fmt::format("{:04X}h", uint16_t(next + int8_t(v))); },
     [](std::string_view s, uint16_t next) -> std::optional<uint64_t> {
         const auto target = parse_hex(s, 0xFFFF);
         if (!target) return std::nullopt;
         // Going through int16_t makes the distance signed and lets it cross the end of the
         // segment: from next = 0010h to FFF0h is FFE0h, or -32, which fits a byte.
         const int displacement = int16_t(uint16_t(*target - next));
         if (displacement < -128 || displacement > 127) return std::nullopt;
         return uint8_t(displacement);
     }},
};
// Checks the number of entries only. Their order must follow the OperandFormat enumerators by
// hand, because handlers() indexes the table directly.
static_assert(std::size(FORMAT_HANDLERS) == size_t(OperandFormat::Rel8) + 1);

const FormatHandlers& handlers(OperandFormat format) { return FORMAT_HANDLERS[static_cast<int>(format)]; }

// The routine a patch-trap stub at `position` names: the trap interrupt, then the number.
std::optional<abi::EncodedRoutineNumber> patch_trap_stub(std::span<const uint8_t> code, size_t position) {
    const auto instruction = decode_instruction(code, position);
    if (!instruction || instruction->opcode != Opcode::INT || instruction->operand != abi::VECTOR_PATCH_TRAP)
        return std::nullopt;
    // The successful decode shows that INT and its vector lie inside the code, so this subspan
    // starts at most at its end.
    return abi::decode_routine_number(code.subspan(position + instruction_size(Opcode::INT)));
}

std::string routine_note(uint16_t number) { return fmt::format(" ; {} ({})", abi::routine_info(number).name, number); }

// The routine behind a far call (or an element address, which is one) whose target is a
// patch-trap stub inside the listed code.
std::optional<uint16_t> far_call_routine(const Instruction& instruction, std::span<const uint8_t> code,
                                         FarAddress start) {
    if (instruction.opcode != Opcode::CALLF && instruction.opcode != Opcode::ELEM) return std::nullopt;
    const FarAddress target = FarAddress::unpack(uint32_t(instruction.operand));
    // Linear addresses let a target match even when its segment differs from that of `start`. The
    // signed 64-bit difference goes negative for targets before the listed code.
    const int64_t position = int64_t(linear_address(target)) - int64_t(linear_address(start));
    if (position < 0 || position >= int64_t(code.size())) return std::nullopt;
    const auto stub = patch_trap_stub(code, size_t(position));
    if (!stub) return std::nullopt;
    return stub->number;
}

// One line of the listing: `length` bytes from `position`, and their text.
void add_line(std::vector<std::string>& lines, std::span<const uint8_t> code, FarAddress start, size_t position,
              size_t length, const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes += fmt::format("{}{:02X}", i == 0 ? "" : " ", code[position + i]);
    lines.push_back(
        fmt::format("{:04X}  {:<{}}  {}", uint16_t(start.offset + position), bytes, LONGEST_INSTRUCTION * 3 - 1, text));
}

// The JumpList after the call of ON n GOTO or ON n GOSUB: its count, then a line per target,
// as far as the listed code holds them. Returns its length.
size_t list_jump_list(std::vector<std::string>& lines, std::span<const uint8_t> code, FarAddress start,
                      size_t position) {
    // The call may be the last thing in the code; then there is no list to print and the caller
    // doesn't move.
    if (position >= code.size()) return 0;
    const uint8_t count = code[position];
    add_line(lines, code, start, position, 1,
             fmt::format("db {:02X}h ; JumpList of {} target{}", count, count, count == 1 ? "" : "s"));
    size_t length = 1;
    // Stops before a target that is cut off. With a count of 3 and five bytes after it, two
    // targets are printed, the length is 5, and the listing loop handles the leftover byte.
    for (uint8_t i = 0; i < count && position + length + 2 <= code.size(); ++i, length += 2) {
        const auto target = uint16_t(code[position + length] | code[position + length + 1] << 8);
        add_line(lines, code, start, position + length, 2, fmt::format("dw {:04X}h", target));
    }
    return length;
}

std::vector<std::string> listing(std::span<const uint8_t> code, FarAddress start, bool far_calls_known) {
    std::vector<std::string> lines;
    size_t position = 0;
    while (position < code.size()) {
        const auto offset = uint16_t(start.offset + position);
        const auto instruction = decode_instruction(code, position);
        const auto stub = patch_trap_stub(code, position);
        // An undecodable byte takes one `db` line, so the loop always advances and tries again at
        // the next byte.
        size_t length = instruction ? instruction_size(instruction->opcode) : 1;
        std::string text =
            instruction ? format_instruction(*instruction, offset) : fmt::format("db {:02X}h", code[position]);
        const auto called =
            !stub && instruction && far_calls_known ? far_call_routine(*instruction, code, start) : std::nullopt;
        if (stub) {
            // The routine number follows INT as data. Counting its bytes into this line keeps them
            // from being decoded as instructions.
            length += stub->bytes;
            text += routine_note(stub->number);
        } else if (called) {
            text += routine_note(*called);
        }
        add_line(lines, code, start, position, length, text);
        position += length;
        // Such a routine takes its jump list from the bytes right after the call, so they must be
        // stepped over before decoding resumes.
        if (called && abi::routine_info(*called).takes(abi::Kind::Inline))
            position += list_jump_list(lines, code, start, position);
    }
    return lines;
}

}  // namespace

std::optional<Instruction> decode_instruction(std::span<const uint8_t> code, size_t position) {
    if (position >= code.size()) return std::nullopt;
    const auto opcode = decode_opcode(code[position]);
    if (!opcode) return std::nullopt;
    const uint8_t size = operand_size(opcode_info(*opcode).format);
    // Subtracting from the size can't underflow, as `position` is below it. With three bytes and
    // position 1, one operand byte is left, so a two-byte operand is refused.
    if (code.size() - position - 1 < size) return std::nullopt;
    Instruction instruction{*opcode, 0};
    // The cast to 64 bits comes before the shift, which reaches 56 for the last byte of an F64.
    for (uint8_t i = 0; i < size; ++i) instruction.operand |= uint64_t(code[position + 1 + i]) << (8 * i);
    return instruction;
}

std::string format_instruction(const Instruction& instruction, uint16_t offset) {
    const OpcodeInfo& info = opcode_info(instruction.opcode);
    // `offset` is where the instruction itself starts; relative targets count from its end, so a
    // wrong offset shifts the printed targets.
    const auto next = uint16_t(offset + instruction_size(instruction.opcode));
    const std::string operands = handlers(info.format).format(instruction.operand, next);
    if (operands.empty()) return std::string(info.mnemonic);
    return fmt::format("{} {}", info.mnemonic, operands);
}

// Takes the text of format_instruction() with the same `offset`, apart from spaces around it. The
// routine notes that a listing adds after ';' are not stripped and make the operand fail to parse.
std::optional<Instruction> parse_instruction(std::string_view text, uint16_t offset) {
    text = trim(text);
    const size_t space = text.find(' ');
    const std::string_view mnemonic = text.substr(0, space);
    const std::string_view operands = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
    // The table index doubles as the opcode number. The first entry with this exact,
    // case-sensitive mnemonic decides: if its operand doesn't parse, no later entry is tried.
    for (int i = 0; i < OPCODE_COUNT; ++i) {
        if (OPCODE_TABLE[i].mnemonic != mnemonic) continue;
        const auto opcode = Opcode(i);
        const auto next = uint16_t(offset + instruction_size(opcode));
        const auto operand = handlers(OPCODE_TABLE[i].format).parse(operands, next);
        if (!operand) return std::nullopt;
        return Instruction{opcode, *operand};
    }
    return std::nullopt;
}

// With only an offset known, far targets can't be placed in the code, so far calls get no names
// and jump lists aren't recognised. Stubs are still named, as their own bytes identify them.
std::vector<std::string> disassemble(std::span<const uint8_t> code, uint16_t origin) {
    return listing(code, {0, origin}, false);
}

std::vector<std::string> disassemble(std::span<const uint8_t> code, FarAddress start) {
    return listing(code, start, true);
}

}  // namespace basrun::platform
