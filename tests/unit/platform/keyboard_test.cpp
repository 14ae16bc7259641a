// The keyboard end to end on a whole machine: keystrokes through the typist and the 8042, IRQ 1
// through the interrupt vector to the BIOS handler, the flags and the buffer in the data area,
// and what INT 16h and DOS make of them.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/keyboard_layout.h"
#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/devices/keyboard8042.h"
#include "platform/devices/pic8259.h"
#include "platform/dos/dos_kernel.h"
#include "platform/key_typist.h"
#include "platform/machine.h"

using namespace basrun::platform;

namespace {

constexpr uint16_t CODE = 0x2000;
constexpr uint16_t STACK = 0x3000;
// The segment has to stay clear of the code at 2000h and the stack at 3000h, because native
// handler stubs are bound into it while a program is loaded.
constexpr uint16_t HOOKS = 0x5000;
// Holds the previous handler once hook() has replaced a vector, so a test can still reach it with
// a nested interrupt.
constexpr uint8_t SPARE_VECTOR = 0xEF;
// A BIOS key word has the scan code in the high byte and the character in the low one: 2Dh and
// 78h, 'x'.
constexpr uint16_t KEY_X = 0x2D78;
constexpr uint8_t SCAN_X = 0x2D;
constexpr uint8_t SCAN_A = 0x1E;
// Multiplying before dividing keeps the integer rounding below one instruction per millisecond.
// Run lengths are instruction budgets, so the milliseconds in these tests are nominal.
constexpr uint64_t INSTRUCTIONS_PER_MS = 8 * TIMER_INPUT_HZ / 1000;

using namespace key_modifier;

// A machine running a busy loop with interrupts enabled, so IRQ 1 reaches whatever vector 09h
// points at, as it would under a program.
struct KeyboardMachine {
    // Declared before the machine because the output callback made in config() keeps a reference
    // to it. Members are destroyed in reverse order, so the string also outlives the machine.
    std::string console;
    Machine machine;
    // Built from the machine's memory and native table, so it has to follow the machine in
    // declaration order.
    NativeCodeArea hooks{machine.memory(), machine.natives(), HOOKS, 0, 0x100};

