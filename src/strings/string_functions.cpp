/*
 * Works on string characters in the program's memory for routines that get descriptor addresses,
 * or a far address with a length, and hand back a descriptor address, a number or flags.
 * bind_routines() ties the routine identifiers to the methods. A typical method checks its
 * numbers, reads a View, allocates a temporary if the result needs one, copies, and releases its
 * operands last. That order matters: an allocation may compact string space and make an earlier
 * View stale, and a released temporary's characters may be overwritten. Text for fixed-length
 * targets goes through place(), which cuts or pads it.
 */
#include "strings/string_functions.h"

#include <algorithm>
#include <cstring>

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

// The greatest int16_t value, the type in which counts and start positions arrive, so a start
// position can still name the last character of the longest result.
constexpr int32_t LONGEST_CONCATENATION = 32767;
constexpr uint8_t BLANK = ' ';
constexpr uint8_t CASE_BIT = 0x20;

namespace routine = abi::routine;

// An order as an unsigned comparison leaves it in FLAGS: below sets CF, equal sets ZF.
platform::FlagsResult order_flags(int order) {
    return {uint16_t(platform::flag::CF | platform::flag::ZF), uint16_t(order < 0    ? platform::flag::CF
                                                                        : order == 0 ? platform::flag::ZF
                                                                                     : 0)};
}

}  // namespace

// The result is a snapshot. After anything that may allocate or compact string space, the address
// must be read again through the descriptor, which compaction keeps up to date.
StringFunctions::View StringFunctions::view(uint16_t descriptor) const {
    const StringDescriptor d(m_runtime.memory(), m_runtime.state().segment(), descriptor);
    return {d.length(), d.address()};
}

