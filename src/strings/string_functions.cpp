#include "strings/string_functions.h"

#include <algorithm>

#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::strings {

using platform::far_routine;
using platform::FarAddress;

namespace {

constexpr int32_t LONGEST_CONCATENATION = 32767;
constexpr uint8_t BLANK = ' ';
constexpr uint8_t CASE_BIT = 0x20;

namespace routine = abi::routine;

}  // namespace

StringFunctions::View StringFunctions::view(uint16_t descriptor) const {
    const StringDescriptor d(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    return {d.length(), d.address()};
}

void StringFunctions::release(uint16_t descriptor) { m_strings.temporaries().free_if_temporary(descriptor); }
uint16_t StringFunctions::empty() const { return core::state::empty_descriptor; }
void StringFunctions::illegal() const { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

FarAddress StringFunctions::characters(StringOperand s) const {
    if (s.length != 0) return s.address;
    const StringDescriptor d(m_runtime.memory(), s.address.segment, s.address.offset);
    return {s.address.segment, d.address()};
}

uint16_t StringFunctions::length_of(StringOperand s) const {
    if (s.length != 0) return s.length;
    return StringDescriptor(m_runtime.memory(), s.address.segment, s.address.offset).length();
}

std::string StringFunctions::bytes(StringOperand s) const {
    const FarAddress at = characters(s);
    const auto data = m_runtime.memory().read_vector(at.segment, at.offset, length_of(s));
    return {data.begin(), data.end()};
}

// The text, cut or padded with blanks to the target's length.
void StringFunctions::write_padded(StringOperand target, const std::string& text) const {
    const FarAddress at = characters(target);
    const uint16_t length = length_of(target);
    auto& memory = m_runtime.memory();
    for (uint16_t i = 0; i < length; ++i)
        memory.write8(at.segment, uint16_t(at.offset + i), i < text.size() ? uint8_t(text[i]) : BLANK);
}

uint16_t StringFunctions::concatenate(uint16_t a, uint16_t b) {
    const int32_t total = int32_t(view(a).length) + view(b).length;
    if (total > LONGEST_CONCATENATION) illegal();
    if (total == 0) {
        release(a);
        release(b);
        return empty();
    }
    // Both operands stay alive while the result is allocated; their places are read after.
    const auto result = m_strings.temporaries().temp_alloc(uint16_t(total));
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    uint16_t at = result.characters;
    for (uint16_t operand : {a, b}) {
        const View v = view(operand);
        memory.move_bytes({ds, at}, {ds, v.address}, v.length);
        at = uint16_t(at + v.length);
        release(operand);
    }
    return result.descriptor;
}

int StringFunctions::compare(uint16_t a, uint16_t b) {
    const std::string left = bytes({{m_runtime.state().segment(), a}, 0});
    const std::string right = bytes({{m_runtime.state().segment(), b}, 0});
    release(a);
    release(b);
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i)
        if (left[i] != right[i]) return uint8_t(left[i]) < uint8_t(right[i]) ? -1 : 1;
    return left.size() == right.size() ? 0 : left.size() < right.size() ? -1 : 1;
}

uint16_t StringFunctions::length(uint16_t s) {
    const uint16_t n = view(s).length;
    release(s);
    return n;
}

uint16_t StringFunctions::sadd(uint16_t s) {
    const View v = view(s);
    release(s);
    return v.length == 0 ? 0 : v.address;
}

uint16_t StringFunctions::asc(uint16_t s) {
    const View v = view(s);
    if (v.length == 0) illegal();
    const uint8_t code = m_runtime.memory().read8(m_runtime.state().segment(), v.address);
    release(s);
    return code;
}

uint16_t StringFunctions::chr(int16_t code) {
    if (code < 0 || code > 255) illegal();
    return fill(1, uint8_t(code));
}

uint16_t StringFunctions::fill(int16_t count, uint8_t character) {
    if (count < 0) illegal();
    if (count == 0) return empty();
    const auto result = m_strings.temporaries().temp_alloc(uint16_t(count));
    m_runtime.memory().fill(m_runtime.state().segment(), result.characters, uint16_t(count), character);
    return result.descriptor;
}

uint16_t StringFunctions::string_of(int16_t count, uint16_t s) {
    const View v = view(s);
    if (v.length == 0) illegal();
    if (count < 0) illegal();
    const uint8_t character = m_runtime.memory().read8(m_runtime.state().segment(), v.address);
    release(s);
    return fill(count, character);
}

uint16_t StringFunctions::left(uint16_t s, int16_t n) {
    if (n < 0) illegal();
    const uint16_t length = view(s).length;
    const uint16_t k = std::min<uint16_t>(uint16_t(n), length);
    if (k == 0) {
        release(s);
        return empty();
    }
    return m_strings.temporaries().substring(s, 0, k);
}

uint16_t StringFunctions::right(uint16_t s, int16_t n) {
    if (n < 0) illegal();
    const uint16_t length = view(s).length;
    const uint16_t k = std::min<uint16_t>(uint16_t(n), length);
    if (k == 0) {
        release(s);
        return empty();
    }
    return m_strings.temporaries().substring(s, uint16_t(length - k), k);
}

uint16_t StringFunctions::mid(uint16_t s, int16_t start, int16_t n) {
    if (n < 0) illegal();
    if (start < 1) illegal();
    if (start == 1) return left(s, n);
    const uint16_t length = view(s).length;
    if (uint16_t(start) > length || n == 0) {
        release(s);
        return empty();
    }
    const uint16_t k = std::min<uint16_t>(uint16_t(n), uint16_t(length - start + 1));
    return m_strings.temporaries().substring(s, uint16_t(start - 1), k);
}

uint16_t StringFunctions::instr(int16_t start, uint16_t s, uint16_t pattern) {
    if (start < 1) illegal();
    const uint16_t ds = m_runtime.state().segment();
    const std::string text = bytes({{ds, s}, 0});
    const std::string wanted = bytes({{ds, pattern}, 0});
    release(s);
    release(pattern);
    if (text.empty()) return 0;
    if (wanted.empty()) return uint16_t(start) <= text.size() ? uint16_t(start) : 0;
    const int32_t last = int32_t(text.size()) - int32_t(wanted.size()) + 1;
    if (last - (start - 1) <= 0) return 0;
    const size_t found = text.find(wanted, size_t(start - 1));
    return found == std::string::npos ? 0 : uint16_t(found + 1);
}

uint16_t StringFunctions::change_case(uint16_t s, bool upper) {
    const uint16_t length = view(s).length;
    if (length == 0) return s;
    const uint16_t copy = m_strings.temporaries().substring(s, 0, length);
    const View v = view(copy);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const uint8_t first = upper ? 'a' : 'A', last = upper ? 'z' : 'Z';
    for (uint16_t i = 0; i < v.length; ++i) {
        const uint8_t c = memory.read8(ds, uint16_t(v.address + i));
        if (c >= first && c <= last) memory.write8(ds, uint16_t(v.address + i), uint8_t(c ^ CASE_BIT));
    }
    return copy;
}

uint16_t StringFunctions::trim(uint16_t s, bool leading) {
    const std::string text = bytes({{m_runtime.state().segment(), s}, 0});
    if (text.empty()) return s;
    const size_t first = text.find_first_not_of(char(BLANK));
    if (first == std::string::npos) {
        release(s);
        return empty();
    }
    const size_t last = text.find_last_not_of(char(BLANK));
    const size_t from = leading ? first : 0;
    const size_t to = leading ? text.size() : last + 1;
    return m_strings.temporaries().substring(s, uint16_t(from), uint16_t(to - from));
}

uint16_t StringFunctions::varptr_string(uint16_t address, uint16_t type_code) {
    const auto result = m_strings.temporaries().temp_alloc(3);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    memory.write8(ds, result.characters, uint8_t(type_code));
    memory.write16(ds, uint16_t(result.characters + 1), address);
    return result.descriptor;
}

void StringFunctions::mid_statement(StringOperand target, uint16_t source, int16_t n, int16_t start) {
    const uint16_t target_length = length_of(target);
    if (start < 1 || n < 0 || uint16_t(start) > target_length) illegal();
    const std::string text = bytes({{m_runtime.state().segment(), source}, 0});
    const size_t k = std::min({size_t(n), size_t(target_length - start + 1), text.size()});
    const FarAddress at = characters(target);
    for (size_t i = 0; i < k; ++i)
        m_runtime.memory().write8(at.segment, uint16_t(at.offset + start - 1 + i), uint8_t(text[i]));
    release(source);
}

void StringFunctions::set_justified(uint16_t source, StringOperand target, bool right_justify) {
    const std::string text = bytes({{m_runtime.state().segment(), source}, 0});
    const uint16_t target_length = length_of(target);
    const size_t k = std::min(text.size(), size_t(target_length));
    std::string placed = text.substr(0, k);
    if (right_justify) placed.insert(0, target_length - k, char(BLANK));
    write_padded(target, placed);
    release(source);
}

void StringFunctions::fixed_assign(StringOperand source, StringOperand target) {
    if (target.length == 0) {
        const uint16_t value = source.length == 0
                                   ? source.address.offset
                                   : m_strings.temporaries().temporary_from_bytes(source.address, source.length);
        m_strings.string_assign(value, target.address.offset);
        return;
    }
    write_padded(target, bytes(source));
    if (source.length == 0) release(source.address.offset);
}

uint16_t StringFunctions::fixed_value(StringOperand source) {
    if (source.length == 0) return m_strings.temporaries().copy_to_temporary(source.address.offset);
    return m_strings.temporaries().temporary_from_bytes(source.address, source.length);
}

void StringFunctions::swap(StringOperand a, StringOperand b) {
    if (a.length == 0 && b.length == 0) {
        m_strings.exchange(a.address.offset, b.address.offset);
        return;
    }
    if (a.length != 0 && b.length != 0) {
        const std::string first = bytes(a), second = bytes(b);
        write_padded(a, second);
        write_padded(b, first);
        return;
    }
    // One of each: the variable takes all the fixed bytes, the fixed string the variable's
    // former value, cut or padded.
    const StringOperand fixed = a.length != 0 ? a : b;
    const StringOperand variable = a.length != 0 ? b : a;
    const std::string former = bytes(variable);
    m_strings.string_assign(m_strings.temporaries().temporary_from_bytes(fixed.address, fixed.length),
                            variable.address.offset);
    write_padded(fixed, former);
}

void StringFunctions::bind_routines() {
    auto& rt = m_runtime;
    rt.bind(routine::CONCATENATE, far_routine([this](uint16_t a, uint16_t b) { return concatenate(a, b); }));
    // The order as an unsigned comparison in FLAGS: below sets CF, equal sets ZF.
    rt.bind(routine::STRING_COMPARE, far_routine([this](uint16_t a, uint16_t b) {
                const int order = compare(a, b);
                return platform::FlagsResult{uint16_t(platform::flag::CF | platform::flag::ZF),
                                             uint16_t(order < 0    ? platform::flag::CF
                                                      : order == 0 ? platform::flag::ZF
                                                                   : 0)};
            }));
    rt.bind(routine::LEN, far_routine([this](uint16_t s) { return length(s); }));
    rt.bind(routine::SADD, far_routine([this](uint16_t s) { return sadd(s); }));
    rt.bind(routine::ASC, far_routine([this](uint16_t s) { return asc(s); }));
    rt.bind(routine::CHR, far_routine([this](int16_t n) { return chr(n); }));
    rt.bind(routine::SPACE, far_routine([this](int16_t n) { return fill(n, BLANK); }));
    rt.bind(routine::STRING_OF_CODE, far_routine([this](int16_t n, uint16_t code) { return fill(n, uint8_t(code)); }));
    rt.bind(routine::STRING_OF_STRING, far_routine([this](int16_t n, uint16_t s) { return string_of(n, s); }));
    rt.bind(routine::LEFT, far_routine([this](uint16_t s, int16_t n) { return left(s, n); }));
    rt.bind(routine::RIGHT, far_routine([this](uint16_t s, int16_t n) { return right(s, n); }));
    rt.bind(routine::MID, far_routine([this](uint16_t s, int16_t start, int16_t n) { return mid(s, start, n); }));
    rt.bind(routine::INSTR, far_routine([this](uint16_t s, uint16_t p) { return instr(1, s, p); }));
    rt.bind(routine::INSTR_FROM,
            far_routine([this](int16_t start, uint16_t s, uint16_t p) { return instr(start, s, p); }));
    rt.bind(routine::UCASE, far_routine([this](uint16_t s) { return change_case(s, true); }));
    rt.bind(routine::LCASE, far_routine([this](uint16_t s) { return change_case(s, false); }));
    rt.bind(routine::LTRIM, far_routine([this](uint16_t s) { return trim(s, true); }));
    rt.bind(routine::RTRIM, far_routine([this](uint16_t s) { return trim(s, false); }));
    rt.bind(routine::VARPTR_STRING,
            far_routine([this](uint16_t address, uint16_t type) { return varptr_string(address, type); }));
    rt.bind(routine::MID_STATEMENT,
            far_routine([this](FarAddress target, uint16_t length, uint16_t s, int16_t n, int16_t start) {
                mid_statement({target, length}, s, n, start);
            }));
    rt.bind(routine::LSET, far_routine([this](uint16_t s, FarAddress target, uint16_t length) {
                set_justified(s, {target, length}, false);
            }));
    rt.bind(routine::RSET, far_routine([this](uint16_t s, FarAddress target, uint16_t length) {
                set_justified(s, {target, length}, true);
            }));
    rt.bind(routine::FIXED_ASSIGN,
            far_routine([this](FarAddress source, uint16_t source_length, FarAddress target, uint16_t target_length) {
                fixed_assign({source, source_length}, {target, target_length});
            }));
    rt.bind(routine::FIXED_VALUE, far_routine([this](FarAddress source, uint16_t length) {
                return fixed_value({source, length});
            }));
    rt.bind(routine::SWAP_FIXED, far_routine([this](FarAddress a, uint16_t a_length, FarAddress b, uint16_t b_length) {
                swap({a, a_length}, {b, b_length});
            }));
}

}  // namespace basrun::strings
