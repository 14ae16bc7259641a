/*
 * Runs the statements that fill variables from typed lines, files or DATA, along with VAL and
 * INPUT$. A statement first sets the value source: console input parses its whole line into
 * m_values, file input keeps a reader, and without either the source is the module's DATA.
 * Compiled code then calls an assign routine for each variable, and input_statement_end puts the
 * source back to DATA. m_source and the state's input mode have to change together. An error in a
 * typed value is caught by the error override and sent to retry_after_error, which re-enters the
 * statement from its saved frame.
 */
#include "console/input_statements.h"

#include <algorithm>

#include "abi/errors.h"
#include "abi/module_formats.h"
#include "abi/routines.h"
#include "console/keyboard.h"
#include "console/print_items.h"
#include "console/text_screen.h"
#include "core/basic_error.h"
#include "core/hook_lists.h"
#include "core/message_table.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::console {

namespace {

namespace routine = abi::routine;
namespace type_list = abi::input_type_list;
using platform::FarAddress;

constexpr uint8_t QUESTION[] = {'?', ' '};
// Offsets from BP in a far routine's frame: the caller's BP lies at 0, the return offset at 2 and
// the return segment at 4.
constexpr uint16_t FRAME_RETURN_SEGMENT = 4;
constexpr uint16_t FRAME_RETURN_ADDRESS = 2;
// More variables than any statement could name: a damaged list stops here.
constexpr uint16_t TYPE_LIST_LIMIT = 1024;
constexpr int16_t KEYBOARD = 0;
constexpr int16_t KEYBOARD_TOO = 255;
constexpr size_t LONGEST_STRING = 32767;

bool known_type(uint8_t code) {
    return code == uint8_t(TypeCode::Integer) || code == uint8_t(TypeCode::Long) || code == uint8_t(TypeCode::Single) ||
           code == uint8_t(TypeCode::Double) || code == uint8_t(TypeCode::String);
}

}  // namespace

InputStatements::InputStatements(core::Runtime& runtime, strings::Strings& strings,
                                 strings::StringFunctions& string_functions, TextScreen& screen,
                                 PrintItems& print_items, Keyboard& keyboard, LineEditor& editor,
                                 std::function<void()> seed_typed)
    : m_runtime(runtime),
      m_strings(strings),
      m_string_functions(string_functions),
      m_screen(screen),
      m_print_items(print_items),
      m_keyboard(keyboard),
      m_editor(editor),
      m_data(runtime),
      m_seed_typed(std::move(seed_typed)) {}

// Each module has its own DATA, found by code segment. The far call pushed the caller's segment,
// so it is read from the frame, which requires BP to still point at the routine's own frame
// record.
uint16_t InputStatements::caller_code_segment(platform::Cpu& cpu) const {
    auto& regs = cpu.regs();
    return m_runtime.memory().read16(regs.ss(), uint16_t(regs.bp() + FRAME_RETURN_SEGMENT));
}

void InputStatements::write_text(uint16_t descriptor) {
    auto& memory = m_runtime.memory();
    const uint16_t ds = m_runtime.state().segment();
    const strings::StringDescriptor text(memory, ds, descriptor);
    const uint16_t length = text.length(), address = text.address();
    for (uint16_t i = 0; i < length; ++i) m_screen.console_put_char(memory.read8(ds, uint16_t(address + i)));
}

void InputStatements::write_message(uint16_t number) {
    for (const char c : core::message_text(m_runtime.memory(), m_runtime.message_table(), number))
        m_screen.console_put_char(uint8_t(c));
}

// With standard output redirected and the keyboard typing, the screen that showed the typing
// gets its line end too.
void InputStatements::newline_after_enter() {
    auto& s = m_runtime.state();
    m_screen.console_put_char(CARRIAGE_RETURN);
    const uint8_t flags = s.console_flags();
    if ((flags & core::console_flag::STDOUT_REDIRECTED) && !(flags & core::console_flag::STDIN_REDIRECTED)) {
        s.set_console_flags(uint8_t(flags | core::console_flag::LINE_EDITOR_ECHO));
        m_screen.console_put_char(CARRIAGE_RETURN);
        s.set_console_flags(flags);
    }
}