// Callers pass operands here without asking whether they are temporaries. It has to follow the
// last read of the operand's characters.
void StringFunctions::release(uint16_t descriptor) { m_strings.temporaries().free_if_temporary(descriptor); }
// Empty results share one fixed descriptor, so they need no allocation.
uint16_t StringFunctions::empty() const { return core::state::empty_descriptor; }
void StringFunctions::illegal() const { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

// Copies the characters to the host, so later writes to the operand or moves in string space
// cannot change them; swap() depends on that.
std::vector<uint8_t> StringFunctions::bytes(StringOperand s) const {
    const FarAddress at = characters(s);
    const uint16_t length = length_of(s);
    m_runtime.charge_bytes(length);
    return m_runtime.memory().read_vector(at.segment, at.offset, length);
}

// A nonzero length marks a fixed-length string, whose address is already that of its characters.
// Otherwise the address is a descriptor's, and its second word gives the offset in the same
// segment.
FarAddress StringFunctions::characters(StringOperand s) const {
    if (s.length != 0) return s.address;
    const StringDescriptor d(m_runtime.memory(), s.address.segment, s.address.offset);
    return {s.address.segment, d.address()};
}

uint16_t StringFunctions::length_of(StringOperand s) const {
    if (s.length != 0) return s.length;
    return StringDescriptor(m_runtime.memory(), s.address.segment, s.address.offset).length();
}

// The span points either into the program's memory or into `copy`. The caller must therefore keep
// `copy` alive and finish with the span before anything writes to or moves those characters.
std::span<const uint8_t> StringFunctions::host_bytes(FarAddress at, uint16_t length, std::vector<uint8_t>& copy) const {
    auto& memory = m_runtime.memory();
    m_runtime.charge_bytes(length);
    const platform::SegmentWindow window = memory.window(at.segment);
    if (window.holds(at.offset, length)) return {window.base + at.offset, length};
    copy = memory.read_vector(at.segment, at.offset, length);
    return copy;
}

// The target keeps its length. Text that is too long loses its end under either justification,
// since the first `placed` characters are the ones taken.
void StringFunctions::place(StringOperand target, FarAddress from, uint16_t count, Justify justify) const {
    const uint16_t length = length_of(target);
    const uint16_t placed = std::min(count, length);
    const FarAddress at = characters(target);
    // Blanks before the text. Four characters set right in a target of 10 give a lead of 6 and
    // nothing after; set left they give a lead of 0 and 6 blanks after.
    const uint16_t lead = justify == Justify::Right ? uint16_t(length - placed) : 0;
    auto& memory = m_runtime.memory();
    m_runtime.charge_bytes(length);
    // Moved before the blanks go in: the source may overlap the target.
    memory.move_bytes({at.segment, uint16_t(at.offset + lead)}, from, placed);
    memory.fill(at.segment, at.offset, lead, BLANK);
    memory.fill(at.segment, uint16_t(at.offset + lead + placed), uint32_t(length - lead - placed), BLANK);
}

// Takes text already copied to the host, so overlap with the target is no concern. It is always
// set left, with blanks after it.
void StringFunctions::place(StringOperand target, std::span<const uint8_t> text) const {
    const uint16_t length = length_of(target);
    const uint16_t placed = uint16_t(std::min<size_t>(text.size(), length));
    const FarAddress at = characters(target);
    auto& memory = m_runtime.memory();
    m_runtime.charge_bytes(length);
    memory.write_bytes(at.segment, at.offset, text.first(placed));
    memory.fill(at.segment, uint16_t(at.offset + placed), uint32_t(length - placed), BLANK);
}

// Makes a temporary holding a, then b, and releases both. The length is checked before anything is
// allocated or released.
uint16_t StringFunctions::concatenate(uint16_t a, uint16_t b) {
    // Added in 32 bits: two long operands could exceed 65535, and a wrapped 16-bit sum would pass
    // the limit test.
    const int32_t total = int32_t(view(a).length) + view(b).length;
    if (total > LONGEST_CONCATENATION) illegal();
    if (total == 0) {
        release(a);
        release(b);
        return empty();
    }
    // Both operands stay alive while the result is allocated; their places are read after.
    const auto result = m_strings.temporaries().temp_alloc(uint16_t(total));
    m_runtime.charge_bytes(uint32_t(total));
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    uint16_t at = result.characters;
    // Each view is read inside the loop because the allocation may have moved the characters. For
    // "AB" and "CDE", `at` moves on by 2 and then by 3, filling the 5 bytes allocated.
    for (uint16_t operand : {a, b}) {
        const View v = view(operand);
        memory.move_bytes({ds, at}, {ds, v.address}, v.length);
        at = uint16_t(at + v.length);
        release(operand);
    }
    return result.descriptor;
}

// Asks string space for room straight after the target's characters and copies the source there.
// Without such room it falls back on an assignment. Whatever the path, the View used for the copy
// is taken after the last step that may move strings.
void StringFunctions::append(uint16_t source, uint16_t target) {
    auto& temporaries = m_strings.temporaries();
    auto& space = m_strings.space();
    if (int32_t(view(source).length) + view(target).length > LONGEST_CONCATENATION) illegal();
    // Torture moves the strings here too, as an allocation would.
    if (space.torture() == Torture::On) space.string_compact();
    const View text = view(source);
    // Only a live temporary may be offered for absorption. A variable's block has to survive, as
    // the variable still owns its characters.
    const auto growth = space.room_to_grow(target, text.length, temporaries.is_live_temporary(source) ? source : 0);
    // An empty target needs no concatenation, so the source itself is assigned.
    if (!growth) {
        // Anywhere else the sum is a new string, as assigning the concatenation makes it.
        m_strings.string_assign(view(target).length == 0 ? source : concatenate(target, source), target);
        return;
    }
    // Moved before the rest of the room is marked free: the source may lie in it.
    m_runtime.charge_bytes(text.length);
    m_runtime.memory().move_bytes({m_runtime.state().segment(), growth->characters},
                                  {m_runtime.state().segment(), text.address}, text.length);
    space.grow(target, *growth);
    // An absorbed source no longer has a block of its own: its space now belongs to the target or
    // to the free rest. Only its record is given up, since freeing the string would write a free
    // header into that space.
    if (growth->absorbed)
        temporaries.release_record(source);
    else
        release(source);
}

// Writes the character directly after the target's last one when room_to_grow() finds space, and
// only then lets grow() count it in the length.
void StringFunctions::append_character(int16_t code, uint16_t target) {
    if (code < 0 || code > 255) illegal();
    auto& space = m_strings.space();
    if (view(target).length >= LONGEST_CONCATENATION) illegal();
    if (space.torture() == Torture::On) space.string_compact();
    // The 0 says there is no source block to absorb. An empty target gets no room here and goes
    // through append() with a one-character temporary.
    const auto growth = space.room_to_grow(target, 1, 0);
    if (!growth) return append(chr(code), target);
    m_runtime.charge_bytes(1);
    m_runtime.memory().write8(m_runtime.state().segment(), growth->characters, uint8_t(code));
    space.grow(target, *growth);
}

// Compares the common length as unsigned bytes and lets the lengths decide a tie. The result is
// brought to -1, 0 or 1.
int StringFunctions::order(View a, View b) const {
    const uint16_t ds = m_runtime.state().segment();
    const uint16_t common = std::min(a.length, b.length);
    m_runtime.charge_bytes(common);
    // Most comparisons are short: plain RAM is compared without the general block path.
    const platform::SegmentWindow window = m_runtime.memory().window(ds);
    const int order = window.holds(a.address, common) && window.holds(b.address, common)
                          ? std::memcmp(window.base + a.address, window.base + b.address, common)
                          : m_runtime.memory().compare_bytes({ds, a.address}, {ds, b.address}, common);
    if (order != 0) return order < 0 ? -1 : 1;
    // With equal beginnings the shorter string is below: "AB" comes before "ABC". Two empty
    // strings are equal.
    return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
}

int StringFunctions::compare(uint16_t a, uint16_t b) {
    const int result = order(view(a), view(b));
    release(a);
    release(b);
    return result;
}

// Builds a View into the middle of s instead of a substring, so nothing is allocated and both
// addresses stay good until the comparison is done.
int StringFunctions::compare_mid(uint16_t s, int16_t start, int16_t n, uint16_t b) {
    if (n < 0 || start < 1) illegal();
    const View text = view(s);
    // Stays empty when start lies past the end. For "HELLO" with start 4 and n 5, the length
    // becomes min(5, 2) = 2 and the address moves on by 3, giving "LO".
    View part{0, text.address};
    if (uint16_t(start) <= text.length)
        part = {std::min<uint16_t>(uint16_t(n), uint16_t(text.length - start + 1)), uint16_t(text.address + start - 1)};
    const int result = order(part, view(b));
    release(s);
    release(b);
    return result;
}

uint16_t StringFunctions::length(uint16_t s) {
    const uint16_t n = view(s).length;
    release(s);
    return n;
}

// An empty string gives 0, because the address word of a descriptor with length 0 means nothing.
uint16_t StringFunctions::sadd(uint16_t s) {
    const View v = view(s);
    release(s);
    return v.length == 0 ? 0 : v.address;
}

// An empty string has no first character and is an illegal function call. The code is read before
// the release, while the characters are still the operand's.
uint16_t StringFunctions::asc(uint16_t s) {
    const View v = view(s);
    if (v.length == 0) illegal();
    const uint8_t code = m_runtime.memory().read8(m_runtime.state().segment(), v.address);
    release(s);
    return code;
}

uint16_t StringFunctions::asc_mid(uint16_t s, int16_t start, int16_t n) {
    if (n < 0 || start < 1) illegal();
    const View v = view(s);
    // An empty MID$ has no first character.
    if (n == 0 || uint16_t(start) > v.length) illegal();
    const uint8_t code = m_runtime.memory().read8(m_runtime.state().segment(), uint16_t(v.address + start - 1));
    release(s);
    return code;
}

// The range is checked before narrowing; otherwise 256 would quietly become character 0.
uint16_t StringFunctions::chr(int16_t code) {
    if (code < 0 || code > 255) illegal();
    return fill(1, uint8_t(code));
}

// Shared by CHR$, SPACE$ and STRING$. A count of 0 gives the shared empty descriptor without
// allocating.
uint16_t StringFunctions::fill(int16_t count, uint8_t character) {
    if (count < 0) illegal();
    if (count == 0) return empty();
    const auto result = m_strings.temporaries().temp_alloc(uint16_t(count));
    m_runtime.charge_bytes(uint16_t(count));
    m_runtime.memory().fill(m_runtime.state().segment(), result.characters, uint16_t(count), character);
    return result.descriptor;
}

// An empty s is an error even when count is 0, because it is tested first. The character is
// fetched before s is released and before fill() allocates.
uint16_t StringFunctions::string_of(int16_t count, uint16_t s) {
    const View v = view(s);
    if (v.length == 0) illegal();
    if (count < 0) illegal();
    const uint8_t character = m_runtime.memory().read8(m_runtime.state().segment(), v.address);
    release(s);
    return fill(count, character);
}

// A count beyond the length gives the whole string. When nothing is left, s is released here;
// otherwise substring() is handed s and no release follows.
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
    // The offset counts from 0: the right 2 characters of "HELLO" start at 5 - 2 = 3.
    return m_strings.temporaries().substring(s, uint16_t(length - k), k);
}

