// The keyboard: the translation table both ways, the line editor's control table, and the flags
// key_interrupt_hook sets for the scan codes it sees, on a running program's machine.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/keyboard.h"
#include "core/basic_error.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/cpu/cpu.h"
#include "platform/devices/keyboard8042.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;
using console::KeyCode;

namespace {

// One key word and the result expected for it. An empty code means the key is dropped, and then
// scan and text are not compared. The scan byte is nonzero just in the rows whose code is 0x00FE,
// where it alone tells one such key from another.
struct TranslationCase {
    const char* name;
    uint16_t key_word;  // what INT 16h 10h returns
    std::optional<uint16_t> code;
    uint8_t scan;
    std::string text;  // INKEY$
};

// Function keys run on from 0x8020, so F1 (scan 3Bh) gives 0x8020 and F10 (scan 44h) gives 0x8029,
// nine further. Alt with a letter gives 0x8000 plus the capital's ASCII code: Alt-M is 0x804D.
// Because 0x00FE marks a key told by its scan byte, the character FEh needs a code of its own,
// 0xFF10. The two-byte texts are built from initializer lists, since a string literal would end at
// its leading zero byte.
const TranslationCase TRANSLATIONS[] = {
    {"a", 0x1E61, 0x0061, 0, "a"},
    {"Enter", 0x1C0D, 0x000D, 0, "\r"},
    {"F1", 0x3B00, 0x8020, 0, std::string{'\0', char(59)}},
    {"F10", 0x4400, 0x8029, 0, std::string{'\0', char(68)}},
    {"F11", 0x8500, 0x802A, 0, std::string{'\0', char(0x85)}},
    {"Alt-F12", 0x8C00, 0x8031, 0, std::string{'\0', char(0x8C)}},
    {"Alt-A", 0x1E00, 0x8041, 0, std::string{'\0', char(30)}},
    {"Alt-M", 0x3200, 0x804D, 0, std::string{'\0', char(0x32)}},
    {"Alt-Z", 0x2C00, 0x805A, 0, std::string{'\0', char(44)}},
    {"Home", 0x4700, 0xFF0B, 0, std::string{'\0', char(71)}},
    {"grey Home", 0x47E0, 0xFF0B, 0, std::string{'\0', char(71)}},
    {"Ctrl-Left", 0x7300, 0xFF02, 0, std::string{'\0', char(0x73)}},
    {"Ctrl-End", 0x7500, 0xFF05, 0, std::string{'\0', char(0x75)}},
    {"Ctrl-Right", 0x7400, 0xFF06, 0, std::string{'\0', char(0x74)}},
    {"Ctrl-Home", 0x7700, 0xFF0C, 0, std::string{'\0', char(0x77)}},
    {"End", 0x4F00, 0xFF0E, 0, std::string{'\0', char(0x4F)}},
    {"Ins", 0x5200, 0xFF12, 0, std::string{'\0', char(0x52)}},
    {"Right", 0x4D00, 0xFF1C, 0, std::string{'\0', char(0x4D)}},
    {"Left", 0x4B00, 0xFF1D, 0, std::string{'\0', char(0x4B)}},
    {"Up", 0x4800, 0xFF1E, 0, std::string{'\0', char(0x48)}},
    {"Down", 0x5000, 0xFF1F, 0, std::string{'\0', char(0x50)}},
    {"Ctrl-PgDn", 0x7600, 0xFF1A, 0, std::string{'\0', char(0x76)}},
    {"Del", 0x5300, 0xFF7F, 0, std::string{'\0', char(0x53)}},
    {"PgUp", 0x4900, 0x00FE, 0x49, std::string{'\0', char(73)}},
    {"Shift-Tab", 0x0F00, 0x00FE, 0x0F, std::string{'\0', char(15)}},
    {"Ctrl-2", 0x0300, 0x00FE, 0x03, std::string{'\0', char(3)}},
    {"Alt-=", 0x8300, 0x00FE, 0x83, std::string{'\0', char(0x83)}},
    {"Ctrl-PgUp", 0x8400, 0x00FE, 0x84, std::string{'\0', char(0x84)}},
    {"Shift-F1", 0x5400, 0x00FE, 0x54, std::string{'\0', char(0x54)}},
    {"Alt-F10", 0x7100, 0x00FE, 0x71, std::string{'\0', char(0x71)}},
    {"the character 80h", 0x0080, 0x8080, 0, "\x80"},
    {"the character FEh", 0x00FE, 0xFF10, 0, "\xFE"},
    {"the character FFh", 0x00FF, 0xFFFF, 0, "\xFF"},
    {"Ctrl-Break", 0x0000, 0xFF03, 0, ""},
    // Keys the table does not know are dropped.
    {"Alt-Esc", 0x0100, std::nullopt, 0, ""},
    {"Ctrl-Tab", 0x9400, std::nullopt, 0, ""},
};

TEST(KeyTranslation, EveryClassOfTheTable) {
    for (const auto& c : TRANSLATIONS) {
        SCOPED_TRACE(c.name);
        // The second argument selects the enhanced keyboard, which the grey Home row (47E0h)
        // depends on. The presence of a key is then compared with ASSERT, so a mismatch leaves the
        // test before either optional is dereferenced.
        const auto key = console::translate_key_word(c.key_word, true);
        ASSERT_EQ(key.has_value(), c.code.has_value());
        if (!key) continue;
        EXPECT_EQ(key->code, *c.code);
        EXPECT_EQ(key->scan, c.scan);
        EXPECT_EQ(console::key_to_text(*key), c.text);
    }
}

TEST(KeyTranslation, E0MarksAnExtendedKeyOnlyOnAnEnhancedKeyboard) {
    // The same word 48E0h is read two ways: as the grey Up key, taken from its scan byte 48h, or
    // as the character E0h, taken from its low byte.
    EXPECT_EQ(console::translate_key_word(0x48E0, true), (KeyCode{0xFF1E, 0}));
    EXPECT_EQ(console::translate_key_word(0x48E0, false), (KeyCode{0x00E0, 0})) << "the character alpha";
}

TEST(KeyTranslation, FunctionKeysAreTheOnesAStringReplaces) {
    // The index is the distance from 0x8020, so 0x802B gives 11 for F12. The first code past that
    // range, 0x802C, must already give no index, although it still belongs to a function key.
    EXPECT_EQ(KeyCode{0x8020}.function_key_index(), 0);
    EXPECT_EQ(KeyCode{0x802B}.function_key_index(), 11);
    EXPECT_FALSE(KeyCode{0x802C}.function_key_index()) << "Shift-F11";
    EXPECT_FALSE(KeyCode{0x8041}.function_key_index()) << "Alt-A";
    EXPECT_FALSE(KeyCode{0x0020}.function_key_index()) << "a blank";
}

TEST(LineEditorControls, CommandsAndOrdinaryCharacters) {
    // Here -1 stands for a character that is no command. Most commands have the number of their
    // control character; the exceptions are 0, which gives 10h, and 27 (Esc), which shares 15h
    // with Ctrl-U.
    const std::vector<std::pair<uint8_t, int>> table = {
        {0, 0x10}, {1, -1},  {2, 2},     {3, 3},   {4, -1},    {5, 5},   {8, 8},   {9, 9},   {13, 13},  {18, 18},
        {19, -1},  {20, 20}, {21, 0x15}, {26, -1}, {27, 0x15}, {28, 28}, {31, 31}, {32, -1}, {'a', -1}, {0xFF, -1},
    };
    for (const auto& [character, command] : table) {
        const auto found = console::line_editor_command(character);
        // The optional is folded into an int so that a missing command can be compared with -1.
        // The character is printed as a number because many of those in the table have no visible
        // form.
        EXPECT_EQ(found ? int(*found) : -1, command) << int(character);
    }
}

// --- the hook ---

constexpr uint8_t CTRL = 0x1D, CTRL_UP = 0x9D;

// Types the scan codes and lets the machine take them, interrupts enabled.
void type(ConsoleMachine& m, const std::vector<uint8_t>& codes) {
    auto& machine = m.machine();
    machine.keyboard().type(codes);
    platform::Registers& regs = machine.cpu().regs();
    const bool before = regs.test(platform::flag::IF);
    // The keyboard interrupt is taken only while IF is set, so the flag is forced on for the
    // typing and put back afterwards. Code under test then finds the flag as it was.
    regs.set(platform::flag::IF, true);
    // The limit of 500 turns keeps a test from hanging when the codes are never taken; the checks
    // in the caller then fail instead.
    for (int i = 0; i < 500 && !machine.keyboard().drained(); ++i) machine.idle();
    machine.idle();
    regs.set(platform::flag::IF, before);
}

// Counts the waiting keys by reading them out, so the buffer is empty afterwards. A test can
// therefore compare each count with just the keys typed since the last call, but cannot read those
// keys again.
size_t buffered(ConsoleMachine& m) {
    size_t count = 0;
    auto& bios = m.machine().keyboard_bios();
    while (bios.peek_key(platform::KeyFunctions::Enhanced)) {
        bios.read_key(platform::KeyFunctions::Enhanced);
        ++count;
    }
    return count;
}

console::Keyboard& keyboard(ConsoleMachine& m) { return m.module().keyboard; }

// Rows and columns count from 1, while offsets into row_text count from 0: column 77 is found at
// offset 76.
void place(ConsoleMachine& m, uint8_t row, uint8_t column) {
    m.state().set_cursor_row(row);
    m.state().set_cursor_col(column);
}

// The pair is row first, then column, which is the order the expected pairs must be written in.
std::pair<uint8_t, uint8_t> cursor(ConsoleMachine& m) { return {m.state().cursor_row(), m.state().cursor_col()}; }

TEST(KeyHook, IsInstalledAtStartUpAndChainsToTheBios) {
    run_steps({[](ConsoleMachine& m) {
        EXPECT_TRUE(m.state().keyboard_status() & console::keyboard_status::HOOK_INSTALLED);
        type(m, {0x1E, 0x9E});
        // The last scan code is the break code 9Eh (1Eh with bit 7 set), so the hook sees the
        // release as well as the press. Only the press puts a key in the BIOS buffer.
        EXPECT_EQ(m.state().key_last_scan(), 0x9E);
        EXPECT_EQ(buffered(m), 1u) << "the BIOS got the key";
    }});
}

// A break passes through two stages: the hook only sets a request byte, and key_events_poll later
// turns it into the BREAK_PENDING status bit and clears the request.
TEST(KeyHook, CtrlBreakIsSwallowedAndRequestsABreak) {
    run_steps({[](ConsoleMachine& m) {
        type(m, {CTRL, 0x46, 0xC6, CTRL_UP});
        EXPECT_EQ(m.state().key_break_request(), 1);
        EXPECT_EQ(buffered(m), 0u);
        keyboard(m).key_events_poll();
        EXPECT_TRUE(m.state().keyboard_status() & console::keyboard_status::BREAK_PENDING);
        EXPECT_EQ(m.state().key_break_request(), 0);
        // The pending bit is cleared by hand so that the second half starts with no break
        // outstanding.
        m.state().set_keyboard_status(uint8_t(m.state().keyboard_status() & ~console::keyboard_status::BREAK_PENDING));

        // With its detection off, Ctrl-Break goes to the BIOS, which leaves 0000h.
        keyboard(m).set_trapping(console::key_event::BREAK, false);
        type(m, {CTRL, 0x46, 0xC6, CTRL_UP});
        EXPECT_EQ(m.state().key_break_request(), 0);
        EXPECT_EQ(keyboard(m).key_read(console::KeyWait::No), (KeyCode{console::key_code::CTRL_BREAK, 0}));
    }});
}

// The hook raises a request and trap_poll carries it out, switching key_hook_paused over. The
// order matters: the first trap_poll must take the request and enter the pause before other keys
// are typed, because the same request byte then reports the key that ends it.
TEST(KeyHook, PauseHoldsUntilAKeyOtherThanAShiftKey) {
    run_steps({[](ConsoleMachine& m) {
        auto& k = keyboard(m);
        type(m, {CTRL, 0x45, 0xC5, CTRL_UP});
        EXPECT_EQ(m.state().key_pause_request(), 1);
        EXPECT_EQ(k.trap_poll(), console::key_event::PAUSE_TOGGLE);
        EXPECT_EQ(m.state().key_hook_paused(), 1);
        type(m, {0x2A, 0xAA, 0x3A, 0xBA});  // left Shift, Caps Lock
        EXPECT_EQ(m.state().key_pause_request(), 0) << "Shift and the locks do not end the pause";
        // Only the make code is typed, which shows that the press is enough to end the pause.
        type(m, {0x1E});
        EXPECT_EQ(m.state().key_pause_request(), 1);
        EXPECT_EQ(k.trap_poll(), console::key_event::PAUSE_TOGGLE);
        EXPECT_EQ(m.state().key_hook_paused(), 0);
        EXPECT_EQ(buffered(m), 0u) << "the key that ends the pause is swallowed";
    }});
}

// Unlike Ctrl-Break, this key does both: it leaves a request for key_events_poll, which sets
// PRINTER_ECHO and clears the request, and it also arrives in the BIOS buffer.
TEST(KeyHook, CtrlPrtScRequestsTheEchoAndStillReachesTheBios) {
    run_steps({[](ConsoleMachine& m) {
        type(m, {CTRL, 0x37, 0xB7, CTRL_UP});
        EXPECT_EQ(m.state().key_echo_request(), 1);
        EXPECT_EQ(buffered(m), 1u);
        keyboard(m).key_events_poll();
        EXPECT_TRUE(m.state().console_flags() & core::console_flag::PRINTER_ECHO);
        EXPECT_EQ(m.state().key_echo_request(), 0);
    }});
}

TEST(KeyHook, TrappedKeysArePendingAndNeverReachTheBios) {
    run_steps({[](ConsoleMachine& m) {
        auto& k = keyboard(m);
        namespace kf = console::key_flag;
        // Key numbers start at 1 and each has one flag byte, so key 1 is at offset 0 of key_flags
        // and key 15 at offset 14.
        const auto flags = [&m](uint8_t key) { return m.state().byte_at(uint16_t(core::state::key_flags + key - 1)); };
        EXPECT_EQ(flags(1), kf::DEFINED);
        EXPECT_EQ(flags(15), 0) << "user keys are defined by KEY n, string";

        type(m, {0x3B, 0xBB});
        // Besides checking the count, this empties the buffer, so that the zero expected after F1
        // is enabled is not spoiled by this earlier key.
        EXPECT_EQ(buffered(m), 1u) << "F1 not enabled: an ordinary key";

        k.set_trapping(1, true);
        k.set_trapping(11, true);
        type(m, {0x3B, 0xBB});
        EXPECT_EQ(flags(1), kf::DEFINED | kf::ENABLED | kf::PENDING);
        EXPECT_EQ(buffered(m), 0u);
        // The grey Up sends the same code 48h as the keypad's, but behind the prefix E0h. The hook
        // has to remember the prefix to keep the two apart, on the release as well as on the
        // press.
        type(m, {0xE0, 0x48, 0xE0, 0xC8});
        EXPECT_EQ(flags(11), kf::DEFINED | kf::ENABLED) << "the grey Up is not key 11";
        EXPECT_EQ(buffered(m), 1u);
        type(m, {0x48, 0xC8});
        EXPECT_EQ(flags(11), kf::DEFINED | kf::ENABLED | kf::PENDING) << "the keypad's Up is";

        // A user key is a shift mask and a scan code, here 04h for Ctrl and 1Eh for A. Both must
        // match, so A alone reaches the BIOS and leaves the flags unchanged.
        k.define_user_key(15, 0x04, 0x1E);  // Ctrl-A
        k.set_trapping(15, true);
        type(m, {0x1E, 0x9E});
        EXPECT_EQ(flags(15), kf::DEFINED | kf::ENABLED) << "A without Ctrl";
        EXPECT_EQ(buffered(m), 1u);
        type(m, {CTRL, 0x1E, 0x9E, CTRL_UP});
        EXPECT_EQ(flags(15), kf::DEFINED | kf::ENABLED | kf::PENDING);

        // Each poll reports one key and uses up its pending state. Three keys are pending here, so
        // the fourth call finds none.
        EXPECT_EQ(k.trap_poll(), 1) << "the lowest key number first";
        EXPECT_EQ(k.trap_poll(), 11);
        EXPECT_EQ(k.trap_poll(), 15);
        EXPECT_EQ(k.trap_poll(), console::key_event::NONE);

        // Key 1 is still enabled at this point; the general switch overrides the flags of the
        // single keys.
        k.set_trap_detection(false);
        type(m, {0x3B, 0xBB});
        EXPECT_EQ(buffered(m), 1u) << "with detection off every key passes";
    }});
}

TEST(KeyHook, TerminationGivesTheVectorsBack) {
    const auto vector = [](platform::Machine& machine, uint8_t number) {
        // An interrupt vector is a four-byte far address at segment 0, offset number * 4: vector
        // 09h lies at 0024h.
        return machine.memory().read_far(0, uint16_t(number * 4));
    };
    std::vector<platform::FarAddress> before;
    MachineSetup setup;
    setup.before_start = [&](platform::Machine& machine) {
        // The vectors are recorded before the runtime starts. Their order fixes the indexes used
        // below: before[0] is 08h, the timer, and before[1] is 09h, the keyboard.
        for (const uint8_t number : {0x08, 0x09, 0x1C, 0xEF, 0xF0}) before.push_back(vector(machine, number));
    };
    auto run = run_steps({[&](ConsoleMachine& m) {
                             EXPECT_NE(vector(m.machine(), 0x09), before[1]) << "the hook";
                             EXPECT_EQ(vector(m.machine(), 0xEF), before[1]) << "the BIOS handler, one vector on";
                             EXPECT_EQ(vector(m.machine(), 0xF0), before[0]) << "the timer";
                         }},
                         setup);
    std::vector<platform::FarAddress> after;
    // The machine outlives the program and is read through run. The numbers must come in the same
    // order as in before_start, since the two lists are compared element by element.
    for (const uint8_t number : {0x08, 0x09, 0x1C, 0xEF, 0xF0}) after.push_back(vector(run->machine(), number));
    EXPECT_EQ(after, before);
}

}  // namespace