    static MachineConfig config(std::string& console) {
        MachineConfig c;
        c.console_output = [&console](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
        return c;
    }

    // An empty function loads the busy loop alone. Tests that need a program call load() again
    // before the first run, which overwrites the code at CODE:0000.
    KeyboardMachine() : machine(config(console)) { load({}); }

    // `program` then a busy loop.
    void load(const std::function<void(Assembler&)>& program) {
        Assembler a({CODE, 0});
        // Interrupts go on before the program's first instruction, so a program that blocks in INT
        // 16h or DOS can still be fed by IRQ 1.
        a.sti();
        if (program) program(a);
        Label top = a.new_label();
        a.bind(top);
        // A jump to itself. A program that has got all its keys ends up here and the run stops at
        // the instruction limit, while one still waiting stops with NoMoreKeys. The tests tell the
        // two apart by that reason.
        a.jmp(top);
        a.load_into(machine.memory());
        Registers& r = machine.cpu().regs();
        r.cs() = CODE;
        r.ip = 0;
        // DS equals SS, so the small buffer offsets used by the DOS tests lie in the stack
        // segment, far below the stack that grows down from FFFEh.
        r.ss() = r.ds() = STACK;
        r.sp() = 0xFFFE;
    }

    RunOutcome run_ms(uint64_t ms) { return machine.run(ms * INSTRUCTIONS_PER_MS); }
    void type(const Keystroke& key) { machine.typist().type(key); }
    // Raw bytes for sequences a Keystroke cannot express, such as a key still held or a fake
    // shift. They go through the typist as type() does, so the two keep their order when mixed.
    void send(std::vector<uint8_t> codes) { machine.typist().type_scan_codes(std::move(codes)); }

    // Calls the service from the host, outside the loaded program. Only AX is set, so a test can
    // put an argument in CX first. The result refers to the live registers, and the next call
    // changes what it shows.
    Registers& int16(uint8_t function) {
        machine.cpu().regs().ax() = uint16_t(function << 8);
        machine.cpu().run_interrupt_nested(KEYBOARD_SERVICES_INTERRUPT);
        return machine.cpu().regs();
    }
    // For the status functions 01h and 11h, which set the zero flag when no key is waiting and
    // otherwise leave the key in the buffer.
    std::optional<uint16_t> peek(uint8_t function) {
        Registers& r = int16(function);
        if (r.test(flag::ZF)) return std::nullopt;
        return r.ax();
    }
    uint8_t bda(uint16_t offset) { return machine.memory().read8(BIOS_DATA_SEGMENT, offset); }
    // Counts the words in the default ring of 32 bytes. With the head at 3Ch and the tail wrapped
    // to 20h, (20h - 3Ch + 32) % 32 is 4, so two keys. Adding 32 keeps the left side of the
    // remainder from going negative. The result means nothing for a ring that has been moved to
    // another size.
    int buffered() {
        const int head = machine.memory().read16(BIOS_DATA_SEGMENT, BiosDataArea::KEYBOARD_HEAD);
        const int tail = machine.memory().read16(BIOS_DATA_SEGMENT, BiosDataArea::KEYBOARD_TAIL);
        return ((tail - head + 32) % 32) / 2;
    }
    // Points `vector` at a native handler; the old handler moves to the spare vector.
    void hook(uint8_t vector, NativeHandler handler) {
        Memory& m = machine.memory();
        // The old vector is saved before the next line replaces it. There is one spare vector, so
        // a second hook on the same machine would overwrite the handler saved by the first.
        m.write_far(0, SPARE_VECTOR * 4, m.read_far(0, uint16_t(vector * 4)));
        m.write_far(0, uint16_t(vector * 4), hooks.bind_interrupt("test hook", std::move(handler)));
    }
};

// One keystroke and the word each read function gives for it. The Keystroke fields are the scan
// code, whether it carries the E0h prefix, and the modifiers held around it.
struct TranslationCase {
    const char* name;
    Keystroke key;
    uint16_t enhanced;                 // INT 16h 10h
    std::optional<uint16_t> standard;  // INT 16h 00h; nothing: skipped
};

// Reads each key through 10h and 00h on separate machines, since a read removes the key. The two
// differ for enhanced keys: the grey Up is 48E0h through 10h but 4800h through 00h, and keypad
// Enter is E00Dh against 1C0Dh.
TEST(Keyboard, KeystrokesReachTheBufferAsTheBiosTranslatesThem) {
    const TranslationCase cases[] = {
        {"a", {SCAN_A}, 0x1E61, 0x1E61},
        {"Shift-A", {SCAN_A, false, SHIFT}, 0x1E41, 0x1E41},
        {"Ctrl-A", {SCAN_A, false, CTRL}, 0x1E01, 0x1E01},
        {"Alt-A", {SCAN_A, false, ALT}, 0x1E00, 0x1E00},
        {"Ctrl-2", {0x03, false, CTRL}, 0x0300, 0x0300},
        {"Alt-1", {0x02, false, ALT}, 0x7800, 0x7800},
        {"F1", {SCAN_F1}, 0x3B00, 0x3B00},
        {"Shift-F1", {SCAN_F1, false, SHIFT}, 0x5400, 0x5400},
        {"Alt-F10", {SCAN_F10, false, ALT}, 0x7100, 0x7100},
        {"F11", {SCAN_F11}, 0x8500, std::nullopt},
        {"Shift-F12", {SCAN_F12, false, SHIFT}, 0x8800, std::nullopt},
        {"grey Up", {SCAN_UP, true}, 0x48E0, 0x4800},
        {"keypad Up", {SCAN_UP}, 0x4800, 0x4800},
        {"Ctrl-grey Left", {SCAN_LEFT, true, CTRL}, 0x73E0, 0x7300},
        {"Alt-grey Home", {SCAN_HOME, true, ALT}, 0x9700, std::nullopt},
        {"grey Del", {SCAN_DELETE, true}, 0x53E0, 0x5300},
        {"Alt-[", {0x1A, false, ALT}, 0x1A00, std::nullopt},
        {"keypad Enter", {SCAN_ENTER, true}, 0xE00D, 0x1C0D},
        {"keypad /", {0x35, true}, 0xE02F, 0x352F},
        {"Esc", {SCAN_ESCAPE}, 0x011B, 0x011B},
        {"Backspace", {SCAN_BACKSPACE}, 0x0E08, 0x0E08},
        {"Tab", {SCAN_TAB}, 0x0F09, 0x0F09},
        {"Shift-Tab", {SCAN_TAB, false, SHIFT}, 0x0F00, 0x0F00},
        {"Enter", {SCAN_ENTER}, 0x1C0D, 0x1C0D},
        {"Ctrl-Enter", {SCAN_ENTER, false, CTRL}, 0x1C0A, 0x1C0A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const uint8_t function : {uint8_t(0x10), uint8_t(0x00)}) {
            KeyboardMachine m;
            m.type(c.key);
            // A marker behind the key under test. If 00h is to skip that key, the first read has
            // to give the X, and for the others the X coming second shows that exactly one word
            // was stored.
            m.type({SCAN_X});
            m.run_ms(200);
            const std::optional<uint16_t> expected = function == 0x10 ? c.enhanced : c.standard;
            // With no expected word nothing is read here, so the read below is the first one and
            // has to pass over the key by itself.
            if (expected) {
                EXPECT_EQ(m.int16(function).ax(), *expected) << "function " << int(function);
            }
            EXPECT_EQ(m.int16(function).ax(), KEY_X) << "function " << int(function);
            EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS), 0) << "every modifier released";
        }
    }
}

TEST(Keyboard, TheDataAreaReportsAnEnhancedKeyboard) {
    KeyboardMachine m;
    // Compares the whole byte, so no right-hand modifier or prefix bit may be set before a key has
    // been typed.
    EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS_3), keyboard_flags_3::ENHANCED_KEYBOARD);
    // The words at 80h and 82h give the start and end offsets of the buffer: 1Eh to 3Eh is 32
    // bytes, a ring of 16 words.
    EXPECT_EQ(m.machine.memory().read16(BIOS_DATA_SEGMENT, 0x80), 0x1E);
    EXPECT_EQ(m.machine.memory().read16(BIOS_DATA_SEGMENT, 0x82), 0x3E);
}