// start counts from 1 and substring() from 0. For "HELLO" with start 4 and n 9, k is min(9, 2) = 2
// at offset 3. A start past the end gives an empty string, not an error.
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

// The search sits in a lambda so that its several early results all pass through the two releases
// below. An empty text gives 0 even for an empty pattern; an empty pattern is otherwise found at
// start, if start is within the text.
uint16_t StringFunctions::instr(int16_t start, uint16_t s, uint16_t pattern) {
    if (start < 1) illegal();
    const uint16_t ds = m_runtime.state().segment();
    const View text = view(s), wanted = view(pattern);
    const auto position = [&]() -> uint16_t {
        if (text.length == 0) return 0;
        if (wanted.length == 0) return uint16_t(start) <= text.length ? uint16_t(start) : 0;
        // The last position at which the pattern still fits, signed because the pattern may be
        // longer than the text. A text of 6 and a pattern of 2 give 5, so a start of 6 ends the
        // search at once.
        const int32_t last = int32_t(text.length) - int32_t(wanted.length) + 1;
        if (last - (start - 1) <= 0) return 0;
        std::vector<uint8_t> copy;
        const auto needle = host_bytes({ds, wanted.address}, wanted.length, copy);
        const uint16_t from = uint16_t(start - 1);
        m_runtime.charge_bytes(uint32_t(text.length - from));
        const auto found =
            m_runtime.memory().find_bytes({ds, uint16_t(text.address + from)}, uint32_t(text.length - from), needle);
        // The find is relative to `from`. Looking for "NA" in "BANANA" from 4 searches "ANA",
        // finds offset 1 and returns 1 + 3 + 1 = 5.
        return found ? uint16_t(*found + from + 1) : 0;
    }();
    release(s);
    release(pattern);
    return position;
}

