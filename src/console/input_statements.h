#pragma once
// INPUT, LINE INPUT, READ and RESTORE, VAL, INPUT$, INPUT # start and RANDOMIZE's prompt, with
// the per-variable assignment entries and the input statement end.
//
// Console INPUT parses the whole line before it returns; the values wait here until compiled
// code stores them, one assign() per variable. A string value is a slice of the text it was
// read from (the line buffer, the DataList), named by input_descriptor while it is assigned, so
// parsing makes no temporaries and a line of many strings needs no more than one descriptor.
//
// A BASIC error inside the parse of an INPUT item comes back through error_override: the
// message, "Redo from start", and the statement runs again from its prompt, re-entered with the
// arguments of the original call, which still lie above the frame record it left.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "console/data_reader.h"
#include "console/file_channels.h"
#include "console/file_item_reader.h"
#include "console/item_parser.h"
#include "console/line_editor.h"
#include "platform/memory.h"
#include "strings/string_functions.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::platform {
class Cpu;
}

namespace basrun::strings {
class Strings;
}

namespace basrun::console {

class Keyboard;
class PrintItems;
class TextScreen;

enum class InputMode : uint8_t { None = 0, Console = 1, File = 2 };

class InputStatements {
public:
    // `seed_typed` stores the seed typed at RANDOMIZE's prompt, which waits in random_seed_typed.
    InputStatements(core::Runtime& runtime, strings::Strings& strings, strings::StringFunctions& string_functions,
                    TextScreen& screen, PrintItems& print_items, Keyboard& keyboard, LineEditor& editor,
                    std::function<void()> seed_typed);
    void bind_routines();
    // INPUT #, LINE INPUT # and INPUT$ of a file read through the file layer.
    void set_file_channels(FileChannels& files) { m_files = &files; }
    // Takes the error-time slot of the statement end: it ends an INPUT as well as a PRINT.
    void fill_hook_slots();

    void input(platform::Cpu& cpu, uint16_t prompt, platform::FarAddress type_list);
    void line_input(uint16_t prompt, strings::StringOperand target, uint16_t flags);
    void assign(platform::Cpu& cpu, TypeCode type, platform::FarAddress target, uint16_t length);
    void input_statement_end();
    // VAL: the near address of the DOUBLE in the numeric accumulator.
    uint16_t val(uint16_t descriptor);
    uint16_t input_string(int16_t count, int16_t file_number);
    void input_file_start(int16_t file_number);
    // What INPUT # start does once it has found the file: the items and LINE INPUT's line
    // come from `reader` until the input statement end.
    void begin_file_input(CharacterReader& reader);
    void randomize_prompt(platform::Cpu& cpu);

private:
    enum class ValueSource : uint8_t { DataReader, ConsoleValues, FileItems };
    struct Value {
        ItemValue value;
        uint16_t text;  // where a string slice counts from
    };

    // Prompt, line, parse, until every item parsed; then the values wait for assign().
    void run_console_input(uint16_t prompt, uint8_t flags, std::span<const TypeCode> types);
    bool parse_line(std::span<const uint8_t> line, std::span<const TypeCode> types);
    void retry_after_error();
    void keep_typed_seed();
    void write_text(uint16_t descriptor);
    void write_message(uint16_t number);
    void newline_after_enter();
    void store(TypeCode type, const Value& value, platform::FarAddress target, uint16_t length);
    // A string that lies in no emulated memory yet, through a temporary.
    void store_text(const std::string& text, platform::FarAddress target, uint16_t length);
    void assign_file_item(TypeCode type, platform::FarAddress target, uint16_t length);
    uint16_t caller_code_segment(platform::Cpu& cpu) const;

    core::Runtime& m_runtime;
    strings::Strings& m_strings;
    strings::StringFunctions& m_string_functions;
    TextScreen& m_screen;
    PrintItems& m_print_items;
    Keyboard& m_keyboard;
    LineEditor& m_editor;
    DataReader m_data;
    std::function<void()> m_seed_typed;
    ValueSource m_source = ValueSource::DataReader;
    CharacterReader* m_file = nullptr;
    FileChannels* m_files = nullptr;
    std::vector<Value> m_values;
    size_t m_next_value = 0;
    // The statement a parse error restarts (INPUT, or RANDOMIZE past its message), the
    // nesting level the parse runs at, and the statement's shape for the restart.
    platform::FarAddress m_restart_routine;
    uint16_t m_parse_level = 0;
    platform::FarAddress m_retry_routine;
    platform::FarAddress m_statement_end_hook;
    platform::FarAddress m_randomize_input;
};

}  // namespace basrun::console