// Parses the line into m_values, one value for each type. A value that cannot be parsed raises an
// error; a wrong number of values only returns false, and the caller asks again.
bool InputStatements::parse_line(std::span<const uint8_t> line, std::span<const TypeCode> types) {
    auto& s = m_runtime.state();
    m_values.clear();
    size_t at = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // The parse runs one nesting level deeper with the override set, so an error goes to
        // retry_after_error, which can free the temporaries from that level up. Both are put back
        // after each item, so later errors take the normal path.
        m_parse_level = s.nesting_level();
        s.set_nesting_level(uint16_t(m_parse_level + 1));
        s.set_error_override(m_retry_routine);
        const ParsedItem item = parse_item(line, at, types[i]);
        if (item.error != 0) core::raise_error(m_runtime, item.error);
        s.set_error_override({});
        s.set_nesting_level(m_parse_level);
        m_values.push_back({item.value, core::state::line_buffer});
        const bool last = i + 1 == types.size();
        // For two variables, "1" fails at the first item, which ends the line too early, and
        // "1,2,3" at the second, which is followed by a comma instead of the end.
        if (item.terminator != (last ? 0 : abi::data_list::ITEM_SEPARATOR)) return false;
        at = item.next + 1;
    }
    return true;
}

// Prompts until a line parses completely, then leaves the values for the assign calls. No variable
// is touched before the whole line is accepted, so a repeated prompt never follows a half-done
// assignment.
void InputStatements::run_console_input(uint16_t prompt, uint8_t flags, std::span<const TypeCode> types) {
    auto& s = m_runtime.state();
    s.set_current_file(0);
    for (;;) {
        write_text(prompt);
        if (!(flags & type_list::NO_QUESTION))
            for (const uint8_t c : QUESTION) m_screen.console_put_char(c);
        m_editor.line_editor();
        if (!(flags & type_list::KEEP_LINE)) newline_after_enter();
        if (parse_line(m_editor.line(), types)) break;
        m_screen.console_put_char(CARRIAGE_RETURN);
        write_message(abi::message::REDO_FROM_START);
        m_screen.console_put_char(CARRIAGE_RETURN);
    }
    // The prompt is freed only now, as each round of the loop, and a restart after an error,
    // writes it again.
    m_strings.temporaries().free_if_temporary(prompt);
    m_source = ValueSource::ConsoleValues;
    m_next_value = 0;
    s.set_input_mode(uint8_t(InputMode::Console));
}

// error_override: the parse raised `error_code`. The messages, then the statement from its
// prompt: the frame record the statement's call linked still holds the caller's BP and return
// address, with the arguments above them.
void InputStatements::retry_after_error() {
    auto& s = m_runtime.state();
    // Cleared first, so that an error while the messages are written does not come back here.
    s.set_error_override({});
    m_strings.temporaries().free_temporaries_from_level(int16_t(m_parse_level + 1));
    s.set_nesting_level(m_parse_level);
    m_values.clear();
    m_screen.console_put_char(CARRIAGE_RETURN);
    write_message(abi::basic_error_message(uint8_t(s.error_code())));
    m_screen.console_put_char(CARRIAGE_RETURN);
    write_message(abi::message::REDO_FROM_START);
    m_screen.console_put_char(CARRIAGE_RETURN);

    auto& cpu = m_runtime.cpu();
    auto& regs = cpu.regs();
    // The stack is put back to the moment of entry: with the record at 0x0F00, BP is reloaded from
    // there and SP becomes 0x0F02, where the return offset lies. The far return address takes four
    // bytes, so the arguments start at 0x0F06, and the routine set in CS:IP finds them as on the
    // first call.
    const uint16_t record = s.input_restart();
    regs.bp() = m_runtime.memory().read16(regs.ss(), record);
    regs.sp() = uint16_t(record + FRAME_RETURN_ADDRESS);
    regs.cs() = m_restart_routine.segment;
    regs.ip = m_restart_routine.offset;
}

void InputStatements::input(platform::Cpu& cpu, uint16_t prompt, FarAddress list) {
    auto& memory = m_runtime.memory();
    // Saved before the line is parsed, since retry_after_error rebuilds the stack from this BP and
    // re-enters the routine looked up on the next line.
    m_runtime.state().set_input_restart(cpu.regs().bp());
    m_restart_routine = m_runtime.routine_address(routine::INPUT);
    const uint16_t count = memory.read16(list.segment, uint16_t(list.offset + type_list::COUNT));
    const uint8_t flags = memory.read8(list.segment, uint16_t(list.offset + type_list::FLAGS));
    // The stored count is one more than the number of variables: 4 means three variables, while 0
    // and 1 both mean none.
    const uint16_t variables = std::min<uint16_t>(count == 0 ? 0 : uint16_t(count - 1), TYPE_LIST_LIMIT);
    std::vector<TypeCode> types;
    for (uint16_t i = 0; i < variables; ++i) {
        const uint8_t code = memory.read8(list.segment, uint16_t(list.offset + type_list::TYPES + i));
        if (!known_type(code)) m_runtime.state_damaged("an INPUT type list names type code " + std::to_string(code));
        types.push_back(TypeCode(code));
    }
    run_console_input(prompt, flags, types);
}

