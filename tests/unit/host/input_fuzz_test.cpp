// Programs that read their input, given random standard input, random typed keys and random key
// script text through fuzz_input's own harness (fuzz/input_harness.h): every run ends with the
// program's end, a BASIC or fatal error, the instruction limit or the end of the keys, never a
// CPU fault or a host exception. Seeds are fixed, so a failure reproduces; run under the
// sanitizers this also shows that no input makes the input path read or write outside memory.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "input_harness.h"

using namespace basrun;

namespace {

// What answers are made of: pieces of numbers and strings, separators, DOS's end of file, the
// keys the line editor and the programs act on, and braces escaped.
constexpr const char* PIECES[] = {
    "1",
    "-",
    "+",
    "2.5",
    "E",
    "d+3",
    "&H",
    "&O",
    "FFFF",
    "12AB",
    "32767",
    "-32768",
    "32768",
    "1E39",
    "1D309",
    "5!",
    "5.5%",
    "999999999999",
    ",",
    "\"",
    " ",
    "\t",
    "\x1A",
    "abc",
    "i",
    "l",
    "$",
    "{{",
    "}}",
    "{Enter}",
    "{Esc}",
    "{Backspace}",
    "{Left}",
    "{Home}",
    "{End}",
    "{Ins}",
    "{Del}",
    "{F1}",
    "{Up}",
    "{Wait 20}",
    "{Ctrl+Break}",
    "{Alt+X}",
    "{Shift+F11}",
    "{Ctrl+Left}",
    "{Pause}",
};
constexpr const char* LINE_ENDS[] = {"\r\n", "\n", "\r"};
// What makes script text no script: a key script refuses these, standard input takes them.
constexpr const char* BREAKAGES[] = {"{", "}", "{Nope}", "{Alt+}", "{Wait x}", "{Wait 99999999}", "\xFF", "\x01"};

std::vector<uint8_t> random_input(std::mt19937& random) {
    std::vector<uint8_t> data = {uint8_t(random()), uint8_t(random())};
    const auto append = [&data](std::string_view piece) { data.insert(data.end(), piece.begin(), piece.end()); };
    const int pieces = int(random() % 48);
    const int broken_at = random() % 2 == 0 ? int(random() % (pieces + 1)) : -1;
    for (int i = 0; i <= pieces; ++i) {
        if (i == broken_at) {
            if (random() % 2 == 0) {
                data.push_back(uint8_t(random()));
            } else {
                append(BREAKAGES[random() % std::size(BREAKAGES)]);
            }
        }
        if (i == pieces) break;
        append(PIECES[random() % std::size(PIECES)]);
        if (random() % 4 == 0) append(LINE_ENDS[random() % std::size(LINE_ENDS)]);
    }
    return data;
}

std::string shown(const fuzz::InputRun& run) {
    const auto& payload = run.input.payload;
    return fmt::format("feed {}, binary {}, payload \"{}\"", int(run.input.feed), run.input.stdin_binary,
                       std::string(payload.begin(), payload.end()));
}

TEST(InputFuzz, RandomInputAndKeysEndCleanly) {
    const fuzz::InputPrograms programs;
    std::map<platform::StopReason, int> stops;
    std::set<size_t> programs_run;
    std::set<fuzz::InputFeed> feeds;
    int refused = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        const auto data = random_input(random);
        const auto run = programs.run(data);
        SCOPED_TRACE(fmt::format("seed {}: {}, {}", seed, programs.name(run.input.program), shown(run)));
        const auto fault = fuzz::fault_of(run);
        EXPECT_FALSE(fault) << *fault;
        if (run.script_error) {
            ++refused;
            continue;
        }
        ASSERT_TRUE(run.outcome);
        ++stops[run.outcome->reason];
        programs_run.insert(run.input.program);
        feeds.insert(run.input.feed);
        if (seed % 10 == 0) {
            const auto again = programs.run(data);
            ASSERT_TRUE(again.outcome);
            EXPECT_EQ(again.outcome->reason, run.outcome->reason);
            EXPECT_EQ(again.outcome->exit_code, run.outcome->exit_code);
            EXPECT_EQ(again.outcome->message, run.outcome->message);
        }
    }
    // The inputs reach every program through every feed, and some script texts are no scripts.
    EXPECT_EQ(programs_run.size(), programs.size());
    EXPECT_EQ(feeds.size(), fuzz::INPUT_FEED_COUNT);
    EXPECT_GT(stops[platform::StopReason::Exited], 0);
    EXPECT_GT(refused, 0);
}

// Whatever the bytes, typing them makes a script: one key for each byte, a pause for a NUL.
TEST(InputFuzz, TypedBytesAreAScriptOfOneStepPerByte) {
    std::vector<uint8_t> every_byte;
    for (int byte = 0; byte < 256; ++byte) every_byte.push_back(uint8_t(byte));
    std::string error;
    const auto events = host::parse_key_script(fuzz::typed_script(every_byte), error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), every_byte.size());
    for (size_t i = 0; i < every_byte.size(); ++i)
        EXPECT_EQ((*events)[i].scan_codes.empty(), every_byte[i] == 0) << "byte " << i;
}

// Every program of the table compiles: a statement it needs that stops compiling is a failure
// here, not a program quietly left out of the runs.
TEST(InputFuzz, EveryProgramCompiles) {
    std::optional<fuzz::InputPrograms> programs;
    EXPECT_NO_THROW(programs.emplace());
}

}  // namespace