// Changes the string that substring() returns, so a variable passed as s keeps its text. An empty
// s is returned as it came. The view is taken from the new string after the allocation.
uint16_t StringFunctions::change_case(uint16_t s, bool upper) {
    const uint16_t length = view(s).length;
    if (length == 0) return s;
    const uint16_t copy = m_strings.temporaries().substring(s, 0, length);
    const View v = view(copy);
    const uint16_t ds = m_runtime.state().segment();
    m_runtime.charge_bytes(v.length);
    std::vector<uint8_t> text = m_runtime.memory().read_vector(ds, v.address, v.length);
    const uint8_t first = upper ? 'a' : 'A', last = upper ? 'z' : 'Z';
    // Only the 26 unaccented letters change. Within the tested range the case bit has a known
    // state, so flipping it converts: 'a' is 0x61 and becomes 0x41.
    for (uint8_t& c : text)
        if (c >= first && c <= last) c = uint8_t(c ^ CASE_BIT);
    m_runtime.memory().write_bytes(ds, v.address, text);
    return copy;
}

// Removes blanks only, not tabs or zero bytes. The span is used up before substring() is called,
// which may move the characters.
uint16_t StringFunctions::trim(uint16_t s, bool leading) {
    const View v = view(s);
    if (v.length == 0) return s;
    std::vector<uint8_t> copy;
    const auto text = host_bytes({m_runtime.state().segment(), v.address}, v.length, copy);
    const auto not_blank = [](uint8_t c) { return c != BLANK; };
    const auto first = std::ranges::find_if(text, not_blank);
    if (first == text.end()) {
        release(s);
        return empty();
    }
    // base() of the reverse find is one past the last character that is not blank. In "  AB "
    // first is at 2 and last at 4: LTRIM$ takes 2 to 5, RTRIM$ takes 0 to 4.
    const auto last = std::ranges::find_if(text.rbegin(), text.rend(), not_blank).base();
    const auto from = uint16_t(leading ? first - text.begin() : 0);
    const auto to = uint16_t(leading ? text.size() : size_t(last - text.begin()));
    return m_strings.temporaries().substring(s, from, uint16_t(to - from));
}

