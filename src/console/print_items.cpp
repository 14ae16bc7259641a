/*
 * Writes the items of PRINT, WRITE, LPRINT and PRINT USING to whichever channel is active. Start
 * routines set bits in the print mode byte and may change the channel or set a formatter; each
 * item is then written according to those bits, followed by its separator. An End separator, or a
 * direct call, reaches print_statement_end, which puts mode, formatter and channel back for the
 * next statement.
 */
#include "console/print_items.h"

#include <algorithm>
#include <array>

#include "abi/errors.h"
#include "abi/routines.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/temporaries.h"

namespace basrun::console {

namespace {

constexpr uint8_t QUOTE = '"';
constexpr uint8_t COMMA = ',';
constexpr std::array<uint8_t, UNLIMITED_WIDTH> BLANKS = [] {
    std::array<uint8_t, UNLIMITED_WIDTH> blanks{};
    blanks.fill(BLANK);
    return blanks;
}();

namespace routine = abi::routine;

// Evaluates to the table entry for one type and separator; End leaves the switch and takes the
// final return.
constexpr uint16_t routine_for(ValueType type, SeparatorCode separator) {
    const auto& routines = abi::PRINT_ITEM_ROUTINES[size_t(type)];
    switch (separator) {
        case SeparatorCode::Comma: return routines.comma;
        case SeparatorCode::Semicolon: return routines.semicolon;
        case SeparatorCode::End: break;
    }
    return routines.end;
}

constexpr SeparatorCode SEPARATORS[] = {SeparatorCode::Comma, SeparatorCode::Semicolon, SeparatorCode::End};

}  // namespace

PrintItems::PrintItems(core::Runtime& runtime, strings::TemporaryPool& temporaries, PrintChannel& console_channel)
    : m_runtime(runtime), m_temporaries(temporaries), m_console_channel(console_channel), m_channel(&console_channel) {}

bool PrintItems::writing() const { return (m_runtime.state().print_mode() & print_mode::WRITE) != 0; }

UsingFormatter* PrintItems::begin_item(ValueType type, SeparatorCode separator) {
    auto& s = m_runtime.state();
    s.set_print_value_type(uint8_t(type));
    s.set_print_separator(uint8_t(separator));
    // The mode byte lies in emulated memory: without a USING start it cannot bring a formatter.
    return (s.print_mode() & print_mode::USING) != 0 ? m_using : nullptr;
}

// For 5, PRINT writes " 5 " and WRITE writes "5". With a formatter set, the formatter does all the
// output and only the separator is handled here.
void PrintItems::print_number(double value, ValueType type, SeparatorCode separator) {
    if (UsingFormatter* formatter = begin_item(type, separator)) {
        formatter->format_number(value, type);
        this->separator(separator);
        return;
    }
    auto& s = m_runtime.state();
    std::string text = number_to_text(value, type);
    if (writing()) {
        if (!text.empty() && text.front() == char(BLANK)) text.erase(0, 1);
    } else {
        text.push_back(char(BLANK));
        // The trailing blank counts towards the fit, so a number moves to a new line even when
        // only that blank would not fit.
        m_channel->channel_fit(uint16_t(text.size()));
    }
    m_runtime.memory().write_bytes(s.segment(), core::state::number_text,
                                   {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Channels take strings by descriptor, so the number gets one in emulated memory. Buffer and
    // descriptor are shared by all numbers, so the text must go out before the next one is
    // formatted.
    const strings::StringDescriptor descriptor(m_runtime.memory(), s.segment(), core::state::number_descriptor);
    descriptor.set(uint16_t(text.size()), core::state::number_text);
    m_channel->channel_put_string(descriptor.location());
    this->separator(separator);
}

void PrintItems::print_string(uint16_t descriptor, SeparatorCode separator) {
    if (UsingFormatter* formatter = begin_item(ValueType::String, separator)) {
        formatter->format_string(descriptor);
        this->separator(separator);
        return;
    }
    if (writing()) {
        m_channel->channel_put_char(QUOTE);
        m_channel->channel_put_string(descriptor);
        m_channel->channel_put_char(QUOTE);
    } else {
        const strings::StringDescriptor string(m_runtime.memory(), m_runtime.state().segment(), descriptor);
        m_channel->channel_fit(string.length());
        m_channel->channel_put_string(descriptor);
    }
    // Freed only after the channel has written it, since the text belongs to the descriptor until
    // then.
    m_temporaries.free_if_temporary(descriptor);
    this->separator(separator);
}

void PrintItems::separator(SeparatorCode separator) {
    switch (separator) {
        case SeparatorCode::End:
            // The newline must come before the statement end, which may switch the active channel
            // back to the console.
            m_channel->channel_newline();
            print_statement_end();
            return;
        case SeparatorCode::Semicolon:
            if (writing()) m_channel->channel_put_char(COMMA);
            return;
        case SeparatorCode::Comma:
            if (writing()) {
                m_channel->channel_put_char(COMMA);
                return;
            }
            // The pad runs from one blank to a whole zone, never 0, so a comma at the start of a
            // zone skips that zone.
            const uint8_t pad = uint8_t(PRINT_ZONE_WIDTH - m_channel->channel_column() % PRINT_ZONE_WIDTH);
            // Asks for room for the pad and the complete zone after it. If there is none, the new
            // line already puts the column at a zone start and no blanks are needed.
            if (!m_channel->channel_fit(uint16_t(pad + PRINT_ZONE_WIDTH))) put_blanks(pad);
            return;
    }
}

void PrintItems::put_blanks(uint16_t count) {
    while (count != 0) {
        // A count of 600 goes out as 255, 255 and 90.
        const uint16_t part = std::min<uint16_t>(count, uint16_t(BLANKS.size()));
        m_channel->channel_put_raw(std::span(BLANKS).first(part));
        count = uint16_t(count - part);
    }
}

// SPC and TAB count modulo the line width; a width of 0, found only in damaged state, counts
// as 1.
uint8_t PrintItems::line_width() const { return std::max<uint8_t>(m_channel->channel_width(), 1); }

void PrintItems::spc(int16_t n) {
    const uint8_t width = line_width();
    // Negative counts give nothing; at width 80, 85 gives 5 blanks and 80 gives none.
    put_blanks(uint16_t(n < 0 ? 0 : n % width));
}

void PrintItems::tab(int16_t n) {
    const uint8_t width = line_width();
    // TAB columns start at 1 and channel columns at 0: TAB(10) aims at 9, TAB(85) at width 80 aims
    // at 4, and 0 or less aims at 0.
    const int target = n - 1 < 0 ? 0 : (n - 1) % width;
    int column = m_channel->channel_column();
    // A target already passed is reached on the next line; a target equal to the column writes
    // nothing.
    if (target < column) {
        m_channel->channel_newline();
        column = 0;
    }
    put_blanks(uint16_t(target - column));
}

// Only sets the bit; the channel stays as it is, so WRITE works on the console and on a file
// chosen beforehand.
void PrintItems::write_start() {
    auto& s = m_runtime.state();
    s.set_print_mode(uint8_t(s.print_mode() | print_mode::WRITE));
}

void PrintItems::print_file_start(int16_t file_number) {
    if (m_files == nullptr) core::raise_error(m_runtime, abi::error::BAD_FILE_NAME_OR_NUMBER);
    // Fetched before the channel or the mode changes, so an error raised in the call leaves both
    // as they were.
    PrintChannel& channel = m_files->print_file_start(file_number);
    auto& s = m_runtime.state();
    m_channel = &channel;
    s.set_print_mode(uint8_t(s.print_mode() | print_mode::FILE));
}

void PrintItems::lprint_start() {
    if (m_files == nullptr) m_runtime.not_implemented("LPRINT without the files component");
    PrintChannel& channel = m_files->lprint_start();
    auto& s = m_runtime.state();
    m_channel = &channel;
    s.set_print_mode(uint8_t(s.print_mode() | print_mode::PRINTER));
}

// begin_item needs both the pointer and the mode bit, so they are set together here.
void PrintItems::start_using(UsingFormatter& formatter) {
    auto& s = m_runtime.state();
    m_using = &formatter;
    s.set_print_mode(uint8_t(s.print_mode() | print_mode::USING));
}

// The order matters: the formatter and the active channel finish first, then the console channel
// returns, and the mode byte is cleared last because the test above it still reads it.
void PrintItems::print_statement_end() {
    auto& s = m_runtime.state();
    if (m_using) m_using->using_end();
    m_using = nullptr;
    // A character device's last character goes out before the file stops being current.
    m_channel->channel_statement_end();
    s.set_current_file(0);
    if ((s.print_mode() & (print_mode::FILE | print_mode::WRITE | print_mode::PRINTER)) != 0)
        m_channel = &m_console_channel;
    s.set_print_mode(0);
}

void PrintItems::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    // Binds five value types for each of the three separators. sep is captured by value because
    // the loop variable is gone when the routines run.
    for (const SeparatorCode sep : SEPARATORS) {
        rt.bind(routine_for(ValueType::Integer, sep),
                far_routine([this, sep](int16_t v) { print_number(v, ValueType::Integer, sep); }));
        rt.bind(routine_for(ValueType::Long, sep),
                far_routine([this, sep](int32_t v) { print_number(v, ValueType::Long, sep); }));
        rt.bind(routine_for(ValueType::Single, sep),
                far_routine([this, sep](float v) { print_number(v, ValueType::Single, sep); }));
        rt.bind(routine_for(ValueType::Double, sep),
                far_routine([this, sep](double v) { print_number(v, ValueType::Double, sep); }));
        rt.bind(routine_for(ValueType::String, sep),
                far_routine([this, sep](uint16_t descriptor) { print_string(descriptor, sep); }));
    }
    rt.bind(routine::SPC, far_routine([this](int16_t n) { spc(n); }));
    rt.bind(routine::TAB, far_routine([this](int16_t n) { tab(n); }));
    rt.bind(routine::WRITE_START, far_routine([this] { write_start(); }));
    rt.bind(routine::PRINT_FILE_START, far_routine([this](int16_t n) { print_file_start(n); }));
    rt.bind(routine::LPRINT_START, far_routine([this] { lprint_start(); }));
    // The address is kept for fill_hook_slots, which must therefore run after this method.
    m_statement_end_hook = rt.bind_direct_routine("PRINT statement end", [this] { print_statement_end(); });
}

// Gives the hook slot a way to reach print_statement_end, so a statement cut short can still have
// its channel, mode and formatter reset.
void PrintItems::fill_hook_slots() {
    m_runtime.state().set_far_at(core::hook_slot(core::HookSlot::ErrorPrintStatementEnd), m_statement_end_hook);
}

}  // namespace basrun::console
