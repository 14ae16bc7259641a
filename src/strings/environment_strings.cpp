/*
 * Reads and changes the program's DOS environment and returns the command line, as routines bound
 * into the runtime. Each environment routine builds an EnvironmentView, which copies the whole
 * block into a list of variables; a change is made in that list and reaches memory when store()
 * succeeds. Arguments arrive as string descriptors and are copied out by take_text, while results
 * go back as temporary strings from new_string or as the shared empty descriptor.
 */
#include "strings/environment_strings.h"

#include <algorithm>
#include <vector>

#include "abi/errors.h"
#include "abi/routines.h"
#include "core/basic_error.h"
#include "core/runtime.h"
#include "platform/cpu/native_call.h"
#include "platform/dos/environment_block.h"
#include "platform/dos/memory_arena.h"
#include "platform/dos/psp.h"
#include "strings/string_descriptor.h"
#include "strings/strings_component.h"

namespace basrun::strings {

using platform::far_routine;

namespace {

namespace routine = abi::routine;

constexpr char BLANK = ' ';
constexpr char SEPARATOR = '=';
constexpr std::string_view DELETION = ";";
constexpr int16_t LAST_NUMBERED = 255;

bool is_separator(char c) { return c == BLANK || c == SEPARATOR; }

// The program's environment block, read back and written whole; its room is its DOS block.
class EnvironmentView {
public:
    // The memory control block sits one paragraph below the environment and gives its size in
    // 16-byte paragraphs: a size of 10 means 160 bytes of room. A missing segment, an invalid
    // control block or an unreadable environment raises the illegal function call error.
    explicit EnvironmentView(core::Runtime& runtime)
        : m_runtime(runtime), m_segment(runtime.state().environment_segment()) {
        const platform::MemoryControlBlock control(runtime.memory(), uint16_t(m_segment - 1));
        if (m_segment == 0 || !control.is_valid()) illegal();
        m_room = std::min<uint32_t>(uint32_t(control.size()) * 16, platform::ENVIRONMENT_MAX_BYTES);
        auto read = platform::read_environment_block(runtime.memory(), m_segment, m_room);
        if (!read) illegal();
        m_contents = std::move(read.value());
    }

    std::vector<std::string>& variables() { return m_contents.variables; }

    // Writes the variables back; false, and nothing written, when they do not fit.
    bool store() {
        // The program path is written back with the variables, since the block is rebuilt as a
        // whole.
        const auto block = platform::build_environment_block(m_contents.variables, m_contents.program_path);
        if (block.size() > m_room) return false;
        m_runtime.memory().write_bytes(m_segment, 0, block);
        return true;
    }

    // The first variable called `name`, or end().
    std::vector<std::string>::iterator find(std::string_view name) {
        return std::find_if(m_contents.variables.begin(), m_contents.variables.end(), [name](const std::string& v) {
            // The separator must follow the name at once, so PATH does not match PATHEXT=. The
            // size test comes first to keep that index in range. Letter case counts.
            return v.size() > name.size() && v.compare(0, name.size(), name) == 0 && v[name.size()] == SEPARATOR;
        });
    }

private:
    [[noreturn]] void illegal() const { core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL); }

    core::Runtime& m_runtime;
    uint16_t m_segment;
    uint32_t m_room = 0;
    platform::EnvironmentContents m_contents;
};

}  // namespace

// The text is copied before the temporary is released, and callers check it afterwards, so a
// rejected argument does not leave its temporary behind.
std::string EnvironmentStrings::take_text(uint16_t descriptor) {
    std::string text = StringDescriptor(m_runtime.memory(), m_runtime.state().segment(), descriptor).text();
    m_strings.temporaries().free_if_temporary(descriptor);
    return text;
}

