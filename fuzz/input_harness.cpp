/*
 * Turns arbitrary bytes into one bounded run of a BASIC program that reads input. The sources in
 * the table are compiled when an InputPrograms is constructed; run() then lets split_input pick a
 * program and a feed from the first two bytes, and passes the rest on as redirected standard input
 * or as a key script. fault_of judges the finished run. The payload in an InputRun is a view of
 * the caller's bytes, so those must stay alive for as long as it is read.
 */
#include "input_harness.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "compiler/codegen.h"
#include "fuzz_run.h"
#include "host/code_page_437.h"
#include "host/key_script.h"
#include "host/redirected_input.h"

namespace basrun::fuzz {

namespace {

// Every way a program reads its input, each in a program that goes on reading: what the bytes
// say decides how far it gets. Errors are trapped, so that a bad answer leads to the next read.
constexpr HarnessProgram INPUT_PROGRAMS[] = {
    {"INPUT of every type", R"(ON ERROR GOTO trap
FOR i% = 1 TO 4
  INPUT a%, b&, c!, d#, e$
  PRINT a%; b&; c!; d#; "["; e$; "]"
NEXT
END
trap: PRINT "error"; ERR: END
)"},
    {"INPUT with prompts", R"(ON ERROR GOTO trap
INPUT "Name"; n$
INPUT "Age", a%
INPUT ; "Where"; w$, x!
INPUT ; k&
INPUT "", q#
PRINT n$; a%; w$; x!; k&; q#
END
trap: PRINT "error"; ERR: RESUME NEXT
)"},
    {"LINE INPUT", R"(ON ERROR GOTO trap
DO
  LINE INPUT "> "; l$
  PRINT LEN(l$); "["; l$; "]"
  LINE INPUT ; m$
  LINE INPUT n$
  PRINT m$; n$
LOOP
trap: PRINT "error"; ERR: END
)"},
    {"INPUT$", R"(ON ERROR GOTO trap
DO
  n% = (n% + 1) MOD 5
  c$ = INPUT$(n%)
  PRINT LEN(c$); ASC(c$ + CHR$(0))
LOOP
trap: PRINT "error"; ERR: END
)"},
    {"READ, DATA and VAL", R"(ON ERROR GOTO trap
DATA 12AB, &H10, "  1 2", -3.5E2, &O777, "", 1D300
FOR i% = 1 TO 7
  READ d$
  PRINT VAL(d$);
NEXT
DO
  LINE INPUT l$
  PRINT VAL(l$); VAL(l$ + "E1"); VAL("&H" + l$)
  READ v
  PRINT v
LOOP
trap:
IF ERR = 62 THEN END
PRINT "error"; ERR: RESUME NEXT
)"},
    {"LINE INPUT to the end of the input", R"(ON ERROR GOTO done
DO
  LINE INPUT l$
  n% = n% + 1: t& = t& + LEN(l$)
LOOP
done:
IF ERR = 62 THEN PRINT n%; t& ELSE PRINT "error"; ERR
END
)"},
    {"INPUT, INPUT$ and LINE INPUT in turn", R"(ON ERROR GOTO trap
DO WHILE errors% < 20
  INPUT x$, y%
  z$ = INPUT$(2)
  LINE INPUT w$
  PRINT x$; y%; z$; w$
LOOP
END
trap: errors% = errors% + 1: PRINT "error"; ERR: RESUME NEXT
)"},
    {"RANDOMIZE asking for its seed", R"(RANDOMIZE
PRINT "seeded"
)"},
    {"INKEY$ until Esc", R"(DO
  k$ = INKEY$
  IF LEN(k$) THEN PRINT LEN(k$); ASC(k$); ASC(RIGHT$(k$, 1)): n% = n% + 1
LOOP UNTIL n% > 40 OR k$ = CHR$(27)
)"},
    {"INKEY$ choosing the next reader", R"(ON ERROR GOTO trap
DO
  DO: k$ = INKEY$: LOOP WHILE k$ = ""
  PRINT ASC(k$);
  IF k$ = "i" THEN INPUT "more"; a$, b!: PRINT a$; b!
  IF k$ = "l" THEN LINE INPUT l$: PRINT l$
  IF k$ = "$" THEN PRINT INPUT$(3)
LOOP UNTIL k$ = CHR$(27)
END
trap: PRINT "error"; ERR: RESUME NEXT
)"},
};

// What a NUL in typed bytes becomes: time for the program to poll between keys.
constexpr const char* NUL_PAUSE = "{Wait 10}";

// A byte standing for itself in a script.
bool types_as_itself(uint8_t byte) {
    // Braces fall in this range too, so typed_script has to deal with them before it asks here.
    return byte == '\t' || byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x80);
}

// Standard input over the payload, read in whatever pieces DOS asks for.
platform::ByteReader payload_reader(std::span<const uint8_t> payload) {
    // Bytes and position sit behind shared pointers, so copies of the returned callable go on from
    // one common position. The payload is copied, which frees the reader from the caller's buffer.
    auto bytes = std::make_shared<std::vector<uint8_t>>(payload.begin(), payload.end());
    auto at = std::make_shared<size_t>(0);
    return [bytes, at](std::span<uint8_t> into) {
        // The position never passes the size, so the subtraction cannot wrap. Five bytes read in
        // pieces of four give 4, 1 and then 0 from there on.
        const size_t count = std::min(into.size(), bytes->size() - *at);
        std::copy_n(bytes->begin() + long(*at), count, into.begin());
        *at += count;
        return count;
    };
}

}  // namespace