// Raw codes and the state they leave behind. A release is the press code with 80h added, so 2Ah,
// AAh is left Shift pressed and let go.
struct FlagsCase {
    const char* name;
    std::vector<uint8_t> codes;
    uint8_t flags;    // 0040:0017h, and INT 16h 02h
    uint8_t flags_2;  // 0040:0018h
    uint8_t flags_3;  // 0040:0096h without the enhanced-keyboard bit
    uint8_t held;     // INT 16h 12h's AH
};

// Checks the same state in the data area and through INT 16h. The first flags byte merges left and
// right, so with both Ctrls down and the left released its 04h stays set. Locks toggle on the
// first press only: three 3Ah codes in a row still leave Caps Lock on. The AH of 12h moves SysReq,
// 04h in the second flags byte, up to 80h, because 04h there already means right Ctrl.
TEST(Keyboard, ModifiersAndLocksKeepTheFlags) {
    const FlagsCase cases[] = {
        {"left Shift down", {0x2A}, 0x02, 0, 0, 0},
        {"left Shift up again", {0x2A, 0xAA}, 0, 0, 0, 0},
        {"right Shift", {0x36}, 0x01, 0, 0, 0},
        {"left Ctrl", {0x1D}, 0x04, 0x01, 0, 0x01},
        {"right Ctrl", {0xE0, 0x1D}, 0x04, 0, 0x04, 0x04},
        {"both Ctrls, the left let go", {0x1D, 0xE0, 0x1D, 0x9D}, 0x04, 0, 0x04, 0x04},
        {"left Alt", {0x38}, 0x08, 0x02, 0, 0x02},
        {"right Alt", {0xE0, 0x38}, 0x08, 0, 0x08, 0x08},
        {"Caps Lock held", {0x3A}, 0x40, 0x40, 0, 0x40},
        {"Caps Lock pressed", {0x3A, 0xBA}, 0x40, 0, 0, 0},
        {"Caps Lock held down repeats no toggle", {0x3A, 0x3A, 0x3A, 0xBA}, 0x40, 0, 0, 0},
        {"Caps Lock twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0, 0, 0, 0},
        {"Num Lock", {0x45, 0xC5}, 0x20, 0, 0, 0},
        {"Scroll Lock held", {0x46}, 0x10, 0x10, 0, 0x10},
        {"Insert", {0x52, 0xD2}, 0x80, 0, 0, 0},
        {"grey Insert twice", {0xE0, 0x52, 0xE0, 0xD2, 0xE0, 0x52, 0xE0, 0xD2}, 0, 0, 0, 0},
        {"the fake shift around a grey key", {0xE0, 0x2A, 0xE0, 0x48}, 0, 0, 0, 0},
        {"SysReq held", {0x54}, 0, 0x04, 0, 0x80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardMachine m;
        m.send(c.codes);
        m.run_ms(100);
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS), c.flags);
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS_2), c.flags_2);
        // The enhanced-keyboard bit stays set from startup, so it is masked out to leave the bits
        // that the codes changed.
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS_3) & ~keyboard_flags_3::ENHANCED_KEYBOARD, c.flags_3);
        EXPECT_EQ(m.int16(0x02).al(), c.flags);
        Registers& extended = m.int16(0x12);
        EXPECT_EQ(extended.al(), c.flags);
        EXPECT_EQ(extended.ah(), c.held);
    }
}

// The lock codes are sent before the key, and the expected word is the one function 10h returns.
// LED bit 04h is Caps Lock and 02h is Num Lock.
struct LockCase {
    const char* name;
    std::vector<uint8_t> lock;
    Keystroke key;
    uint16_t word;
    uint8_t leds;
};

// Shift inverts a lock instead of adding to it: Caps Lock with Shift gives 'a' again (1E61h), and
// Num Lock with Shift turns keypad 8 back into Up (4800h). The remaining rows show which keys a
// lock leaves alone.
TEST(Keyboard, LocksChangeLettersAndTheKeypad) {
    const std::vector<uint8_t> caps = {0x3A, 0xBA};
    const std::vector<uint8_t> num = {0x45, 0xC5};
    const LockCase cases[] = {
        {"Caps Lock: a", caps, {SCAN_A}, 0x1E41, 0x04},
        {"Caps Lock: Shift-a", caps, {SCAN_A, false, SHIFT}, 0x1E61, 0x04},
        {"Caps Lock leaves digits", caps, {0x02}, 0x0231, 0x04},
        {"Num Lock: keypad 8", num, {SCAN_UP}, 0x4838, 0x02},
        {"Num Lock: Shift-keypad 8", num, {SCAN_UP, false, SHIFT}, 0x4800, 0x02},
        {"Num Lock leaves the grey Up", num, {SCAN_UP, true}, 0x48E0, 0x02},
        {"Num Lock leaves letters", num, {SCAN_A}, 0x1E61, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardMachine m;
        m.send(c.lock);
        m.type(c.key);
        m.run_ms(100);
        EXPECT_EQ(m.int16(0x10).ax(), c.word);
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_LEDS), c.leds);
    }
}

