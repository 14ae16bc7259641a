/*
 * Sends each PRINT USING item through the next field of a private copy of the format. using_start
 * makes the copy and registers with PrintItems, which then hands over the items and, at the
 * statement's end, calls using_end. Each item consumes the pending field and then scans ahead, so
 * the literal text after a field is written at once, even if no item follows. A scan that meets
 * the end leaves nothing pending, and the next item starts the format again.
 */
#include "console/print_using.h"

#include <algorithm>
#include <string>
#include <utility>

#include "abi/errors.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::console {

namespace {

constexpr uint8_t OVERFLOW_MARKER = '%';

}  // namespace

void PrintUsing::using_start(uint16_t format) {
    // The assignment comes before start_using, because the first item already reads its field from
    // this copy.
    m_strings.string_assign(format, core::state::using_format);
    m_runtime.state().set_using_remaining(0);
    m_pending.reset();
    m_print_items.start_using(*this);
}

void PrintUsing::using_end() {
    // The copy goes with the statement, so that nothing that resets string space between two
    // statements can leave the descriptor naming a string that is gone.
    m_strings.erase(core::state::using_format);
    const strings::StringDescriptor copy(m_runtime.memory(), m_runtime.state().segment(), core::state::using_format);
    copy.set(0, 0);
    m_pending.reset();
}

// Address and length are read from the descriptor anew for every scan, so no pointer into string
// memory is held between items. The span views m_format and is good until the next call.
std::span<const uint8_t> PrintUsing::format() {
    const strings::StringDescriptor copy(m_runtime.memory(), m_runtime.state().segment(), core::state::using_format);
    m_format.resize(copy.length());
    m_runtime.memory().read_bytes(m_runtime.state().segment(), copy.address(), m_format);
    return m_format;
}

std::optional<UsingField> PrintUsing::scan(ScanFrom from) {
    const auto characters = format();
    if (characters.empty()) illegal_function_call();
    auto& s = m_runtime.state();
    // The state keeps the characters left, not an index: with 10 characters and 6 left the scan
    // resumes at 4. The min keeps the subtraction from going below zero.
    const size_t remaining = std::min<size_t>(s.using_remaining(), characters.size());
    const size_t position = from == ScanFrom::Start ? 0 : characters.size() - remaining;
    std::string literals;
    const ScanResult result = scan_next_field(characters, position, literals);
    PrintChannel& channel = m_print_items.channel();
    for (const char c : literals) channel.channel_put_char(uint8_t(c));
    if (result.outcome == ScanOutcome::TooWide) illegal_function_call();
    if (result.outcome == ScanOutcome::EndOfFormat) {
        s.set_using_remaining(uint16_t(characters.size()));
        return std::nullopt;
    }
    s.set_using_remaining(uint16_t(characters.size() - result.next));
    return result.field;
}

UsingField PrintUsing::take_field() {
    if (!m_pending) {
        m_pending = scan(ScanFrom::Start);
        // The format holds no field at all.
        if (!m_pending) illegal_function_call();
    }
    // The exchange empties m_pending, so one field can never serve two items.
    return *std::exchange(m_pending, std::nullopt);
}

void PrintUsing::format_number(double value, ValueType type) {
    const UsingField field = take_field();
    if (field.kind != UsingFieldKind::Numeric) type_mismatch();
    const std::string text = format_using_number(value, type, field);
    std::span<const uint8_t> characters(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    PrintChannel& channel = m_print_items.channel();
    if (characters.front() == OVERFLOW_MARKER) {
        channel.channel_put_char(OVERFLOW_MARKER);
        characters = characters.subspan(1);
    }
    channel.channel_put_raw(characters);
    m_pending = scan(ScanFrom::ScanPosition);
}

void PrintUsing::format_string(uint16_t descriptor) {
    const UsingField field = take_field();
    if (field.kind != UsingFieldKind::String) type_mismatch();
    // The length is taken before the descriptor is freed, since the padding still needs it. In a
    // field of width 5, a string of 3 gets 2 blanks and one of 8 is cut to 5.
    const uint16_t length =
        strings::StringDescriptor(m_runtime.memory(), m_runtime.state().segment(), descriptor).length();
    m_print_items.channel().channel_put_chars(descriptor, std::min(length, field.width));
    m_strings.temporaries().free_if_temporary(descriptor);
    if (field.width != WHOLE_STRING && length < field.width) m_print_items.put_blanks(uint16_t(field.width - length));
    m_pending = scan(ScanFrom::ScanPosition);
}

void PrintUsing::illegal_function_call() const { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

void PrintUsing::type_mismatch() const { core::raise_error(m_runtime, abi::error::TYPE_MISMATCH); }

void PrintUsing::bind_routines() {
    m_runtime.bind(abi::routine::PRINT_USING_START,
                   platform::far_routine([this](uint16_t format) { using_start(format); }));
}

}  // namespace basrun::console
