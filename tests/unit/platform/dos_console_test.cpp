// The DOS console and standard handles: what stands behind handles 0-4, the character functions
// over standard input and output, reads and writes through handles, and IOCTL status.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "platform/work_meter.h"

using namespace basrun::platform;

namespace {

// `call` loads DS with this segment for every request, so a test passes just an offset in DX.
constexpr uint16_t BUFFER_SEGMENT = 0x2000;
constexpr uint16_t BUFFER = 0x0100;
constexpr uint16_t PROGRAM_PSP = 0x3000;
// Device information words, written out: bit 7 a device, bits 0 and 1 console input and output;
// for a file the drive (C: = 2) and bit 6 while it has not been written.
constexpr uint16_t CON = 0x00D3;
constexpr uint16_t AUX = 0x00C0;
constexpr uint16_t PRN = 0x00C0;
// 42h is bit 6 plus drive 2, and bit 7 is clear because a file is no device.
constexpr uint16_t FILE_NOT_WRITTEN = 0x0042;
constexpr uint16_t FILE_WRITTEN = 0x0002;

// A keyboard script: each entry is what one look at the keyboard finds; nothing marks a moment
// with no key, after which the script goes on (keys typed later).
using KeyScript = std::deque<std::optional<uint8_t>>;

// Turns each character into an entry that holds a key, so a typed string has no gaps; a test adds
// a gap by pushing std::nullopt itself.
KeyScript keys(std::string_view typed) { return KeyScript(typed.begin(), typed.end()); }

enum Redirect : unsigned {
    NONE = 0,
    INPUT = 1 << 0,
    OUTPUT = 1 << 1,
    ERROR = 1 << 2,
};

// The host side of DOS, kept in members. The callbacks that `boot` installs capture `this` and
// read the members at the moment of each call, so a test may replace `script` after booting and
// the running kernel sees the new keys. `kernel` is null until it is built, so a test boots first
// and then goes through `call` or `dos()`.
class DosConsoleTest : public ::testing::Test {
protected:
    // A machine whose streams in `redirect` are redirected: input reads `input` at most
    // `chunk` bytes per host read, output and error append to `redirected`, taking at most
    // `capacity` bytes in all (a disk that fills up).
    void boot(unsigned redirect = NONE) {
        // Counting starts over with each boot, so a test that boots in a loop can expect the same
        // number in each round. `console`, `redirected` and `input_read` carry over, and a looping
        // test that checks `console` clears it itself.
        keyboard_looks = 0;
        DosConfig config;
        config.console_output = [this](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
        config.console_keyboard = [this]() -> std::optional<uint8_t> {
            ++keyboard_looks;
            if (script.empty()) return std::nullopt;
            // A gap is taken off like a key: it answers one look with no key, and the next look
            // finds the entry behind it.
            const std::optional<uint8_t> key = script.front();
            script.pop_front();
            return key;
        };
        if (redirect & INPUT) {
            StandardHandle& in = config.standard_handles[StandardStream::Input];
            in.kind = HandleKind::Redirected;
            in.read = [this](std::span<uint8_t> into) {
                // The smallest of the caller's room, the host's chunk and what is left, so the end
                // of input is a count of 0. With 13 bytes of input and a chunk of 5, an 8-byte DOS
                // read needs at least two of these calls.
                const size_t count = std::min({into.size(), chunk, input.size() - input_read});
                std::copy_n(input.begin() + long(input_read), count, into.begin());
                input_read += count;
                return count;
            };
        }
        for (const auto& [bit, stream] :
             {std::pair{OUTPUT, StandardStream::Output}, std::pair{ERROR, StandardStream::Error}}) {
            if (!(redirect & bit)) continue;
            StandardHandle& out = config.standard_handles[stream];
            out.kind = HandleKind::Redirected;
            out.write = [this](std::span<const uint8_t> bytes) {
                // Output and error fill the same string, so they share one capacity: with 3 bytes
                // allowed and 3 taken, the next write on either gets 0. The count keeps
                // `redirected` within `capacity`; a test that lowered `capacity` below the current
                // size would make the unsigned subtraction wrap.
                const size_t count = std::min(bytes.size(), capacity - redirected.size());
                redirected.append(bytes.begin(), bytes.begin() + long(count));
                return count;
            };
        }
        kernel = std::make_unique<DosKernel>(memory, natives, std::move(config));
        kernel->install();
    }

    DosKernel& dos() { return *kernel; }

    // Hands the registers straight to the kernel's dispatcher, with no CPU and no INT instruction
    // in between, and returns them as the call left them. AH is the function and AL its
    // subfunction or argument. `flags` lets a test preset a flag to the opposite of what it
    // expects.
    Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t flags = flag::FIXED_ONES) {
        Registers regs;
        regs.ax() = ax;
        regs.bx() = bx;
        regs.cx() = cx;
        regs.dx() = dx;
        regs.ds() = BUFFER_SEGMENT;
        regs.flags = flags;
        dos().dispatch(regs);
        return regs;
    }