namespace {

// --- the KYBD: device routines, called directly until the file layer's device table has them ---

TEST(KybdDevice, ReadsCharactersSkippingKeysWithoutOne) {
    run_steps({[](ConsoleMachine& m) {
        auto& k = keyboard(m);
        k.kybd_push_back('p');
        EXPECT_EQ(k.kybd_read_character(), 'p') << "the pushed byte first";
        // Zero in pushed_key means that no byte is waiting, so a pushed byte is delivered once.
        EXPECT_EQ(m.state().pushed_key(), 0);
        // F1 without a string, Up, Alt-A and PgUp have no character: skipped.
        type(m, {0x3B, 0xBB, 0x48, 0xC8, 0x38, 0x1E, 0x9E, 0xB8, 0x49, 0xC9, 0x2D, 0xAD});
        EXPECT_EQ(k.kybd_read_character(), 'x');
        // A function key with a string delivers it character by character.
        const uint16_t text = m.image.layout.variables.front();
        // A string descriptor is built by hand in the program's data segment: the length 2, then
        // the offset of the bytes, which follow directly at text + 4. The word 6968h is stored low
        // byte first, giving 68h 'h' and then 69h 'i'.
        m.memory().write16(m.state().segment(), text, 2);
        m.memory().write16(m.state().segment(), uint16_t(text + 2), uint16_t(text + 4));
        m.memory().write16(m.state().segment(), uint16_t(text + 4), 0x6968);  // "hi"
        k.key_define(2, text);
        // One key press has to serve two reads, so the rest of the string is kept between the
        // calls.
        type(m, {0x3C, 0xBC});
        EXPECT_EQ(k.kybd_read_character(), 'h');
        EXPECT_EQ(k.kybd_read_character(), 'i');
        EXPECT_THROW(k.kybd_not_offered(), core::BasicError);
    }});
}

}  // namespace

