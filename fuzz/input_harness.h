#pragma once
// Programs that read their input (INPUT, LINE INPUT, INPUT$, VAL, INKEY$), run on arbitrary
// bytes: the bytes become redirected standard input, keys typed from a script made of them, or
// the text of a key script as a user would write it. The libFuzzer target fuzz_input and the
// seeded test of the normal build both run inputs through this one harness.
//
// An input's first byte chooses the program, its second how the rest reaches it:
//   second byte % 3   0: standard input, 1: typed (each byte the key that types it),
//                     2: key script text, which may not be a script at all
//   second byte / 3   odd: standard input is binary (--stdin-binary)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace basrun::fuzz {

enum class InputFeed : uint8_t { StandardInput, TypedBytes, ScriptText };
constexpr size_t INPUT_FEED_COUNT = 3;

struct InputCase {
    size_t program = 0;  // an index into the programs that compiled
    InputFeed feed = InputFeed::StandardInput;
    bool stdin_binary = false;
    std::span<const uint8_t> payload;
};

// How the fuzz input `data` is read, for `program_count` programs (at least one).
InputCase split_input(std::span<const uint8_t> data, size_t program_count);

// The key script that types `bytes` one by one: braces doubled, line ends and tabs as they are,
// other characters as their code page 437 text; a NUL, which no key types, is a short pause.
std::string typed_script(std::span<const uint8_t> bytes);

struct InputRun {
    InputCase input;
    // The parser's reason when the key script was refused; then the program never ran.
    std::optional<std::string> script_error;
    std::optional<platform::RunOutcome> outcome;
};

// What is wrong with the run, if anything: a CPU fault, a host exception, an image the loader
// refuses, or a script made by typed_script that the parser refuses.
std::optional<std::string> fault_of(const InputRun& run);

class InputPrograms {
public:
    // Compiles every program of the table; one that does not compile throws.
    InputPrograms();

    size_t size() const { return m_programs.size(); }
    const std::string& name(size_t program) const { return m_programs.at(program).name; }

    // Deterministic: the same data gives the same run.
    InputRun run(std::span<const uint8_t> data) const;

private:
    struct Program {
        std::string name;
        std::vector<uint8_t> image;
    };
    std::vector<Program> m_programs;
};

}  // namespace basrun::fuzz