TEST(Keyboard, AltWithKeypadDigitsTypesThatCharacter) {
    KeyboardMachine m;
    // Alt, keypad 6, keypad 5, Alt released: character 65.
    m.send({0x38, 0x4D, 0xCD, 0x4C, 0xCC, 0xB8});
    m.run_ms(100);
    // 65 is 41h, and the scan byte is zero because no single key stands for the character.
    EXPECT_EQ(m.int16(0x10).ax(), 0x0041);
    EXPECT_FALSE(m.peek(0x11).has_value()) << "the digits store nothing themselves";
}

TEST(Keyboard, CtrlBreakFlushesTheBufferAndCallsInt1Bh) {
    KeyboardMachine m;
    int breaks = 0;
    m.hook(CTRL_BREAK_INTERRUPT, [&breaks](Cpu&) { ++breaks; });
    // Typed first so that there is something to flush. Without it the count of one below would not
    // show that Break empties the buffer.
    m.type({SCAN_A});
    m.type({SCAN_SCROLL_LOCK, true, CTRL});
    m.run_ms(200);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(m.bda(BiosDataArea::BREAK_FLAG), BREAK_FLAG_SET);
    EXPECT_EQ(m.buffered(), 1) << "the 'a' typed before is gone";
    // Besides checking the word, this read empties the buffer before the second Break.
    EXPECT_EQ(m.int16(0x00).ax(), CTRL_BREAK_KEY);

    // Ctrl down, Scroll Lock down and up, Ctrl up, with no E0h prefix. Had the lock toggled, flag
    // 10h would remain set below.
    m.send({0x1D, 0x46, 0xC6, 0x9D});
    m.run_ms(100);
    EXPECT_EQ(breaks, 2) << "Ctrl-Scroll Lock, the older keyboards' Break";
    EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS), 0) << "Scroll Lock did not toggle";
}

TEST(Keyboard, PrintScreenCallsInt05hAndCtrlPrtScStoresAKey) {
    KeyboardMachine m;
    int prints = 0;
    m.hook(PRINT_SCREEN_INTERRUPT, [&prints](Cpu&) { ++prints; });
    // The key as an enhanced keyboard sends it, with the fake shift E0h 2Ah before it and E0h AAh
    // after it. The next line holds a real Shift instead, and each of the two has to call INT 05h
    // once.
    m.send({0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA});  // PrtSc
    m.type({SCAN_KEYPAD_STAR, true, SHIFT});
    m.run_ms(100);
    EXPECT_EQ(prints, 2);
    EXPECT_FALSE(m.peek(0x11).has_value());
    // With Ctrl the same key stores 7200h and prints nothing. The unprefixed code that follows,
    // without Shift, is an ordinary '*', so neither may raise the count.
    m.type({SCAN_KEYPAD_STAR, true, CTRL});
    m.type({SCAN_KEYPAD_STAR});
    m.run_ms(100);
    EXPECT_EQ(prints, 2);
    EXPECT_EQ(m.int16(0x10).ax(), 0x7200);
    EXPECT_EQ(m.int16(0x10).ax(), 0x372A) << "the keypad's own star";
}

// Nothing is stored for the combination, so the X is the first key read. The flags end at zero, so
// the Ctrl and Alt releases were still handled.
TEST(Keyboard, CtrlAltDelIsIgnored) {
    KeyboardMachine m;
    m.type({SCAN_DELETE, false, CTRL | ALT});
    m.type({SCAN_X});
    m.run_ms(100);
    EXPECT_EQ(m.int16(0x00).ax(), KEY_X);
    EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS), 0);
}

struct PauseCase {
    const char* name;
    std::vector<uint8_t> pause;
};

// The handler holds the machine until the next key, which it swallows; modifiers and locks
// pressed meanwhile keep their meaning and do not end the pause.
TEST(Keyboard, PauseHoldsUntilTheNextKey) {
    const PauseCase cases[] = {
        {"the Pause key", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"Ctrl-Num Lock", {0x1D, 0x45, 0xC5, 0x9D}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardMachine m;
        m.send(c.pause);
        m.send({0x2A, 0xAA});  // Shift
        m.type({0x30});        // b: ends the pause
        m.type({0x2E});        // c
        m.run_ms(300);
        // The pause bit has to be clear again, otherwise the handler would still count as holding
        // the machine.
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS_2) & keyboard_flags_2::PAUSE, 0);
        EXPECT_EQ(m.bda(BiosDataArea::KEYBOARD_FLAGS), 0) << "Num Lock did not toggle";
        EXPECT_EQ(m.int16(0x00).ax(), 0x2E63);
        EXPECT_FALSE(m.peek(0x01).has_value());
    }
    // Here nothing follows the Pause codes, so the wait inside the handler has no key to end it.
    // The run has to report that instead of looping until its budget is spent.
    KeyboardMachine m;
    m.send({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    EXPECT_EQ(m.run_ms(300).reason, StopReason::NoMoreKeys) << "a pause nothing can end";
}

// The run-time's hook: vector 09h moved to the spare vector, the hook chained to it or not.
TEST(Keyboard, Int09hGoesThroughTheVectorTable) {
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "chained" : "swallowed");
        KeyboardMachine m;
        std::vector<uint8_t> seen;
        m.hook(KEYBOARD_INTERRUPT, [&](Cpu& cpu) {
            if (chain) {
                seen.push_back(cpu.port_bus()->in8(KEYBOARD_DATA_PORT));
                // Runs the BIOS handler, which reads the data port a second time and finishes the
                // interrupt, so this branch sends no end of interrupt itself.
                cpu.run_interrupt_nested(SPARE_VECTOR);
            } else {
                seen.push_back(cpu.port_bus()->in8(KEYBOARD_DATA_PORT));
                // The BIOS handler does not run in this branch, so the hook has to end the
                // interrupt. Otherwise the 8259 would keep IRQ 1 in service and the bytes after
                // the first E0h would not be delivered.
                m.machine.pic().end_of_interrupt(PicChip::Master);
            }
        });
        m.type({SCAN_LEFT, true});
        m.run_ms(100);
        EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x4B, 0xE0, 0xCB}));
        if (chain) {
            EXPECT_EQ(m.peek(0x11), 0x4BE0) << "the BIOS read the same byte again from the latch";
        } else {
            EXPECT_FALSE(m.peek(0x11).has_value());
        }
    }
}