// The three characters are the low byte of the type code and then the address as a word.
uint16_t StringFunctions::varptr_string(uint16_t address, uint16_t type_code) {
    const auto result = m_strings.temporaries().temp_alloc(3);
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    memory.write8(ds, result.characters, uint8_t(type_code));
    memory.write16(ds, uint16_t(result.characters + 1), address);
    return result.descriptor;
}

// Overwrites characters in place, so the target's length and descriptor stay as they are. An empty
// target is an error, since no start lies within it.
void StringFunctions::mid_statement(StringOperand target, uint16_t source, int16_t n, int16_t start) {
    const uint16_t target_length = length_of(target);
    if (start < 1 || n < 0 || uint16_t(start) > target_length) illegal();
    const View text = view(source);
    // Limited by the count, the room from start to the end, and the source. A target of 10 with
    // start 8, n 5 and a source of 4 gives min(5, 3, 4) = 3.
    const auto k = std::min({uint16_t(n), uint16_t(target_length - start + 1), text.length});
    const FarAddress at = characters(target);
    m_runtime.charge_bytes(k);
    m_runtime.memory().move_bytes({at.segment, uint16_t(at.offset + start - 1)},
                                  {m_runtime.state().segment(), text.address}, k);
    release(source);
}

void StringFunctions::set_justified(uint16_t source, StringOperand target, bool right_justify) {
    const View text = view(source);
    place(target, {m_runtime.state().segment(), text.address}, text.length,
          right_justify ? Justify::Right : Justify::Left);
    release(source);
}

// A variable-length target gets a real assignment, with a fixed-length source first made into a
// temporary. A fixed-length target is overwritten in place, and only a source that has a
// descriptor needs releasing.
void StringFunctions::fixed_assign(StringOperand source, StringOperand target) {
    if (target.length == 0) {
        const uint16_t value = source.length == 0
                                   ? source.address.offset
                                   : m_strings.temporaries().temporary_from_bytes(source.address, source.length);
        m_strings.string_assign(value, target.address.offset);
        return;
    }
    place(target, characters(source), length_of(source), Justify::Left);
    if (source.length == 0) release(source.address.offset);
}

// Gives a temporary for either kind of source, so the caller's string is left as it is.
uint16_t StringFunctions::fixed_value(StringOperand source) {
    if (source.length == 0) return m_strings.temporaries().copy_to_temporary(source.address.offset);
    return m_strings.temporaries().temporary_from_bytes(source.address, source.length);
}