namespace {

// --- the line editor on the screen ---

constexpr uint8_t A = 0x1E, B = 0x30, C = 0x2E, D = 0x20, E = 0x12, F = 0x21, X = 0x2D, Z = 0x2C;
constexpr uint8_t ENTER = 0x1C, ESC = 0x01, HOME = 0x47, LEFT = 0x4B;

// Make and break code of each key.
std::vector<uint8_t> keys(std::initializer_list<uint8_t> makes) {
    std::vector<uint8_t> codes;
    for (const uint8_t make : makes) {
        codes.push_back(make);
        // A break code is the make code with bit 7 set: 1Eh becomes 9Eh.
        codes.push_back(uint8_t(make | 0x80));
    }
    return codes;
}

// All keys are typed before the editor starts and wait in the BIOS buffer. The list must therefore
// fit in that buffer and end with ENTER, or the editor would go on waiting for a key.
std::string edited_line(ConsoleMachine& m, std::initializer_list<uint8_t> makes) {
    type(m, keys(makes));
    const uint16_t length = m.module().line_editor.line_editor();
    std::string line(length, '\0');
    for (uint16_t i = 0; i < length; ++i)
        line[i] = char(m.memory().read8(m.state().segment(), uint16_t(core::state::line_buffer + i)));
    return line;
}

TEST(LineEditorScreen, ALineAcrossTheRightEdge) {
    auto run = run_steps({[](ConsoleMachine& m) {
        place(m, 5, 77);
        // The letters a to d fill columns 77 to 80, and e and f go on in columns 1 and 2 of row 6.
        // Home returns to the row above, where x replaces a, because typing overwrites unless
        // insert is on.
        EXPECT_EQ(edited_line(m, {A, B, C, D, E, F, HOME, X, ENTER}), "xbcdef");
        EXPECT_EQ(m.row_text(5).substr(76), "xbcd");
        EXPECT_EQ(m.row_text(6), "ef");
        EXPECT_EQ(cursor(m), (std::pair<uint8_t, uint8_t>{6, 3})) << "Enter leaves the cursor at the end";
    }});
}

TEST(LineEditorScreen, TheCursorJustPastTheEdgeShowsOnTheNextRow) {
    run_steps({[](ConsoleMachine& m) {
        place(m, 5, 77);
        EXPECT_EQ(edited_line(m, {A, B, C, D, ENTER}), "abcd");
        EXPECT_EQ(cursor(m), (std::pair<uint8_t, uint8_t>{6, 1}));
        EXPECT_EQ(m.row_text(6), "");
        // Left from the first column goes to the last column of the row above.
        place(m, 8, 79);
        // The letters stand at row 8, columns 79 and 80, and row 9, column 1. The first Left
        // reaches c and the second crosses back to b in column 80, which z replaces.
        EXPECT_EQ(edited_line(m, {A, B, C, LEFT, LEFT, Z, ENTER}), "azc");
        EXPECT_EQ(m.row_text(8).substr(78), "az");
        EXPECT_EQ(m.row_text(9), "c");
    }});
}

TEST(LineEditorScreen, EscBlanksTheWholeLineOnTheScreen) {
    run_steps({[](ConsoleMachine& m) {
        place(m, 5, 77);
        // Esc has to clear both rows and return to the starting column, so that z lands in column
        // 77 and the cursor stops in 78.
        EXPECT_EQ(edited_line(m, {A, B, C, D, E, F, ESC, Z, ENTER}), "z");
        EXPECT_EQ(m.row_text(5).substr(76), "z");
        EXPECT_EQ(m.row_text(6), "");
        EXPECT_EQ(cursor(m), (std::pair<uint8_t, uint8_t>{5, 78}));
    }});
}

}  // namespace