// The typist holds keys back while the buffer is full: of twenty keys, fifteen are stored and five
// wait. A ring of 16 words holds 15 because equal head and tail mean empty.
TEST(Keyboard, TheTypistNeverOverflowsTheBuffer) {
    KeyboardMachine m;
    for (int i = 0; i < 20; ++i) m.type({SCAN_A});
    m.run_ms(2000);
    EXPECT_EQ(m.buffered(), 15) << "one word of the ring stays unused";
    EXPECT_TRUE(m.machine.typist().may_type());
    // The first fifteen reads empty what is stored. The other five succeed only if the typist goes
    // on as room appears.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(m.int16(0x00).ax(), 0x1E61) << i;
    // Called from the host, a wait that no key can end shows up as this exception. Inside a run
    // the same situation is reported as StopReason::NoMoreKeys.
    EXPECT_THROW(m.int16(0x00), KeyboardExhausted) << "the script has ended";
}

// Function 05h stores the word in CX and returns AL 0, or AL 1 when there is no room. The words
// run from 1E61h to 1E6Fh, all different, so the reads at the end also check their order.
TEST(Keyboard, StoreKeyFillsTheBufferToItsEnd) {
    KeyboardMachine m;
    for (uint16_t i = 0; i < 15; ++i) {
        m.machine.cpu().regs().cx() = uint16_t(0x1E61 + i);
        EXPECT_EQ(m.int16(0x05).al(), 0) << i;
    }
    m.machine.cpu().regs().cx() = 0x1234;
    EXPECT_EQ(m.int16(0x05).al(), 1) << "full";
    // A key typed now is lost, as the PC's beep would tell.
    m.machine.keyboard().type(std::vector<uint8_t>{SCAN_X, SCAN_X | SCAN_RELEASE});
    m.run_ms(100);
    for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(m.int16(0x00).ax(), 0x1E61 + i);
    EXPECT_FALSE(m.peek(0x01).has_value());
}

TEST(Keyboard, AMovedBufferIsUsedAndANonsenseOneIsNot) {
    KeyboardMachine m;
    Memory& memory = m.machine.memory();
    // The new ring is 0100h to 0104h, two words. Head and tail have to be moved with it, both to
    // the start, so that it begins empty and inside its own bounds.
    memory.write16(BIOS_DATA_SEGMENT, 0x80, 0x0100);
    memory.write16(BIOS_DATA_SEGMENT, 0x82, 0x0104);
    memory.write16(BIOS_DATA_SEGMENT, BiosDataArea::KEYBOARD_HEAD, 0x0100);
    memory.write16(BIOS_DATA_SEGMENT, BiosDataArea::KEYBOARD_TAIL, 0x0100);
    m.type({SCAN_A});
    m.type({SCAN_X});
    // Storing the 'a' moves the tail to 0102h. One more key would wrap the tail to 0100h, onto the
    // head, and the ring would look empty, so the X has to wait until the 'a' is read.
    m.run_ms(100);
    EXPECT_EQ(memory.read16(BIOS_DATA_SEGMENT, 0x0100), 0x1E61) << "a ring of two words holds one key";
    EXPECT_EQ(m.int16(0x00).ax(), 0x1E61);
    EXPECT_EQ(m.int16(0x00).ax(), KEY_X);

    // An odd start and an end below it cannot describe a ring of words. Head and tail still hold
    // offsets from the moved ring, outside the default 1Eh to 3Eh.
    memory.write16(BIOS_DATA_SEGMENT, 0x80, 0x0105);
    memory.write16(BIOS_DATA_SEGMENT, 0x82, 0x0001);
    m.type({SCAN_A});
    m.run_ms(100);
    EXPECT_EQ(m.int16(0x00).ax(), 0x1E61) << "the default ring instead";
}