// Takes the line whole, without parse_item, so commas and quotes stay in the text. The value is
// stored at once through the target operand, with no assign call to follow.
void InputStatements::line_input(uint16_t prompt, strings::StringOperand target, uint16_t flags) {
    auto& s = m_runtime.state();
    if (m_source == ValueSource::FileItems) {
        m_strings.temporaries().free_if_temporary(prompt);
        const auto line = read_file_line(*m_file);
        if (!line) core::raise_error(m_runtime, abi::error::INPUT_PAST_END_OF_FILE);
        store_text(*line, target.address, target.length);
        input_statement_end();
        return;
    }
    s.set_current_file(0);
    write_text(prompt);
    const uint16_t length = m_editor.line_editor();
    if (!(flags & type_list::KEEP_LINE)) newline_after_enter();
    store(TypeCode::String, {TextSlice{0, length}, core::state::line_buffer}, target.address, target.length);
    m_strings.temporaries().free_if_temporary(prompt);
}

// Gives the next value of the current source to one variable. Console values are taken in call
// order, and a call beyond the last one raises an error. File items are cut from the stream only
// now, so earlier variables keep their new values if a later item fails.
void InputStatements::assign(platform::Cpu& cpu, TypeCode type, FarAddress target, uint16_t length) {
    if (m_source == ValueSource::ConsoleValues) {
        if (m_next_value >= m_values.size()) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
        store(type, m_values[m_next_value++], target, length);
        return;
    }
    if (m_source == ValueSource::FileItems) return assign_file_item(type, target, length);
    // READ has no start call: with no input statement open, the value comes from the DATA of the
    // calling module.
    const DataItem item = m_data.read(caller_code_segment(cpu), type);
    store(type, {item.value, item.text}, target, length);
}

// Writes a value of exactly the given type; nothing is converted here, since parse_item was
// already asked for that type. Any other alternative raises a type mismatch.
void InputStatements::store(TypeCode type, const Value& value, FarAddress target, uint16_t length) {
    auto& memory = m_runtime.memory();
    const auto mismatch = [&] { core::raise_error(m_runtime, abi::error::TYPE_MISMATCH); };
    switch (type) {
        case TypeCode::Integer:
            if (!std::holds_alternative<int16_t>(value.value)) mismatch();
            memory.write16(target.segment, target.offset, uint16_t(std::get<int16_t>(value.value)));
            return;
        case TypeCode::Long:
            if (!std::holds_alternative<int32_t>(value.value)) mismatch();
            memory.write32(target.segment, target.offset, uint32_t(std::get<int32_t>(value.value)));
            return;
        case TypeCode::Single:
            if (!std::holds_alternative<float>(value.value)) mismatch();
            memory.write_single(target.segment, target.offset, std::get<float>(value.value));
            return;
        case TypeCode::Double:
            if (!std::holds_alternative<double>(value.value)) mismatch();
            memory.write_double(target.segment, target.offset, std::get<double>(value.value));
            return;
        case TypeCode::String: break;
    }
    if (!std::holds_alternative<TextSlice>(value.value)) mismatch();
    const TextSlice slice = std::get<TextSlice>(value.value);
    auto& s = m_runtime.state();
    // The characters already lie in the data segment, so the state's input descriptor is pointed
    // at them and no temporary is needed. A slice of offset 1 and length 3 on a text at 0x0200
    // gives length 3 at 0x0201.
    const strings::StringDescriptor named(memory, s.segment(), core::state::input_descriptor);
    named.set(uint16_t(slice.length), uint16_t(value.text + slice.offset));
    m_string_functions.fixed_assign({s.address_of(core::state::input_descriptor), 0}, {target, length});
}

void InputStatements::assign_file_item(TypeCode type, FarAddress target, uint16_t length) {
    const auto text = read_file_item(*m_file, type != TypeCode::String);
    if (!text) core::raise_error(m_runtime, abi::error::INPUT_PAST_END_OF_FILE);
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size());
    const ParsedItem item = parse_item(bytes, 0, type);
    if (item.error != 0) core::raise_error(m_runtime, item.error);
    // A number carries no text, so its base is 0. A string's slice counts within the host-side
    // `text`, which no descriptor can address, so its characters go through store_text.
    if (type != TypeCode::String) return store(type, {item.value, 0}, target, length);
    const TextSlice slice = std::get<TextSlice>(item.value);
    store_text(text->substr(slice.offset, slice.length), target, length);
}