// Two variables are exchanged through their descriptors. When a fixed-length string takes part,
// characters must be copied, because its place and length cannot change.
void StringFunctions::swap(StringOperand a, StringOperand b) {
    if (a.length == 0 && b.length == 0) {
        m_strings.exchange(a.address.offset, b.address.offset);
        return;
    }
    if (a.length != 0 && b.length != 0) {
        // Saved first because placing b into a overwrites it. With lengths 3 and 5, a gets the
        // first 3 characters of b, and b gets the 3 saved ones and 2 blanks.
        const std::vector<uint8_t> first = bytes(a);
        place(a, characters(b), b.length, Justify::Left);
        place(b, first);
        return;
    }
    // One of each: the variable takes all the fixed bytes, the fixed string the variable's
    // former value, cut or padded.
    const StringOperand fixed = a.length != 0 ? a : b;
    const StringOperand variable = a.length != 0 ? b : a;
    // Read before the assignment below replaces the variable's string.
    const std::vector<uint8_t> former = bytes(variable);
    m_strings.string_assign(m_strings.temporaries().temporary_from_bytes(fixed.address, fixed.length),
                            variable.address.offset);
    place(fixed, former);
}

// Each lambda's parameters state the order in which the routine takes its arguments, which need
// not be the method's own way of grouping them.
void StringFunctions::bind_routines() {
    auto& rt = m_runtime;
    rt.bind(routine::CONCATENATE, far_routine([this](uint16_t a, uint16_t b) { return concatenate(a, b); }));
    rt.bind(routine::STRING_APPEND, far_routine([this](uint16_t source, uint16_t target) { append(source, target); }));
    rt.bind(routine::STRING_APPEND_CHARACTER,
            far_routine([this](int16_t code, uint16_t target) { append_character(code, target); }));
    rt.bind(routine::STRING_COMPARE,
            far_routine([this](uint16_t a, uint16_t b) { return order_flags(compare(a, b)); }));
    rt.bind(routine::STRING_COMPARE_MID, far_routine([this](uint16_t s, int16_t start, int16_t n, uint16_t b) {
                return order_flags(compare_mid(s, start, n, b));
            }));
    rt.bind(routine::LEN, far_routine([this](uint16_t s) { return length(s); }));
    rt.bind(routine::SADD, far_routine([this](uint16_t s) { return sadd(s); }));
    rt.bind(routine::ASC, far_routine([this](uint16_t s) { return asc(s); }));
    rt.bind(routine::ASC_MID,
            far_routine([this](uint16_t s, int16_t start, int16_t n) { return asc_mid(s, start, n); }));
    rt.bind(routine::CHR, far_routine([this](int16_t n) { return chr(n); }));
    rt.bind(routine::SPACE, far_routine([this](int16_t n) { return fill(n, BLANK); }));
    // Only the low byte of the code counts: 321, or 0x141, gives character 65. CHR$ rejects such a
    // value instead.
    rt.bind(routine::STRING_OF_CODE, far_routine([this](int16_t n, uint16_t code) { return fill(n, uint8_t(code)); }));
    rt.bind(routine::STRING_OF_STRING, far_routine([this](int16_t n, uint16_t s) { return string_of(n, s); }));
    rt.bind(routine::LEFT, far_routine([this](uint16_t s, int16_t n) { return left(s, n); }));
    rt.bind(routine::RIGHT, far_routine([this](uint16_t s, int16_t n) { return right(s, n); }));
    rt.bind(routine::MID, far_routine([this](uint16_t s, int16_t start, int16_t n) { return mid(s, start, n); }));
    // The form without a start position searches from 1.
    rt.bind(routine::INSTR, far_routine([this](uint16_t s, uint16_t p) { return instr(1, s, p); }));
    rt.bind(routine::INSTR_FROM,
            far_routine([this](int16_t start, uint16_t s, uint16_t p) { return instr(start, s, p); }));
    rt.bind(routine::UCASE, far_routine([this](uint16_t s) { return change_case(s, true); }));
    rt.bind(routine::LCASE, far_routine([this](uint16_t s) { return change_case(s, false); }));
    rt.bind(routine::LTRIM, far_routine([this](uint16_t s) { return trim(s, true); }));
    rt.bind(routine::RTRIM, far_routine([this](uint16_t s) { return trim(s, false); }));
    rt.bind(routine::VARPTR_STRING,
            far_routine([this](uint16_t address, uint16_t type) { return varptr_string(address, type); }));
    // The far address and the length become one StringOperand, so a length of 0 lets the same
    // routine work on a variable-length string. The count comes before the start.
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