// A program blocked in INT 16h either gets a key and goes on to the busy loop, or the run ends
// once the typist's script is over.
TEST(Keyboard, WaitingWithNothingLeftToTypeEndsTheRun) {
    KeyboardMachine m;
    m.load([](Assembler& a) { a.movi(Reg::AX, 0x1000).int_(KEYBOARD_SERVICES_INTERRUPT); });
    m.type({SCAN_A, false, SHIFT});
    EXPECT_EQ(m.run_ms(100).reason, StopReason::InstructionLimit);
    EXPECT_EQ(m.machine.cpu().regs().ax(), 0x1E41);

    KeyboardMachine empty;
    empty.load([](Assembler& a) { a.movi(Reg::AX, 0x0000).int_(KEYBOARD_SERVICES_INTERRUPT); });
    // The script is a wait without a key. The run may give up only after the wait has passed,
    // which the clock check below confirms.
    empty.machine.typist().pause(clocks_from_ms(50));
    const RunOutcome outcome = empty.run_ms(1000);
    EXPECT_EQ(outcome.reason, StopReason::NoMoreKeys);
    EXPECT_GE(empty.machine.scheduler().now(), clocks_from_ms(50)) << "the script's last wait was waited";
}

// A key nobody takes from the controller can never reach the buffer: the wait ends rather than
// running forever without an instruction to count.
TEST(Keyboard, AWaitBehindAStuckControllerEnds) {
    KeyboardMachine m;
    m.load([](Assembler& a) { a.movi(Reg::AX, 0x0000).int_(KEYBOARD_SERVICES_INTERRUPT); });
    // FAh is 1111 1010b: bit 1 masks IRQ 1, while bits 0 and 2 are clear and leave the timer and
    // the second 8259 enabled.
    m.machine.pic().write_port(PIC_MASTER_DATA_PORT, 0xFA);  // IRQ 1 masked, the timer still ticks
    m.type({SCAN_A});
    EXPECT_EQ(m.run_ms(100).reason, StopReason::NoMoreKeys);
    // The wait gives up on machine time, not on instructions, because none are executed while the
    // service waits.
    EXPECT_GE(m.machine.scheduler().now(), KEYBOARD_STUCK);
}

// One program calls DOS functions 08h, 01h, 0Ah and 07h in turn. Each result is copied out of AX
// through the stack, since the next call needs AX for its function number.
TEST(Keyboard, DosConsoleInputReadsTheKeyboard) {
    KeyboardMachine m;
    constexpr uint16_t BUFFER = 0x0100;
    // The first byte of a 0Ah buffer is its capacity. DOS puts the length in the second byte and
    // the text from the third on.
    m.machine.memory().write8(STACK, BUFFER, 10);
    m.load([](Assembler& a) {
        a.movi(Reg::AX, 0x0800).int_(0x21).pushr(Reg::AX).popr(Reg::BX);  // without echo
        a.movi(Reg::AX, 0x0100).int_(0x21).pushr(Reg::AX).popr(Reg::CX);  // with echo
        a.movi(Reg::DX, BUFFER).movi(Reg::AX, 0x0A00).int_(0x21);         // a line
        // A key without a character takes two reads, first 00h and then the scan code. The E0h
        // that INT 16h 10h shows for the grey Up does not reach the program.
        a.movi(Reg::AX, 0x0700).int_(0x21).pushr(Reg::AX).popr(Reg::SI);  // the grey Up: 00h, 48h
        a.movi(Reg::AX, 0x0700).int_(0x21).pushr(Reg::AX).popr(Reg::DI);
    });
    // The keys are k, l, a, b, Backspace, c and Enter. The k goes to 08h, the l to 01h, and the
    // rest form the line, which ends as "ac".
    for (const uint8_t scan :
         {uint8_t(0x25), uint8_t(0x26), SCAN_A, uint8_t(0x30), SCAN_BACKSPACE, uint8_t(0x2E), SCAN_ENTER})
        m.type({scan});
    m.type({SCAN_UP, true});
    EXPECT_EQ(m.run_ms(1000).reason, StopReason::InstructionLimit);
    Registers& r = m.machine.cpu().regs();
    EXPECT_EQ(r.bx() & 0xFF, 'k');
    EXPECT_EQ(r.cx() & 0xFF, 'l');
    // The length leaves out the closing carriage return, although that is stored after the text.
    EXPECT_EQ(m.machine.memory().read8(STACK, BUFFER + 1), 2);
    const auto line = m.machine.memory().read_vector(STACK, BUFFER + 2, 3);
    EXPECT_EQ(std::string(line.begin(), line.end()), "ac\r");
    // The k is missing because 08h does not echo. Backspace shows as back, space, back, which
    // erases the b on the screen.
    EXPECT_EQ(m.console, "lab\b \bc\r") << "01h and 0Ah echo, Backspace rubs out";
    EXPECT_EQ(r.si() & 0xFF, 0x00);
    EXPECT_EQ(r.di() & 0xFF, 0x48);
}

// The DOS status check only looks at the BIOS buffer. If it took the key into a buffer of its own,
// the INT 16h read that follows would find nothing.
TEST(Keyboard, DosInputStatusLeavesTheKeyInTheBiosBuffer) {
    KeyboardMachine m;
    m.type({SCAN_A});
    m.run_ms(100);
    EXPECT_TRUE(m.machine.dos().input_available());
    EXPECT_EQ(m.int16(0x00).ax(), 0x1E61) << "the BIOS still has it";
    EXPECT_FALSE(m.machine.dos().input_available());
}