    std::string buffer(size_t count) {
        const auto bytes = memory.read_vector(BUFFER_SEGMENT, BUFFER, uint32_t(count));
        return std::string(bytes.begin(), bytes.end());
    }
    // Writes just the characters of the view, with no terminator. A call that needs an end mark
    // gets it from the test: the '$' of 09h, or the zero byte behind a file name.
    void put_buffer(std::string_view text) {
        memory.write_bytes(BUFFER_SEGMENT, BUFFER,
                           std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    Memory memory;
    NativeTable natives;
    std::unique_ptr<DosKernel> kernel;
    std::string console;
    KeyScript script;
    int keyboard_looks = 0;
    std::string input;
    size_t input_read = 0;
    size_t chunk = 5;
    std::string redirected;
    size_t capacity = 1000;
};

struct DeviceCase {
    const char* name;
    unsigned redirect;
    uint16_t handle;
    bool carry;
    uint16_t dx;  // the word; AX, the error code, when carry
};

// Asks each question twice, through the registers of 4400h and through `device_information`, and
// expects one answer from both.
TEST_F(DosConsoleTest, DeviceInformationOfTheStandardHandles) {
    const DeviceCase cases[] = {
        {"stdin CON", NONE, 0, false, CON},
        {"stdout CON", NONE, 1, false, CON},
        {"stderr CON", NONE, 2, false, CON},
        {"AUX: a device, not the console", NONE, 3, false, AUX},
        {"PRN: a device, not the console", NONE, 4, false, PRN},
        {"handle 5 is not open", NONE, 5, true, 6},
        {"the last handle is not open", NONE, 19, true, 6},
        {"beyond the handle table", NONE, 20, true, 6},
        {"FFFFh", NONE, 0xFFFF, true, 6},
        {"stdin from a file", INPUT, 0, false, FILE_NOT_WRITTEN},
        {"stdout still CON", INPUT, 1, false, CON},
        {"stdout to a file", OUTPUT, 1, false, FILE_NOT_WRITTEN},
        {"stdin still CON", OUTPUT, 0, false, CON},
        {"stderr still CON", OUTPUT, 2, false, CON},
        {"stderr to a file", ERROR, 2, false, FILE_NOT_WRITTEN},
        {"AUX unchanged by redirection", INPUT | OUTPUT | ERROR, 3, false, AUX},
        {"handle 5 still not open", INPUT | OUTPUT | ERROR, 5, true, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boot(c.redirect);
        // DX enters as 1234h, a word no case expects, so a call that leaves DX alone cannot pass
        // for one that answers.
        Registers regs = call(0x4400, c.handle, 0, 0x1234);
        EXPECT_EQ(regs.test(flag::CF), c.carry);
        // `dx` holds two kinds of value: the device word on success, and the error code in AX when
        // carry is set, 6 for a handle that is not open.
        EXPECT_EQ(c.carry ? regs.ax() : regs.dx(), c.dx);
        auto api = dos().device_information(c.handle);
        ASSERT_EQ(api.ok(), !c.carry);
        EXPECT_EQ(api.ok() ? api.value() : uint16_t(api.error()), c.dx);
    }
}

TEST_F(DosConsoleTest, AFileReportsWhenItHasBeenWritten) {
    boot(OUTPUT);
    EXPECT_EQ(call(0x4400, 1).dx(), FILE_NOT_WRITTEN);
    put_buffer("x");
    (void)call(0x4000, 1, 1, BUFFER);
    EXPECT_EQ(call(0x4400, 1).dx(), FILE_WRITTEN);
}

// The program's own handle table decides, once it runs.
TEST_F(DosConsoleTest, HandlesGoThroughTheProgramsHandleTable) {
    boot(OUTPUT);
    dos().create_psp(PROGRAM_PSP, 0x9000, 0, {});
    Psp psp(memory, PROGRAM_PSP);
    EXPECT_EQ(psp.handle(0), SFT_CON);
    // Redirection entries follow the standard handle numbers from SFT_FIRST_REDIRECTION on: +0 for
    // stdin, +1 for stdout.
    EXPECT_EQ(psp.handle(1), SFT_FIRST_REDIRECTION + 1) << "stdout leads to the redirection";
    EXPECT_EQ(psp.handle(2), SFT_CON);
    EXPECT_EQ(psp.handle(3), SFT_AUX);
    EXPECT_EQ(psp.handle(4), SFT_PRN);
    // From here on a handle number is looked up in this table, so each `set_handle` below changes
    // what the next call finds.
    dos().set_current_psp(PROGRAM_PSP);

    psp.set_handle(7, SFT_CON);
    EXPECT_EQ(call(0x4400, 7).dx(), CON) << "a handle the program pointed at CON";
    psp.set_handle(1, HANDLE_UNUSED);
    EXPECT_EQ(call(0x4400, 1).ax(), 6) << "a closed handle";
    // The entry that a redirected stdin would use. This boot left stdin on CON, so the entry has
    // no file behind it and the handle counts as not open.
    psp.set_handle(1, SFT_FIRST_REDIRECTION);
    EXPECT_EQ(call(0x4400, 1).ax(), 6) << "entry 3: stdin is not redirected";
    psp.set_handle(1, 0x40);
    Registers unknown = call(0x4400, 1);
    EXPECT_TRUE(unknown.test(flag::CF));
    EXPECT_EQ(unknown.ax(), 6) << "an entry that does not exist";
    EXPECT_EQ(call(0x5900).ax(), 6) << "the extended error";
}

TEST_F(DosConsoleTest, DirectConsoleOutputAndInputWithZeroFlag) {
    script = keys("k");
    boot();
    EXPECT_EQ(call(0x0600, 0, 0, 'x').al(), 'x');
    EXPECT_EQ(call(0x0200, 0, 0, 'y').al(), 'y');
    dos().direct_console_output('z');
    EXPECT_EQ(console, "xyz");

    // ZF goes in set and has to come out clear. The next call goes in with ZF clear and has to
    // come out with it set, so neither result can be a flag left over from the caller.
    Registers key = call(0x0600, 0, 0, 0x00FF, flag::FIXED_ONES | flag::ZF);
    EXPECT_FALSE(key.test(flag::ZF)) << "a key: ZF clear";
    EXPECT_EQ(key.al(), 'k');
    Registers none = call(0x0600, 0, 0, 0x00FF);
    EXPECT_TRUE(none.test(flag::ZF)) << "no key: ZF set";
    EXPECT_EQ(none.al(), 0);
    EXPECT_FALSE(none.test(flag::CF));
    EXPECT_EQ(console, "xyz") << "input is not echoed";
    EXPECT_EQ(dos().unanswered_key_waits(), 0u) << "06h does not wait on DOS either";
    EXPECT_TRUE(dos().unimplemented_calls().empty());
}

// The run-time tests ZF after its INT 21h returns: the flag has to come back through IRET.
TEST_F(DosConsoleTest, ZeroFlagComesBackThroughIret) {
    boot();
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "a key" : "no key");
        // Set after the boot, which the keyboard callback allows. The second round needs no reset,
        // because the first has read the one key there was.
        if (typed) script = keys("q");
        Cpu cpu(memory, natives);
        Assembler code({PROGRAM_PSP, 0x0100});
        // PUSHF and POP DI keep a copy of the flags as the program sees them right after INT 21h
        // returns, before HLT stops it.
        code.movi(Reg::AX, 0x0600).movi(Reg::DX, 0x00FF).int_(0x21).pushf().popr(Reg::DI).hlt();
        code.load_into(memory);
        Registers& regs = cpu.regs();
        regs.cs() = PROGRAM_PSP;
        regs.ip = 0x0100;
        regs.ss() = 0x4000;
        regs.sp() = 0x1000;
        // ZF starts as the opposite of what the answer should be, so if the caller's flags came
        // back unchanged both rounds would fail.
        regs.flags = flag::FIXED_ONES | flag::IF | (typed ? flag::ZF : 0);
        cpu.run(100);
        ASSERT_TRUE(cpu.halted());
        EXPECT_EQ(bool(regs.di() & flag::ZF), !typed);
        EXPECT_EQ(regs.al(), typed ? 'q' : 0);
    }
}

TEST_F(DosConsoleTest, InputWithoutEchoWithAKeyAndWithNone) {
    for (const uint16_t function : {0x0700, 0x0800}) {
        SCOPED_TRACE(function);
        console.clear();
        script = keys("a");
        boot();
        EXPECT_EQ(call(function).al(), 'a');
        EXPECT_EQ(dos().unanswered_key_waits(), 0u);
        Registers none = call(function);
        EXPECT_EQ(none.al(), 0) << "no key in a deterministic run";
        EXPECT_FALSE(none.test(flag::CF));
        EXPECT_EQ(dos().unanswered_key_waits(), 1u) << "the wait DOS would have made is recorded";
        // The count covers both calls since the boot, the one that found 'a' and the one that
        // found no key. A call that waited for a key by polling would raise it.
        EXPECT_EQ(keyboard_looks, 2) << "one look per call: no spinning";
        EXPECT_EQ(console, "") << "no echo";
        EXPECT_TRUE(dos().unimplemented_calls().empty());
    }
}

TEST_F(DosConsoleTest, InputStatusLooksWithoutTakingTheKey) {
    script = keys("a");
    script.push_front(std::nullopt);
    boot();
    EXPECT_EQ(call(0x0B00).al(), 0x00) << "nothing typed yet";
    EXPECT_EQ(call(0x0B00).al(), 0xFF);
    EXPECT_TRUE(dos().input_available());
    // The second call has already taken 'a' out of the script, so the kernel has to hold it and
    // answer from there until 08h reads it.
    EXPECT_EQ(call(0x0B00).al(), 0xFF) << "looking twice keeps the key";
    EXPECT_EQ(call(0x0800).al(), 'a');
    EXPECT_FALSE(dos().input_available());
}

// A call of 0Ch: the low byte of `ax` names the input function to run after the flush, `dx` is
// passed along for it, and `al` is what the call has to return.
struct FlushCase {
    const char* name;
    uint16_t ax;
    uint16_t dx;
    uint8_t al;
    std::string console;
    bool recorded;  // the function after the flush is not built
};

// The keys typed before the call are dropped, the one typed after (past the gap) is read.
TEST_F(DosConsoleTest, FlushThenRunTheInputFunction) {
    const FlushCase cases[] = {
        {"07h", 0x0C07, 0, 'c', "", false},
        {"08h", 0x0C08, 0, 'c', "", false},
        {"06h input", 0x0C06, 0x00FF, 'c', "", false},
        {"06h output", 0x0C06, 'o', 'o', "o", false},
        {"no function: flush only", 0x0C00, 0, 0, "", false},
        {"01h echoes", 0x0C01, 0, 'c', "c", false},
        {"0Ah into a buffer with no room reads nothing", 0x0C0A, 0, 0x0A, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        console.clear();
        script = keys("ab");
        script.push_back(std::nullopt);
        script.push_back('c');
        boot();
        // This look moves 'a' from the script into the kernel. The flush then has to drop a key
        // held there as well as 'b', which is still in the script. The gap ends the flush, so 'c'
        // survives it.
        EXPECT_EQ(call(0x0B00).al(), 0xFF) << "'a' is waiting";
        Registers regs = call(c.ax, 0, 0, c.dx);
        EXPECT_EQ(regs.al(), c.al);
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(regs.test(flag::CF), c.recorded);
        ASSERT_EQ(dos().unimplemented_calls().size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(dos().unimplemented_calls()[0].function, uint8_t(c.ax));
        }
        // One more read shows where 'c' went: gone if the function read it, still waiting if the
        // function printed, did no input or had no room.
        const std::optional<uint8_t> left = dos().read_key_without_echo();
        if (c.al == 'c') {
            EXPECT_FALSE(left.has_value()) << "'c' was read";
        } else {
            EXPECT_EQ(left, uint8_t('c')) << "'c' was typed after the flush";
        }
    }
}

// Without a keyboard that waits, 0Ah takes the keys there are; a line without its CR is a wait
// DOS would have made.
TEST_F(DosConsoleTest, BufferedInputEditsTheKeysThereAre) {
    // The backspace removes 'b', leaving "ac". In the first line 'd' comes after the CR and stays
    // out of the buffer; the second line ends with no CR.
    const std::pair<const char*, bool> cases[] = {{"ab\bc\rd", true}, {"ab\bc", false}};
    for (const auto& [typed, entered] : cases) {
        SCOPED_TRACE(typed);
        console.clear();
        script = keys(typed);
        boot();
        // The first byte of the buffer gives its size; the call answers with the length in the
        // second byte and the text from the third. The length leaves out the CR, although a CR is
        // stored behind the text in both cases.
        memory.write8(BUFFER_SEGMENT, BUFFER, 10);
        (void)call(0x0A00, 0, 0, BUFFER);
        EXPECT_EQ(memory.read8(BUFFER_SEGMENT, BUFFER + 1), 2);
        const auto text = memory.read_vector(BUFFER_SEGMENT, BUFFER + 2, 3);
        EXPECT_EQ(std::string(text.begin(), text.end()), "ac\r");
        EXPECT_EQ(console, "ab\b \bc\r");
        EXPECT_EQ(dos().unanswered_key_waits(), entered ? 0u : 1u);
    }
}

// A flush that stopped only at a moment with no key would loop forever here, so it has to give up
// after KEYBOARD_FLUSH_LIMIT looks.
TEST_F(DosConsoleTest, FlushEndsOnAKeyboardThatNeverRunsDry) {
    DosConfig config;
    config.console_keyboard = [this]() -> std::optional<uint8_t> {
        ++keyboard_looks;
        return 'x';
    };
    kernel = std::make_unique<DosKernel>(memory, natives, std::move(config));
    dos().flush_keyboard();
    EXPECT_EQ(keyboard_looks, int(KEYBOARD_FLUSH_LIMIT));
}

TEST_F(DosConsoleTest, ReadFromConsoleGivesTheKeysUpToCarriageReturn) {
    script = keys("AB\rCD");
    boot();
    Registers line = call(0x3F00, 0, 10, BUFFER);
    EXPECT_FALSE(line.test(flag::CF));
    ASSERT_EQ(line.ax(), 4);
    EXPECT_EQ(buffer(4), "AB\r\n") << "a CR ends the line, with LF as in a file";
    // The first read stopped at the CR and left "CD" for this one. It returns when the keys run
    // out, and since it has keys to give, no wait is recorded.
    Registers rest = call(0x3F00, 0, 10, BUFFER);
    ASSERT_EQ(rest.ax(), 2) << "the keys there are, no CR yet";
    EXPECT_EQ(buffer(2), "CD");
    EXPECT_EQ(dos().unanswered_key_waits(), 0u);
    Registers none = call(0x3F00, 0, 10, BUFFER);
    EXPECT_FALSE(none.test(flag::CF));
    EXPECT_EQ(none.ax(), 0);
    EXPECT_EQ(dos().unanswered_key_waits(), 1u);
    EXPECT_EQ(console, "") << "nothing echoed";

    script = keys("xy\r");
    Registers short_buffer = call(0x3F00, 1, 3, BUFFER);
    ASSERT_EQ(short_buffer.ax(), 3) << "read through stdout, which is CON too";
    EXPECT_EQ(buffer(3), "xy\r") << "no room for the LF";
}

// Raw mode (IOCTL 4401h, bit 5): the keys as typed, CR not followed by LF, nothing edited.
TEST_F(DosConsoleTest, ReadFromConsoleInRawMode) {
    script = keys("AB\b\rCD");
    boot();
    // The word is read first and written back with bit 5 added, D3h to F3h, so the other bits keep
    // their values.
    Registers information = call(0x4400, 0);
    ASSERT_FALSE(call(0x4401, 0, 0, uint16_t(information.dx() | 0x20)).test(flag::CF));
    Registers first = call(0x3F00, 0, 3, BUFFER);
    ASSERT_EQ(first.ax(), 3);
    EXPECT_EQ(buffer(3), "AB\b") << "a backspace is a byte like any other";
    Registers rest = call(0x3F00, 0, 10, BUFFER);
    ASSERT_EQ(rest.ax(), 3) << "past the CR: a CR does not end a raw read";
    EXPECT_EQ(buffer(3), "\rCD");
    EXPECT_EQ(console, "") << "nothing echoed";

    script = keys("xy\rz");
    ASSERT_FALSE(call(0x4401, 0, 0, information.dx()).test(flag::CF));
    Registers cooked = call(0x3F00, 0, 10, BUFFER);
    ASSERT_EQ(cooked.ax(), 4) << "cooked again: the line up to the CR, and LF";
    EXPECT_EQ(buffer(4), "xy\r\n");
}

// Every open of CON is a file table entry of its own with its own raw bit, which its duplicates
// share; standard handles 0-2 keep theirs, so raw mode on an opened CON leaves standard input
// cooked.
TEST_F(DosConsoleTest, EachOpenOfConHasItsOwnRawBit) {
    boot();
    constexpr uint16_t RAW = CON | 0x20;
    const auto open_con = [this] {
        // The length 4 takes in the literal's zero byte. DOS reads a name up to a zero, and
        // `put_buffer` adds none.
        put_buffer(std::string_view("CON", 4));
        Registers opened = call(0x3D02, 0, 0, BUFFER);
        EXPECT_FALSE(opened.test(flag::CF));
        return opened.ax();
    };
    const auto information = [this](uint16_t handle) { return call(0x4400, handle).dx(); };
    const uint16_t first = open_con();
    const uint16_t second = open_con();
    ASSERT_FALSE(call(0x4401, first, 0, RAW).test(flag::CF));
    EXPECT_EQ(information(first), RAW);
    EXPECT_EQ(information(second), CON) << "another open";
    for (uint16_t standard = 0; standard < 3; ++standard)
        EXPECT_EQ(information(standard), CON) << "standard handle " << standard;

    script = keys("ab\rcd\r");
    Registers line = call(0x3F00, 0, 10, BUFFER);
    ASSERT_EQ(line.ax(), 4) << "standard input still reads a line";
    EXPECT_EQ(buffer(4), "ab\r\n");
    Registers raw = call(0x3F00, first, 10, BUFFER);
    ASSERT_EQ(raw.ax(), 3) << "the raw open reads the keys as they come";
    EXPECT_EQ(buffer(3), "cd\r");

    const uint16_t copy = call(0x4500, first).ax();
    EXPECT_EQ(information(copy), RAW) << "a duplicate shares its open's bit";
    // Written through the copy, read through the original: the bit belongs to the shared entry,
    // not to a handle number.
    ASSERT_FALSE(call(0x4401, copy, 0, CON).test(flag::CF));
    EXPECT_EQ(information(first), CON);
    ASSERT_FALSE(call(0x4401, second, 0, RAW).test(flag::CF));
    ASSERT_FALSE(call(0x4600, second, 0).test(flag::CF));
    EXPECT_EQ(information(0), RAW) << "standard input forced onto a raw open";
    script = keys("x\r");
    EXPECT_EQ(call(0x3F00, 0, 10, BUFFER).ax(), 2) << "raw: no LF after the CR";

    // Each round opens one entry, duplicates it and closes both handles. If the entry were not
    // released with its last handle, the table would fill and an open would fail; if its raw bit
    // outlived it, a later round would not start cooked.
    for (int round = 0; round < 30; ++round) {  // more opens than the table holds, were entries kept
        const uint16_t handle = open_con();
        ASSERT_LT(handle, 20) << round;
        EXPECT_EQ(information(handle), CON) << "a new open starts cooked";
        call(0x4401, handle, 0, RAW);
        const uint16_t duplicate = call(0x4500, handle).ax();
        ASSERT_FALSE(call(0x3E00, handle).test(flag::CF));
        EXPECT_EQ(information(duplicate), RAW) << "the open outlives its first handle";
        ASSERT_FALSE(call(0x3E00, duplicate).test(flag::CF));
        EXPECT_EQ(call(0x4400, duplicate).ax(), 6) << "closed";
    }
    EXPECT_TRUE(dos().unimplemented_calls().empty());
}

TEST_F(DosConsoleTest, ReadRedirectedInputToItsEnd) {
    input = "HELLO\r\nWORLD\x1A";
    boot(INPUT);
    // A key that must stay untouched: if a call went to the keyboard instead of the file,
    // `keyboard_looks` would show it.
    script = keys("k");
    Registers first = call(0x3F00, 0, 8, BUFFER);
    EXPECT_FALSE(first.test(flag::CF));
    ASSERT_EQ(first.ax(), 8) << "a file read fills the buffer across host reads";
    EXPECT_EQ(buffer(8), "HELLO\r\nW");
    EXPECT_EQ(call(0x4406, 0).al(), 0xFF) << "not at the end";
    // 13 bytes less the 8 already read leave 5. The 1Ah among them is data and does not end the
    // read.
    Registers second = call(0x3F00, 0, 8, BUFFER);
    ASSERT_EQ(second.ax(), 5) << "a short count: the end";
    EXPECT_EQ(buffer(5), "ORLD\x1A") << "no translation";
    EXPECT_EQ(call(0x4406, 0).al(), 0x00) << "at the end";
    Registers end = call(0x3F00, 0, 8, BUFFER);
    EXPECT_FALSE(end.test(flag::CF));
    EXPECT_EQ(end.ax(), 0);
    EXPECT_EQ(dos().unanswered_key_waits(), 0u) << "the end of a file is no wait";
    EXPECT_EQ(keyboard_looks, 0) << "the keyboard is not standard input";

    Registers write = call(0x4000, 0, 1, BUFFER);
    EXPECT_TRUE(write.test(flag::CF));
    EXPECT_EQ(write.ax(), 5) << "access denied: input is opened for reading";
}

// The character functions read standard input, so they follow the redirection.
TEST_F(DosConsoleTest, CharacterInputFollowsRedirectedInput) {
    input = "hi";
    boot(INPUT);
    script = keys("k");
    EXPECT_EQ(call(0x0B00).al(), 0xFF);
    Registers first = call(0x0600, 0, 0, 0x00FF);
    EXPECT_FALSE(first.test(flag::ZF));
    EXPECT_EQ(first.al(), 'h');
    EXPECT_EQ(call(0x0700).al(), 'i');
    EXPECT_EQ(call(0x0B00).al(), 0x00);
    EXPECT_TRUE(call(0x0600, 0, 0, 0x00FF).test(flag::ZF)) << "the end: nothing to read";
    EXPECT_EQ(dos().read_key_without_echo(), std::nullopt);
    EXPECT_EQ(keyboard_looks, 0);
}

TEST_F(DosConsoleTest, WriteToRedirectedOutputUntranslated) {
    boot(OUTPUT);
    put_buffer("A\nB\r\n\x1A\xFF");
    // Seven bytes that a text mode might change: an LF without CR, a CR LF pair, 1Ah and FFh. They
    // have to arrive as they are, and the count has to match.
    Registers out = call(0x4000, 1, 7, BUFFER);
    EXPECT_FALSE(out.test(flag::CF));
    EXPECT_EQ(out.ax(), 7);
    EXPECT_EQ(redirected, std::string("A\nB\r\n\x1A\xFF"));
    (void)call(0x0200, 0, 0, 'c');
    (void)call(0x0600, 0, 0, 'd');
    put_buffer("msg$");
    (void)call(0x0900, 0, 0, BUFFER);
    EXPECT_EQ(redirected.substr(7), "cdmsg") << "character output goes to standard output";

    put_buffer("err");
    EXPECT_EQ(call(0x4000, 2, 3, BUFFER).ax(), 3);
    EXPECT_EQ(console, "err") << "stderr is still CON";

    Registers read = call(0x3F00, 1, 1, BUFFER);
    EXPECT_TRUE(read.test(flag::CF));
    EXPECT_EQ(read.ax(), 5) << "access denied: output is opened for writing";
}

TEST_F(DosConsoleTest, AFullRedirectionTakesFewerBytes) {
    capacity = 3;
    boot(OUTPUT | ERROR);
    put_buffer("ABCDE");
    Registers out = call(0x4000, 1, 5, BUFFER);
    EXPECT_FALSE(out.test(flag::CF)) << "a full disk is no error, only a short count";
    EXPECT_EQ(out.ax(), 3);
    EXPECT_EQ(call(0x4000, 2, 5, BUFFER).ax(), 0);
    EXPECT_EQ(redirected, "ABC");
}

struct StatusCase {
    const char* name;
    unsigned redirect;
    uint16_t ax;
    uint16_t handle;
    const char* typed;
    bool carry;
    uint8_t al;  // AX when carry
    bool recorded;
};

TEST_F(DosConsoleTest, InputAndOutputStatus) {
    const StatusCase cases[] = {
        {"CON input, no key", NONE, 0x4406, 0, "", false, 0x00, false},
        {"CON input, a key", NONE, 0x4406, 0, "k", false, 0xFF, false},
        {"CON input through stdout", NONE, 0x4406, 1, "k", false, 0xFF, false},
        {"CON output", NONE, 0x4407, 1, "", false, 0xFF, false},
        {"CON output on stdin", NONE, 0x4407, 0, "", false, 0xFF, false},
        {"file output", OUTPUT, 0x4407, 1, "", false, 0xFF, false},
        {"input status of an output file", OUTPUT, 0x4406, 1, "k", false, 0x00, false},
        {"empty input file", INPUT, 0x4406, 0, "k", false, 0x00, false},
        {"AUX input not built", NONE, 0x4406, 3, "", true, 1, true},
        {"PRN output, no INT 17h to answer: never ready", NONE, 0x4407, 4, "", false, 0x00, false},
        {"closed handle", NONE, 0x4406, 9, "", true, 6, false},
        {"unknown subfunction", NONE, 0x4455, 1, "", true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases type a key that must not count: with the handle on a file, 4406h has to
        // answer from the file and report 00h although 'k' waits.
        script = keys(c.typed);
        boot(c.redirect);
        Registers regs = call(c.ax, c.handle);
        EXPECT_EQ(regs.test(flag::CF), c.carry);
        EXPECT_EQ(c.carry ? regs.ax() : regs.al(), c.al);
        // An error alone is not recorded: the closed handle fails with 6 and leaves the list
        // empty, while error 1 for a call that is not built adds one entry.
        EXPECT_EQ(dos().unimplemented_calls().size(), c.recorded ? 1u : 0u);
    }
}

TEST_F(DosConsoleTest, ReadAndWriteOnDevicesNotBuiltAreRecorded) {
    boot();
    put_buffer("p");
    for (const uint16_t function : {0x3F00, 0x4000}) {
        Registers regs = call(function, 3, 1, BUFFER);
        EXPECT_TRUE(regs.test(flag::CF));
        EXPECT_EQ(regs.ax(), 1);
    }
    EXPECT_EQ(dos().unimplemented_calls().size(), 2u);
    EXPECT_EQ(console, "");
}

// The machine hands its setting to DOS; without one, everything stays CON.
TEST(MachineStandardHandles, ConfigReachesDos) {
    std::string console;
    std::string redirected;
    MachineConfig config;
    config.console_output = [&](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
    Machine plain(config);
    EXPECT_EQ(plain.dos().device_information(1).value(), CON);
    EXPECT_EQ(plain.dos().read_key_without_echo(), std::nullopt) << "no keyboard: no key";

    StandardHandle& out = config.standard_handles[StandardStream::Output];
    out.kind = HandleKind::Redirected;
    out.write = [&](std::span<const uint8_t> bytes) {
        redirected.append(bytes.begin(), bytes.end());
        return bytes.size();
    };
    config.console_keyboard = [] { return std::optional<uint8_t>('K'); };
    Machine machine(config);
    EXPECT_EQ(machine.dos().device_information(0).value(), CON);
    EXPECT_EQ(machine.dos().device_information(1).value(), FILE_NOT_WRITTEN);
    // Console output goes to standard output and so into the redirection, while the write to
    // handle 2 still reaches the screen: each sink gets its own letter.
    machine.dos().direct_console_output('R');
    const uint8_t text[] = {'E'};
    EXPECT_EQ(machine.dos().write_handle(2, text).value(), 1);
    EXPECT_EQ(redirected, "R");
    EXPECT_EQ(console, "E");
    EXPECT_EQ(machine.dos().read_key_without_echo(), uint8_t('K'));
}

}  // namespace

// Print string (09h) scans up to its '$', a whole segment at most (the offset wraps), and
// charges the bytes it scanned to the instruction budget, an instruction per 16: at once or,
// gathered with others, before it falls a segment's worth behind.
TEST(DosPrintString, ScansToTheDollarOrASegmentAndChargesTheBytes) {
    struct Case {
        const char* name;
        uint16_t offset;
        uint32_t dollar_at;  // from the offset; 0x10000: none in the segment
    };
    const Case cases[] = {
        {"a short string", 0x0100, 3},
        {"a string of 40,000 characters", 0x0100, 40'000},
        {"no '$': the segment from the offset on, and round to it", 0x8000, 0x10000},
        {"a string of 60,000 characters", 0x0000, 60'000},
    };
    std::string console;
    MachineConfig config;
    config.console_output = [&](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
    Machine machine(config);
    const uint64_t start = machine.instructions_executed();
    uint64_t scanned = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling with 'x' wipes the '$' of the case before, so the scan can end just at the one
        // written next or after the whole segment.
        machine.memory().fill(BUFFER_SEGMENT, 0, 0x10000, 'x');
        const bool ended = c.dollar_at < 0x10000;
        if (ended) machine.memory().write8(BUFFER_SEGMENT, uint16_t(c.offset + c.dollar_at), '$');
        Registers regs;
        regs.ax() = 0x0900;
        regs.dx() = c.offset;
        regs.ds() = BUFFER_SEGMENT;
        console.clear();
        machine.dos().dispatch(regs);
        // The '$' itself is not printed. Without one, 65,536 characters come out: from 8000h to
        // the end of the segment and then from 0 up to 7FFFh.
        EXPECT_EQ(console, std::string(std::min<uint32_t>(c.dollar_at, 0x10000), 'x'));
        EXPECT_EQ(regs.al(), '$');
        // The '$' is scanned though not printed, so a string of 3 characters costs 4 bytes. The
        // sum runs over the cases, as does the charge it is compared with.
        scanned += c.dollar_at + (ended ? 1 : 0);
        const uint64_t charged = machine.instructions_executed() - start;
        EXPECT_LE(charged, scanned / BYTES_PER_INSTRUCTION) << "instructions charged";
        // The lag of up to 10000h bytes is added on the left because subtracting it from `scanned`
        // would wrap while that is still small. After the last case, 165,542 bytes at 16 an
        // instruction allow from 6,251 to 10,346 instructions.
        EXPECT_GE(charged * BYTES_PER_INSTRUCTION + 0x10000, scanned) << "instructions charged";
    }
}