uint16_t EnvironmentStrings::new_string(const std::string& text) {
    const auto made = m_strings.temporaries().temp_alloc(uint16_t(text.size()));
    if (!text.empty())
        m_runtime.memory().write_bytes(m_runtime.state().segment(), made.characters,
                                       {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    return made.descriptor;
}

void EnvironmentStrings::environ_statement(uint16_t assignment) {
    const std::string text = take_text(assignment);
    // The name ends at the first blank or equals sign. An empty text, a leading separator or a
    // text without one is an error.
    const size_t name_end = std::find_if(text.begin(), text.end(), is_separator) - text.begin();
    if (name_end == 0 || name_end == text.size()) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    const std::string name = text.substr(0, name_end);
    size_t at = name_end + 1;
    const auto skip_blanks = [&] {
        while (at < text.size() && text[at] == BLANK) ++at;
    };
    // Blanks are passed over on both sides of one further equals sign, so "A=B", "A B" and "A = B"
    // all set A to B. For "A = B" the name ends at 1, and at goes from 2 over the sign and the
    // blank to 4. Blanks at the end of the value are kept.
    skip_blanks();
    if (at < text.size() && text[at] == SEPARATOR) ++at;
    skip_blanks();
    std::string value = text.substr(at);
    // A lone semicolon means the same as an empty value: the variable is removed.
    if (value == DELETION) value.clear();

    EnvironmentView environment(m_runtime);
    auto& variables = environment.variables();
    if (const auto found = environment.find(name); found != variables.end()) variables.erase(found);
    if (value.empty()) {
        environment.store();
        return;
    }
    // A changed variable goes to the end of the list, which shifts the numbers environ_by_number
    // uses: setting A anew in A, B, C gives B, C, A.
    variables.push_back(name + SEPARATOR + value);
    if (environment.store()) return;
    // The old value is gone either way, as when the block is edited in place.
    variables.pop_back();
    // The failed store wrote nothing, so this second one is what removes the old value from memory
    // before the error is raised.
    environment.store();
    core::raise_error(m_runtime, abi::error::OUT_OF_MEMORY);
}

uint16_t EnvironmentStrings::environ_by_name(uint16_t name_descriptor) {
    const std::string name = take_text(name_descriptor);
    if (name.empty() || std::any_of(name.begin(), name.end(), is_separator))
        core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    EnvironmentView environment(m_runtime);
    const auto found = environment.find(name);
    // A variable that is absent yields the empty descriptor, not an error.
    if (found == environment.variables().end()) return core::state::empty_descriptor;
    return new_string(found->substr(name.size() + 1));
}

// Numbers count from 1, and the result is the whole entry with its name. A number outside 1 to 255
// is an error, but one past the last variable gives the empty string.
uint16_t EnvironmentStrings::environ_by_number(int16_t n) {
    if (n < 1 || n > LAST_NUMBERED) core::raise_error(m_runtime, abi::error::ILLEGAL_FUNCTION_CALL);
    EnvironmentView environment(m_runtime);
    const auto& variables = environment.variables();
    if (size_t(n) > variables.size()) return core::state::empty_descriptor;
    return new_string(variables[size_t(n - 1)]);
}

uint16_t EnvironmentStrings::command_line() {
    const platform::Psp prefix(m_runtime.memory(), m_runtime.state().psp_segment());
    const std::string tail = prefix.command_tail();
    std::string line;
    // For a tail that is empty or all blanks this is npos, so the loop does not run and the result
    // is empty.
    size_t at = tail.find_first_not_of(BLANK);
    for (; at < tail.size(); ++at) {
        const char c = tail[at];
        if (c == 0 || c == char(platform::COMMAND_TAIL_END)) break;
        // Just the letters a to z are raised; other characters pass unchanged, and so do blanks
        // after the first word.
        line.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    }
    return new_string(line);
}

// The routines capture this object by pointer, so it must stay in place for as long as the runtime
// can call them.
void EnvironmentStrings::bind_routines() {
    auto& rt = m_runtime;
    rt.bind(routine::ENVIRON, far_routine([this](uint16_t s) { environ_statement(s); }));
    rt.bind(routine::ENVIRON_STRING_NAME, far_routine([this](uint16_t s) { return environ_by_name(s); }));
    rt.bind(routine::ENVIRON_STRING_NUMBER, far_routine([this](int16_t n) { return environ_by_number(n); }));
    rt.bind(routine::COMMAND_STRING, far_routine([this]() { return command_line(); }));
}

}  // namespace basrun::strings