// Reads handle 0 twice. The line "hii" becomes five bytes with CR and LF. The first call asks for
// three and gets "hii", the second asks for ten and gets the two left over, without waiting for
// more keys.
TEST(Keyboard, ReadingConWaitsForAWholeLine) {
    KeyboardMachine m;
    constexpr uint16_t BUFFER = 0x0100;
    m.load([](Assembler& a) {
        a.movi(Reg::BX, 0).movi(Reg::CX, 3).movi(Reg::DX, BUFFER).movi(Reg::AX, 0x3F00).int_(0x21);
        // Keeps the byte count of the first read in SI, because AX is loaded again for the second.
        a.pushr(Reg::AX).popr(Reg::SI);
        a.movi(Reg::BX, 0).movi(Reg::CX, 10).movi(Reg::DX, BUFFER + 3).movi(Reg::AX, 0x3F00).int_(0x21);
        a.pushr(Reg::AX).popr(Reg::DI);
    });
    for (const uint8_t scan : {uint8_t(0x23), uint8_t(0x17), uint8_t(0x17), SCAN_ENTER}) m.type({scan});  // "hii"
    EXPECT_EQ(m.run_ms(1000).reason, StopReason::InstructionLimit);
    EXPECT_EQ(m.machine.cpu().regs().si(), 3);
    EXPECT_EQ(m.machine.cpu().regs().di(), 2) << "the rest of the same line";
    const auto bytes = m.machine.memory().read_vector(STACK, BUFFER, 5);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hii\r\n");
    EXPECT_EQ(m.console, "hii\r\n");

    KeyboardMachine unfinished;
    unfinished.load([](Assembler& a) {
        a.movi(Reg::BX, 0).movi(Reg::CX, 10).movi(Reg::DX, BUFFER).movi(Reg::AX, 0x3F00).int_(0x21);
    });
    unfinished.type({0x23});
    EXPECT_EQ(unfinished.run_ms(1000).reason, StopReason::NoMoreKeys) << "no Enter ever comes";
}

TEST(KeyboardLayout, CharactersFindTheirKeys) {
    EXPECT_EQ(key_for_character('a')->scan_code, SCAN_A);
    EXPECT_FALSE(key_for_character('a')->shift);
    EXPECT_TRUE(key_for_character('A')->shift);
    // '*' is on two keys, Shift-8 with scan code 09h and the keypad star with 37h. The search has
    // to settle on the first.
    EXPECT_EQ(key_for_character('*')->scan_code, 0x09) << "the main block before the keypad";
    EXPECT_EQ(key_for_character('\r')->scan_code, SCAN_ENTER);
    EXPECT_EQ(key_for_character(' ')->scan_code, 0x39);
    EXPECT_FALSE(key_for_character(0x00).has_value());
    EXPECT_FALSE(key_for_character(0x01).has_value());
    EXPECT_FALSE(key_for_character(0x80).has_value());
    // A round trip over the printable ASCII characters: the key found for a character, translated
    // back with the Shift state it asks for, has to give the same character. The cast keeps the
    // low byte of the key word, where the character is.
    for (int c = 0x20; c < 0x7F; ++c) {
        const auto key = key_for_character(uint8_t(c));
        ASSERT_TRUE(key.has_value()) << c;
        const auto translation = key_translation(key->scan_code, false);
        EXPECT_EQ(uint8_t(key->shift ? translation->shift : translation->normal), c);
    }
}