namespace {

// The foreground pause: key_events_poll holds the program until the key that ends it.
TEST(KeyEventsPoll, HoldsWhilePausedAndEndsWithTheNextKey) {
    run_steps({[](ConsoleMachine& m) {
        type(m, {CTRL, 0x45, 0xC5, CTRL_UP});  // Ctrl-Num Lock
        // The keys are queued with the typist before the poll, because key_events_poll does not
        // return while the pause lasts. They arrive as the machine's clock runs on inside that
        // call.
        auto& typist = m.machine().typist();
        typist.pause(platform::clocks_from_ms(200));
        typist.type_scan_codes({0x2A, 0xAA});  // Shift: the pause goes on
        typist.type_scan_codes({0x1E, 0x9E});  // a: it ends
        const auto before = m.machine().scheduler().now();
        keyboard(m).key_events_poll();
        EXPECT_FALSE(m.state().keyboard_status() & console::keyboard_status::PAUSED);
        EXPECT_GE(m.machine().scheduler().now() - before, platform::clocks_from_ms(200)) << "it waited";
        // The last code is the press 1Eh and not the release 9Eh, so the poll returned as soon as
        // the key went down.
        EXPECT_EQ(m.state().key_last_scan(), 0x1E) << "until the key that ends it";
        EXPECT_EQ(m.state().key_hook_paused(), 0);
    }});
}

}  // namespace