void InputStatements::store_text(const std::string& text, FarAddress target, uint16_t length) {
    auto& s = m_runtime.state();
    // The longest string there can be, as for a concatenation.
    if (text.size() > LONGEST_STRING) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    // Empty text uses the state's own empty descriptor and allocates nothing.
    uint16_t descriptor = core::state::empty_descriptor;
    if (!text.empty()) {
        const auto made = m_strings.temporaries().temp_alloc(uint16_t(text.size()));
        m_runtime.memory().write_bytes(s.segment(), made.characters,
                                       std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        descriptor = made.descriptor;
    }
    m_string_functions.fixed_assign({s.address_of(descriptor), 0}, {target, length});
}

// Only the address of the reader is kept, so it must stay alive until input_statement_end clears
// it.
void InputStatements::begin_file_input(CharacterReader& reader) {
    m_file = &reader;
    m_source = ValueSource::FileItems;
    m_runtime.state().set_input_mode(uint8_t(InputMode::File));
}

// Ends input and PRINT statements alike: with no input mode set, the call is passed on to
// PrintItems. The same function is installed in the ErrorPrintStatementEnd hook slot, so it cannot
// count on all values having been assigned.
void InputStatements::input_statement_end() {
    auto& s = m_runtime.state();
    if (InputMode(s.input_mode()) == InputMode::None) {
        m_print_items.print_statement_end();
        return;
    }
    s.set_input_mode(uint8_t(InputMode::None));
    // Without this the next READ would take its values from the finished statement.
    m_source = ValueSource::DataReader;
    m_file = nullptr;
    m_values.clear();
    s.set_current_file(0);
}

uint16_t InputStatements::val(uint16_t descriptor) {
    auto& memory = m_runtime.memory();
    auto& s = m_runtime.state();
    const strings::StringDescriptor text(memory, s.segment(), descriptor);
    // The bytes are copied out first, because the argument may be a temporary and is freed before
    // the parse, which may raise an error.
    std::vector<uint8_t> bytes(text.length());
    for (uint16_t i = 0; i < bytes.size(); ++i) bytes[i] = memory.read8(s.segment(), uint16_t(text.address() + i));
    m_strings.temporaries().free_if_temporary(descriptor);
    const ParsedItem item = parse_item(bytes, 0, TypeCode::Double);
    if (item.error != 0) core::raise_error(m_runtime, item.error);
    memory.write_double(s.segment(), core::state::numeric_accumulator, std::get<double>(item.value));
    return core::state::numeric_accumulator;
}

uint16_t InputStatements::input_string(int16_t count, int16_t file_number) {
    if (count < 0) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    if (file_number != KEYBOARD && file_number != KEYBOARD_TOO) {
        if (m_files == nullptr) core::raise_error(m_runtime, abi::error::BAD_FILE_NAME_OR_NUMBER);
        const std::vector<uint8_t> bytes = m_files->input_file_characters(file_number, uint16_t(count));
        if (bytes.empty()) return core::state::empty_descriptor;
        const auto made = m_strings.temporaries().temp_alloc(uint16_t(bytes.size()));
        m_runtime.memory().write_bytes(m_runtime.state().segment(), made.characters, bytes);
        return made.descriptor;
    }
    if (count == 0) return core::state::empty_descriptor;
    const bool redirected = m_runtime.state().console_flags() & core::console_flag::STDIN_REDIRECTED;
    // Characters gather on the host side and the temporary is made afterwards, so input that ends
    // early leaves no half-filled string allocated.
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (auto& byte : bytes) {
        if (!redirected) {
            byte = m_keyboard.kybd_read_character();
            continue;
        }
        const auto read = m_keyboard.standard_input_byte();
        if (!read) core::raise_error(m_runtime, abi::error::INPUT_PAST_END_OF_FILE);
        byte = *read;
    }
    const auto made = m_strings.temporaries().temp_alloc(uint16_t(count));
    m_runtime.memory().write_bytes(m_runtime.state().segment(), made.characters, bytes);
    return made.descriptor;
}

void InputStatements::input_file_start(int16_t file_number) {
    // m_files is null until the file layer is connected; before that any file number is refused.
    if (m_files == nullptr) core::raise_error(m_runtime, abi::error::BAD_FILE_NAME_OR_NUMBER);
    begin_file_input(m_files->input_file_start(file_number));
}

void InputStatements::randomize_prompt(platform::Cpu& cpu) {
    write_message(abi::message::RANDOM_SEED_PROMPT);
    auto& s = m_runtime.state();
    s.set_input_restart(cpu.regs().bp());
    // A restart must come back not to this routine but to m_randomize_input, which repeats the
    // steps below; the two have to be changed together.
    m_restart_routine = m_randomize_input;
    constexpr TypeCode SEED[] = {TypeCode::Integer};
    run_console_input(core::state::empty_descriptor, 0, SEED);
    keep_typed_seed();
    input_statement_end();
}

// The seed store belongs to the random numbers; the answer waits in the state for it.
void InputStatements::keep_typed_seed() {
    // The parse asked for one Integer, so front() exists and holds an int16_t; the cast keeps its
    // bits, so -1 is stored as 0xFFFF.
    m_runtime.state().set_random_seed_typed(uint16_t(std::get<int16_t>(m_values.front().value)));
    m_seed_typed();
}

void InputStatements::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::INPUT,
            far_routine([this](platform::Cpu& cpu, uint16_t prompt, FarAddress list) { input(cpu, prompt, list); }));
    rt.bind(routine::LINE_INPUT,
            far_routine([this](uint16_t prompt, FarAddress target, uint16_t length, uint16_t flags) {
                line_input(prompt, {target, length}, flags);
            }));
    const auto numeric_entry = [this](TypeCode type) {
        return far_routine([this, type](platform::Cpu& cpu, FarAddress target) { assign(cpu, type, target, 0); });
    };
    rt.bind(routine::ASSIGN_INTEGER, numeric_entry(TypeCode::Integer));
    rt.bind(routine::ASSIGN_LONG, numeric_entry(TypeCode::Long));
    rt.bind(routine::ASSIGN_SINGLE, numeric_entry(TypeCode::Single));
    rt.bind(routine::ASSIGN_DOUBLE, numeric_entry(TypeCode::Double));
    rt.bind(routine::ASSIGN_STRING, far_routine([this](platform::Cpu& cpu, FarAddress target, uint16_t length) {
                assign(cpu, TypeCode::String, target, length);
            }));
    rt.bind(routine::INPUT_STATEMENT_END, far_routine([this] { input_statement_end(); }));
    rt.bind(routine::RESTORE, far_routine([this](platform::Cpu& cpu) { m_data.restore(caller_code_segment(cpu)); }));
    rt.bind(routine::RESTORE_LINE, far_routine([this](platform::Cpu& cpu, uint16_t key) {
                m_data.restore_to(caller_code_segment(cpu), key);
            }));
    rt.bind(routine::VAL, far_routine([this](uint16_t descriptor) -> uint16_t { return val(descriptor); }));
    rt.bind(routine::INPUT_STRING, far_routine([this](int16_t count, int16_t file_number) -> uint16_t {
                return input_string(count, file_number);
            }));
    rt.bind(routine::INPUT_FILE_START, far_routine([this](int16_t file_number) { input_file_start(file_number); }));
    rt.bind(routine::RANDOMIZE_PROMPT, far_routine([this](platform::Cpu& cpu) { randomize_prompt(cpu); }));
    // RANDOMIZE's restart after a parse error: its message stays where it was.
    m_randomize_input = rt.bind_main_routine("RANDOMIZE seed input", far_routine([this](platform::Cpu&) {
                                                 // Entered on the frame that RANDOMIZE's call left,
                                                 // this returns in that call's place, so it must take
                                                 // the same arguments, none, and finish the statement
                                                 // itself.
                                                 constexpr TypeCode SEED[] = {TypeCode::Integer};
                                                 run_console_input(core::state::empty_descriptor, 0, SEED);
                                                 keep_typed_seed();
                                                 input_statement_end();
                                             }));
    m_retry_routine = rt.bind_direct_routine("INPUT Redo from start", [this] { retry_after_error(); });
    m_statement_end_hook = rt.bind_direct_routine("input statement end", [this] { input_statement_end(); });
}

void InputStatements::fill_hook_slots() {
    // The hook's address comes from bind_routines, which must therefore have run first.
    m_runtime.state().set_far_at(core::hook_slot(core::HookSlot::ErrorPrintStatementEnd), m_statement_end_hook);
}

}  // namespace basrun::console