InputCase split_input(std::span<const uint8_t> data, size_t program_count) {
    InputCase input;
    // Missing bytes count as 0: empty data selects program 0 with empty text standard input.
    const uint8_t program = data.size() > 0 ? data[0] : 0;
    const uint8_t how = data.size() > 1 ? data[1] : 0;
    input.program = program % program_count;
    input.feed = InputFeed(how % INPUT_FEED_COUNT);
    // A second byte of 3 gives standard input (3 % 3 = 0) in binary (3 / 3 = 1, odd); 6 gives it
    // as text again. The flag is also set for the other feeds, where run() ignores it.
    input.stdin_binary = (how / INPUT_FEED_COUNT) % 2 == 1;
    // subspan requires an offset within the data, hence the clamp for inputs shorter than two
    // bytes.
    input.payload = data.subspan(std::min<size_t>(data.size(), 2));
    return input;
}

std::string typed_script(std::span<const uint8_t> bytes) {
    std::string script;
    for (const uint8_t byte : bytes) {
        if (byte == 0) {
            script += NUL_PAUSE;
        } else if (byte == '{' || byte == '}') {
            // A single brace would be read as script syntax, as in NUL_PAUSE.
            script += std::string(2, char(byte));
        } else if (types_as_itself(byte)) {
            script += char(byte);
        } else {
            // Bytes from 80h up and the remaining control codes come here; 82h, for example,
            // becomes the UTF-8 text of é.
            host::append_cp437_as_utf8(script, byte);
        }
    }
    return script;
}

std::optional<std::string> fault_of(const InputRun& run) {
    if (run.script_error) {
        if (run.input.feed == InputFeed::TypedBytes)
            return "the script of typed bytes is refused: " + *run.script_error;
        // Arbitrary script text is expected to be refused at times, so that is no fault.
        return std::nullopt;
    }
    return outcome_fault(run.outcome);
}

InputPrograms::InputPrograms() {
    // Table order fixes what an input's first byte selects: with ten programs, 13 means index 3.
    // Adding or moving entries changes what saved inputs run.
    for (const auto& program : INPUT_PROGRAMS)
        m_programs.push_back({program.name, compile_harness_program(program.name, program.source, "INPUT.BAS")});
}

InputRun InputPrograms::run(std::span<const uint8_t> data) const {
    InputRun run;
    run.input = split_input(data, m_programs.size());
    // The lambda below captures this reference into the local `run`, so the callable must not be
    // used after this method returns.
    const auto& payload = run.input.payload;
    host::RunOptions options;
    if (run.input.feed == InputFeed::StandardInput) {
        // As basrun redirects it: a DOS redirection, its line feeds completed unless binary.
        options.configure_machine = [&payload, binary = run.input.stdin_binary](platform::MachineConfig& config) {
            auto& input = config.standard_handles[platform::StandardStream::Input];
            input.kind = platform::HandleKind::Redirected;
            input.read = binary ? payload_reader(payload) : host::dos_text_reader(payload_reader(payload));
        };
    } else {
        const std::string script = run.input.feed == InputFeed::TypedBytes
                                       ? typed_script(payload)
                                       : std::string(reinterpret_cast<const char*>(payload.data()), payload.size());
        std::string error;
        options.key_script = host::parse_key_script(script, error);
        // Returning here leaves the outcome empty, which is why fault_of looks at script_error
        // first.
        if (!options.key_script) {
            run.script_error = error;
            return run;
        }
    }
    // The limit matters for programs that poll INKEY$, which may never receive the Esc that ends
    // their loop.
    run.outcome = run_bounded(m_programs[run.input.program].image, PROGRAM_INSTRUCTION_LIMIT, options);
    return run;
}

}  // namespace basrun::fuzz
