// Keys from the host: key scripts, the terminal's key sequences, and redirected standard input
// read as a DOS text file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>
#include <vector>

#include "host/code_page_437.h"
#include "host/key_script.h"
#include "host/program_runner.h"
#include "host/redirected_input.h"
#include "host/terminal_keys.h"
#include "platform/cpu/assembler.h"
#include "platform/loader/mz_image.h"

using namespace basrun;
using host::KeyEvent;

namespace {

using Codes = std::vector<uint8_t>;

// A keystroke's bytes as the keyboard sends them.
KeyEvent key(Codes codes) { return {std::move(codes)}; }
// A pause carries no scan codes, just its milliseconds; key() gives no time and so leaves that
// field at its default. Comparing whole events therefore tells {Wait 0} from a keystroke by the
// empty code list.
KeyEvent wait(uint64_t ms) { return {{}, ms}; }

// Press code first, then the release code, which is the press code with 80h added: 1Eh down, 9Eh
// up.
const Codes A = {0x1E, 0x9E};
// A modifier goes down before the key and comes up after it, so 2Ah and AAh enclose the 1Eh 9Eh of
// the plain letter.
const Codes SHIFT_A = {0x2A, 0x1E, 0x9E, 0xAA};
const Codes ENTER = {0x1C, 0x9C};
const Codes TAB = {0x0F, 0x8F};
const Codes ESC = {0x01, 0x81};
const Codes BACKSPACE = {0x0E, 0x8E};
// The grey keys repeat their E0h prefix before the release too; without it 48h and C8h are the
// keypad's 8.
const Codes UP = {0xE0, 0x48, 0xE0, 0xC8};
const Codes CTRL_LEFT = {0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D};
const Codes CTRL_BREAK = {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
const Codes F1 = {0x3B, 0xBB};
const Codes F12 = {0x58, 0xD8};
const Codes SHIFT_F11 = {0x2A, 0x57, 0xD7, 0xAA};
const Codes ALT_X = {0x38, 0x2D, 0xAD, 0xB8};
const Codes OPEN_BRACE = {0x2A, 0x1A, 0x9A, 0xAA};
const Codes CLOSE_BRACE = {0x2A, 0x1B, 0x9B, 0xAA};
const Codes SHIFT_TAB = {0x2A, 0x0F, 0x8F, 0xAA};
const Codes PG_DN = {0xE0, 0x51, 0xE0, 0xD1};
const Codes DEL = {0xE0, 0x53, 0xE0, 0xD3};
const Codes CTRL_A = {0x1D, 0x1E, 0x9E, 0x9D};
const Codes ALT_A = {0x38, 0x1E, 0x9E, 0xB8};
// Alt, keypad 1 3 0, Alt released: character 130, é in code page 437.
const Codes E_ACUTE = {0x38, 0x4F, 0xCF, 0x51, 0xD1, 0x52, 0xD2, 0xB8};

struct ScriptCase {
    const char* script;
    std::vector<KeyEvent> events;
};

TEST(KeyScript, ScriptsBecomeKeystrokesAndWaits) {
    // A CR LF pair in a script is a single Enter: "a\nA\r\n" gives four events, not five. The
    // terminal decoder below differs, since there CR and LF are separate Enter keys.
    const ScriptCase cases[] = {
        {"aA", {key(A), key(SHIFT_A)}},
        {"{Enter}{enter}{ENTER}", {key(ENTER), key(ENTER), key(ENTER)}},
        {"{Esc}{Tab}{Backspace}", {key(ESC), key(TAB), key(BACKSPACE)}},
        {"{Up}{PgDn}{Del}", {key(UP), key(PG_DN), key(DEL)}},
        {"{F1}{F12}{Shift+F11}", {key(F1), key(F12), key(SHIFT_F11)}},
        {"{Ctrl+Left}{Alt+X}{alt+x}", {key(CTRL_LEFT), key(ALT_X), key(ALT_X)}},
        {"{Ctrl+Break}", {key(CTRL_BREAK)}},
        {"{Shift+Tab}", {key(SHIFT_TAB)}},
        {"{{}}", {key(OPEN_BRACE), key(CLOSE_BRACE)}},
        {"a{Wait 500}a", {key(A), wait(500), key(A)}},
        {"{Wait 0}", {wait(0)}},
        {"a\nA\r\n", {key(A), key(ENTER), key(SHIFT_A), key(ENTER)}},
        {"\t", {key(TAB)}},
        {"\xC3\xA9", {key(E_ACUTE)}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        const auto events = host::parse_key_script(c.script, error);
        ASSERT_TRUE(events) << error;
        EXPECT_EQ(*events, c.events);
    }
}

// Every character the screen shows, written as the screen shows it (the pictures of the control
// range and of 7Fh included), types its own byte. Braces are written doubled (above).
TEST(KeyScript, EveryCodePage437CharacterTypesItsByte) {
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '{' || byte == '}') continue;
        SCOPED_TRACE(byte);
        std::string error;
        // The byte goes out to UTF-8 and comes back through the parser: 82h becomes é, the two
        // bytes C3h A9h, which must type character 130 (82h) again.
        const auto events = host::parse_key_script(host::cp437_to_utf8(std::string(1, char(byte))), error);
        ASSERT_TRUE(events) << error;
        EXPECT_EQ(*events, std::vector<KeyEvent>{key(*host::character_scan_codes(uint8_t(byte)))});
    }
}

// The position in a message counts from 1 and points at the opening brace of a bad key name:
// "ab{F13}" is wrong at character 3.
struct BadScriptCase {
    const char* script;
    const char* error;
};

TEST(KeyScript, ABadScriptSaysWhereAndWhy) {
    const BadScriptCase cases[] = {
        {"ab{F13}", "at character 3: no key is called 'F13'"},
        {"{Enter", "at character 1: a '{' without its '}' ({{ types a brace)"},
        {"x}", "at character 2: a '}' that no '{' opened (}} types a brace)"},
        {"{Wait}", "at character 1: no key is called 'Wait'"},
        {"{Wait -1}", "at character 1: {Wait N} wants N milliseconds, 0 to 3600000, not '-1'"},
        {"{Wait 3600001}", "at character 1: {Wait N} wants N milliseconds, 0 to 3600000, not '3600001'"},
        {"{Wait 5ms}", "at character 1: {Wait N} wants N milliseconds, 0 to 3600000, not '5ms'"},
        {"{Super+A}", "at character 1: 'Super' is no modifier: Ctrl, Alt or Shift"},
        {"{Break}", "at character 1: Break is typed as {Ctrl+Break}"},
        {"\x01", "at character 1: control character 01h"},
        {"a\xFF", "at character 2: not UTF-8 text"},
        {"\xE2\x82\xAC", "at character 1: U+20AC is not in code page 437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        EXPECT_FALSE(host::parse_key_script(c.script, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

struct SequenceCase {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> events;
};

TEST(TerminalKeys, SequencesBecomeKeystrokes) {
    // In the xterm sequences the number after the semicolon is 1 plus the modifier bits, Shift 1,
    // Alt 2 and Ctrl 4: 5 is Ctrl, 2 is Shift. The literal for Alt-a is split because a is a hex
    // digit and would otherwise be taken into the \x1b escape. The cases that wait expect an empty
    // list, as the bytes so far could still grow into a longer sequence.
    const SequenceCase cases[] = {
        {"letters", "aA", {key(A), key(SHIFT_A)}},
        {"Enter as CR and as LF", "\r\n", {key(ENTER), key(ENTER)}},
        {"Backspace as DEL and BS", "\x7f\b", {key(BACKSPACE), key(BACKSPACE)}},
        {"Ctrl-C is Ctrl-Break", "\x03", {key(CTRL_BREAK)}},
        {"Ctrl-A", "\x01", {key(CTRL_A)}},
        {"Up", "\x1b[A", {key(UP)}},
        {"Up in application mode", "\x1bOA", {key(UP)}},
        {"Ctrl-Left, xterm", "\x1b[1;5D", {key(CTRL_LEFT)}},
        {"PgDn", "\x1b[6~", {key(PG_DN)}},
        {"Del", "\x1b[3~", {key(DEL)}},
        {"F1, SS3", "\x1bOP", {key(F1)}},
        {"F1, Linux console", "\x1b[[A", {key(F1)}},
        {"F12", "\x1b[24~", {key(F12)}},
        {"Shift-F11", "\x1b[23;2~", {key(SHIFT_F11)}},
        {"Shift-Tab", "\x1b[Z", {key(SHIFT_TAB)}},
        {"Alt-a as ESC a",
         "\x1b"
         "a",
         {key(ALT_A)}},
        {"Alt-X as ESC X", "\x1bX", {key({0x38, 0x2A, 0x2D, 0xAD, 0xAA, 0xB8})}},
        {"Esc Esc", "\x1b\x1b[A", {key(ESC), key(UP)}},
        {"an unknown sequence is dropped", "\x1b[99~a", {key(A)}},
        {"UTF-8", "\xC3\xA9", {key(E_ACUTE)}},
        {"an incomplete sequence waits", "\x1b[1;5", {}},
        {"a lone ESC waits", "\x1b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, because the waiting cases leave bytes inside it that would
        // join the next case's input.
        host::TerminalKeyDecoder decoder;
        EXPECT_EQ(decoder.feed(std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())), c.events);
    }
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndALoneEscape) {
    host::TerminalKeyDecoder decoder;
    const auto feed = [&decoder](std::string_view bytes) {
        return decoder.feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    // The sequence is cut inside its parameters; the decoder has to keep ESC [ 1 ; and complete it
    // with the 5D of the next read.
    EXPECT_TRUE(feed("\x1b[1;").empty());
    EXPECT_TRUE(decoder.waiting());
    EXPECT_EQ(feed("5D"), std::vector<KeyEvent>{key(CTRL_LEFT)});
    EXPECT_FALSE(decoder.waiting());
    // ESC by itself is either the Esc key or the start of a sequence, and while nothing follows
    // the decoder cannot tell which; timeout() settles it. That also empties the decoder, so the
    // C3h fed next starts a character of its own.
    EXPECT_TRUE(feed("\x1b").empty());
    EXPECT_EQ(decoder.timeout(), std::vector<KeyEvent>{key(ESC)}) << "nothing followed: the Esc key";
    EXPECT_TRUE(feed("\xC3").empty()) << "half a character";
    EXPECT_EQ(feed("\xA9"), std::vector<KeyEvent>{key(E_ACUTE)});
}

// Collects until the reader returns 0, which counts as the end of input. A reader that returned 0
// while it still owed a byte would cut the text short here. The chunk must be above 0.
std::string read_all(platform::ByteReader& reader, size_t chunk) {
    std::string out;
    std::vector<uint8_t> buffer(chunk);
    while (const size_t got = reader(buffer)) out.append(buffer.begin(), buffer.begin() + long(got));
    return out;
}

struct TextCase {
    const char* name;
    std::string raw;
    std::string delivered;
};

TEST(RedirectedInput, ALineFeedAloneArrivesAsCrLf) {
    const TextCase cases[] = {
        {"Linux lines", "1\n2\n", "1\r\n2\r\n"},  {"DOS lines unchanged", "1\r\n2\r\n", "1\r\n2\r\n"},
        {"a CR alone unchanged", "1\r2", "1\r2"}, {"an empty line", "\n\n", "\r\n\r\n"},
        {"Ctrl-Z passes", "x\x1A", "x\x1A"},
    };
    for (const auto& c : cases) {
        // With a chunk of 1 an added CR and its LF cannot leave in the same read, so the reader
        // must keep the LF for the next call. 64 is larger than any of the texts.
        for (const size_t chunk : {size_t(1), size_t(2), size_t(64)}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            size_t at = 0;
            const std::string raw = c.raw;
            platform::ByteReader host_reader = [raw, &at](std::span<uint8_t> into) {
                // The host hands over a byte at a time, so the CR and its LF come apart.
                if (at >= raw.size() || into.empty()) return size_t(0);
                into[0] = uint8_t(raw[at++]);
                return size_t(1);
            };
            platform::ByteReader text = host::dos_text_reader(host_reader);
            EXPECT_EQ(read_all(text, chunk), c.delivered);
        }
    }
}

// The whole run: a program waiting for a key after the script ends stops with exit code 3,
// and the screen is still captured.
TEST(KeyScriptRun, WaitingAfterTheScriptEndsIsExitCodeThree) {
    // The program reads a key and prints it, for ever; it has no exit of its own, so the run ends
    // when the keys do.
    platform::Assembler a;
    auto loop = a.new_label();
    a.bind(loop);
    a.movi(platform::Reg::AX, 0x0000).int_(0x16);
    // INT 16h left the character in AL; the copy through the stack puts it in DL, where INT 21h
    // function 02h expects the one to print.
    a.pushr(platform::Reg::AX).popr(platform::Reg::DX).movi(platform::Reg::AX, 0x0200).int_(0x21).jmp(loop);
    platform::MzImage image;
    image.load_image = a.finish();
    // The stack segment begins at the paragraph right after the image. SP 200h is 512 bytes, and
    // the 20h extra paragraphs of 16 bytes asked for below are the same 512, so the loader
    // reserves memory for the whole stack.
    image.stack = {uint16_t(image.load_paragraphs()), 0x200};
    image.min_extra_paragraphs = 0x20;
    const auto file = platform::write_mz_image(image).value();

    // The process id keeps test processes running at the same time from writing one another's
    // file.
    const auto screen = std::filesystem::temp_directory_path() / ("basrun-keys-" + std::to_string(getpid()) + ".txt");
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 100'000'000;
    options.exit_capture.screen_text_file = screen;
    std::string error;
    options.key_script = host::parse_key_script("OK{Wait 1000}!", error);
    const host::RunReport report = host::run_image(file, "C:\\WAIT.EXE", options);
    EXPECT_EQ(report.exit_code, host::EXIT_NO_MORE_KEYS);
    EXPECT_EQ(report.error, "the program waits for a key, and the key script has ended");
    std::ifstream in(screen);
    std::string first_row;
    std::getline(in, first_row);
    EXPECT_EQ(first_row, "OK!");
    std::filesystem::remove(screen);

    // The second run has no source of keys at all: same exit code, different message. Clearing the
    // capture keeps it from writing the screen file that was just removed.
    options.key_script.reset();
    options.exit_capture = {};
    const host::RunReport unscripted = host::run_image(file, "C:\\WAIT.EXE", options);
    EXPECT_EQ(unscripted.exit_code, host::EXIT_NO_MORE_KEYS);
    EXPECT_EQ(unscripted.error,
              "the program waits for a key, and nothing can type one (give --keys, or run on a terminal without "
              "--deterministic)");
}

}  // namespace

namespace {

// Random text is a script or a clear error; random terminal bytes are keys or nothing.
TEST(KeyScript, RandomTextNeverBreaksTheParserOrTheDecoder) {
    std::mt19937 random(15);
    // Syntax characters, key names and broken UTF-8, so that random picks often come close to a
    // script. The literal is split after \xFF because the C that follows is a hex digit.
    const std::string alphabet =
        "{}+ \n\tWait10aZ~[;\x1b\x03\xC3\xA9\xFF"
        "CtrlAltShiftF1EnterUp";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        std::string error;
        const auto events = host::parse_key_script(text, error);
        EXPECT_EQ(events.has_value(), error.empty()) << text;
        if (events) {
            for (const KeyEvent& event : *events) EXPECT_LE(event.scan_codes.size(), 12u) << text;
        }
        host::TerminalKeyDecoder decoder;
        const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        for (const KeyEvent& event : decoder.feed(bytes)) EXPECT_FALSE(event.scan_codes.empty());
        (void)decoder.timeout();
        EXPECT_FALSE(decoder.waiting()) << "a timeout leaves nothing behind";
    }
}

}  // namespace