// Modifiers go down in the order Ctrl, Alt, Shift and come up in reverse, so they surround the
// key. E0h stands before both the press and the release of an enhanced key, but not before the
// modifiers.
TEST(KeyTypist, KeystrokesBecomeMakeAndBreakCodes) {
    EXPECT_EQ(keystroke_scan_codes({SCAN_A}), (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(keystroke_scan_codes({SCAN_LEFT, true, CTRL}),
              (std::vector<uint8_t>{0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D}));
    EXPECT_EQ(keystroke_scan_codes({SCAN_A, false, CTRL | ALT | SHIFT}),
              (std::vector<uint8_t>{0x1D, 0x38, 0x2A, 0x1E, 0x9E, 0xAA, 0xB8, 0x9D}));
}

// The controller alone, its ports as a program sees them.
struct ControllerBench {
    // The controller is built from the scheduler and the 8259, so both have to be declared before
    // it.
    Scheduler scheduler;
    InterruptController pic;
    KeyboardController controller{scheduler, pic};
    uint8_t status() { return controller.read_port(KEYBOARD_STATUS_PORT); }
    uint8_t data() { return controller.read_port(KEYBOARD_DATA_PORT); }
    void command(uint8_t value) { controller.write_port(KEYBOARD_STATUS_PORT, value); }
    // Bit 1 of the master's request register is IRQ 1. It is set while a request waits to be
    // acknowledged.
    bool irq_requested() const { return (pic.request_register(PicChip::Master) & 0x02) != 0; }
    // Stands in for the processor: acknowledges and ends what is pending but leaves the data port
    // unread, so a test can separate taking the interrupt from reading the byte.
    void take_irq() {
        while (pic.interrupt_pending()) {
            (void)pic.acknowledge_interrupt();
            pic.end_of_interrupt(PicChip::Master);
        }
    }
    // No processor runs here, so machine time moves only through this call. Ten milliseconds are
    // enough for the controller to deliver its next byte.
    void later() { scheduler.advance_by(clocks_from_ms(10)); }
};

TEST(KeyboardController, ABytePerReadWithAnInterruptEach) {
    ControllerBench b;
    EXPECT_EQ(b.status(), keyboard_status::SYSTEM_FLAG | keyboard_status::NOT_INHIBITED);
    b.controller.type(std::vector<uint8_t>{0x1E, 0x9E});
    // Still undrained after the queueing. It becomes drained only when both bytes have been read
    // from the data port.
    EXPECT_FALSE(b.controller.drained());
    b.later();
    EXPECT_TRUE(b.status() & keyboard_status::OUTPUT_FULL);
    EXPECT_TRUE(b.irq_requested());
    // The request is cleared while 1Eh is still unread, so a new one after the wait could come
    // only from the second byte.
    b.take_irq();
    b.later();
    EXPECT_FALSE(b.irq_requested()) << "the second byte waits for the first to be read";
    EXPECT_EQ(b.data(), 0x1E);
    EXPECT_FALSE(b.status() & keyboard_status::OUTPUT_FULL);
    b.later();
    EXPECT_TRUE(b.irq_requested());
    EXPECT_EQ(b.data(), 0x9E);
    EXPECT_TRUE(b.controller.drained());
    EXPECT_EQ(b.data(), 0x9E) << "the latch keeps the last byte";
}

TEST(KeyboardController, Commands) {
    ControllerBench b;
    b.command(0xAA);
    b.later();
    EXPECT_EQ(b.data(), 0x55) << "self test";
    b.command(0x20);
    b.later();
    EXPECT_EQ(b.data(), 0x45) << "the command byte";
    // Clears whatever request the replies above left behind, so the check below concerns the 1Eh
    // alone.
    b.take_irq();
    // Command 60h sends the next write to the data port into the command byte, so the two writes
    // must stay together. 44h is the 45h read above without bit 0, the one that enables IRQ 1.
    b.command(0x60);
    b.controller.write_port(KEYBOARD_DATA_PORT, 0x44);  // no IRQ 1
    b.controller.type(std::vector<uint8_t>{0x1E});
    b.later();
    EXPECT_FALSE(b.irq_requested());
    EXPECT_EQ(b.data(), 0x1E);

    b.command(0xAD);
    EXPECT_FALSE(b.status() & keyboard_status::NOT_INHIBITED);
    // Queued while the keyboard is disabled. The byte is kept, not dropped, and arrives after AEh
    // enables the keyboard again.
    b.controller.type(std::vector<uint8_t>{0x30});
    b.later();
    EXPECT_FALSE(b.status() & keyboard_status::OUTPUT_FULL) << "a disabled keyboard holds its keys";
    b.command(0xAE);
    b.later();
    EXPECT_EQ(b.data(), 0x30);

    // With no controller command waiting for data, this write goes to the keyboard itself. It
    // answers with an acknowledgement, FAh, and then AAh for a passed self test, one byte per
    // read.
    b.controller.write_port(KEYBOARD_DATA_PORT, 0xFF);  // reset the keyboard
    b.later();
    EXPECT_EQ(b.data(), 0xFA);
    b.later();
    EXPECT_EQ(b.data(), 0xAA);
}

}  // namespace

namespace {

// Whatever bytes the keyboard sends, the BIOS keeps its buffer a ring and its flags bytes, and
// the run ends only as a run may: at its limit, or waiting in a pause no key ends.
TEST(Keyboard, RandomScanCodesKeepTheBiosSound) {
    // The fixed seed gives the same byte sequences on each run, so a failing round number can be
    // reproduced.
    std::mt19937 random(15);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        KeyboardMachine m;
        std::vector<uint8_t> codes(300);
        for (uint8_t& code : codes) code = uint8_t(random());
        // Sent past the typist, which would hold keys back from a full buffer. That way the
        // handler also meets overflow, stray prefixes and releases without a press.
        m.machine.keyboard().type(codes);
        const RunOutcome outcome = m.run_ms(1000);
        EXPECT_TRUE(outcome.reason == StopReason::InstructionLimit || outcome.reason == StopReason::NoMoreKeys)
            << outcome.message;
        for (const uint16_t pointer : {BiosDataArea::KEYBOARD_HEAD, BiosDataArea::KEYBOARD_TAIL}) {
            // Both pointers have to stay at even offsets within the default buffer. The limit
            // itself is excluded, because a pointer that reaches it wraps to the start.
            const uint16_t offset = m.machine.memory().read16(BIOS_DATA_SEGMENT, pointer);
            EXPECT_GE(offset, BiosDataArea::KEYBOARD_BUFFER);
            EXPECT_LT(offset, BiosDataArea::KEYBOARD_BUFFER_LIMIT);
            EXPECT_EQ(offset % 2, 0);
        }
        while (m.peek(0x11)) (void)m.int16(0x10);
    }
}

}  // namespace
