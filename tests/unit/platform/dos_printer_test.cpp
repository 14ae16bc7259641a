// DOS's printers on a whole machine: PRN and LPT1-LPT3 opened by name, written through INT 17h
// to the printers on the parallel ports, and their troubles delivered through INT 24h.

#include "platform/dos/printer_devices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/bios/printer_bios.h"
#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/cpu/traps.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "unit/platform/recording_printer.h"

using namespace basrun::platform;
using printer_testing::RecordingPrinter;

namespace {

constexpr uint16_t DATA = 0x4000;
constexpr uint16_t NAME = 0x0000;
constexpr uint16_t BUFFER = 0x0100;
constexpr uint16_t STACK = 0x3000;
constexpr uint16_t HOOKS = 0x5000;
constexpr uint16_t CODE = 0x6000;
// The two words differ in bit 5, the raw bit: C0h + 20h = E0h.
constexpr uint16_t RAW = 0x00E0;
constexpr uint16_t COOKED = 0x00C0;

// What the INT 24h handler was told.
struct CriticalCall {
    // ah holds the handler's flags, code the low byte of DI, and device_name the eight name bytes
    // of the device header, padding included.
    uint8_t ah;
    uint8_t code;
    std::string device_name;
};

// LPT1 and LPT3 with printers, LPT2 a port with nothing on its cable; C: a scratch folder.
class DosPrinterTest : public ::testing::Test {
protected:
    DosPrinterTest() : machine(config()) {
        std::random_device seed;
        root = std::filesystem::temp_directory_path() / ("basrun-printer-" + std::to_string(seed()));
        std::filesystem::create_directories(root);
        machine.dos().drives().attach('C', std::make_unique<HostFolderDrive>(root));
        Registers& regs = machine.cpu().regs();
        // DOS called directly from a test still raises interrupts on the machine's processor, and
        // their frames need a stack.
        regs.ss() = STACK;
        regs.sp() = 0xFFF0;
        // The handler is a native function bound in the hooks area, so a test steers it with
        // answer and on_critical_error instead of writing machine code.
        machine.dos().set_vector(0x24, hooks.bind_interrupt("test int 24h", [this](Cpu& cpu) {
            Registers& r = cpu.regs();
            std::string name;
            // BP:SI points at the device header of the failing device, where the name is an
            // eight-byte field at 0Ah with no closing zero.
            for (uint16_t i = 0; i < 8; ++i) name += char(machine.memory().read8(r.bp(), uint16_t(r.si() + 0x0A + i)));
            calls.push_back({r.ah(), uint8_t(r.di()), name});
            // This runs before the answer is given, so a test can mend the printer in time for the
            // retry.
            if (on_critical_error) on_critical_error();
            r.set_al(uint8_t(answer));
        }));
    }
    ~DosPrinterTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    MachineConfig config() {
        MachineConfig c;
        // Index 0 is LPT1 and index 2 is LPT3. Index 1 is left alone, which gives LPT2 its empty
        // cable.
        c.printers[0] = lpt1;
        c.printers[2] = lpt3;
        return c;
    }

    // The caller's registers are separate from those of the machine's processor. DS is preset to
    // DATA, so the offsets passed in DX refer to what put has stored.
    Registers int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Registers regs;
        regs.ax() = ax;
        regs.bx() = bx;
        regs.cx() = cx;
        regs.dx() = dx;
        regs.ds() = DATA;
        machine.dos().dispatch(regs);
        return regs;
    }
    void put(uint16_t offset, const std::string& text, bool asciiz) {
        machine.memory().write_bytes(DATA, offset,
                                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        if (asciiz) machine.memory().write8(DATA, uint16_t(offset + text.size()), 0);
    }
    // The handle, or the DOS error with 10000 added.
    uint32_t open(const std::string& name, uint16_t function = 0x3D01) {
        // The default 3D01h opens an existing name for writing; tests pass 3C00h to create one.
        put(NAME, name, true);
        Registers regs = int21(function, 0, 0, NAME);
        // Handles stay far below 10000, so one comparison tells success from failure: 5 is a
        // handle, 10002 is error 2, file not found.
        return regs.test(flag::CF) ? 10000u + regs.ax() : regs.ax();
    }
    Registers write(uint16_t handle, const std::string& text) {
        put(BUFFER, text, false);
        return int21(0x4000, handle, uint16_t(text.size()), BUFFER);
    }
    uint16_t information(uint16_t handle) { return int21(0x4400, handle).dx(); }

    // Shared pointers let a test read what was printed while the machine uses the same printer.
    // Both are declared before machine because config() copies them while machine is being
    // constructed; hooks follows machine because it takes its memory and natives.
    std::shared_ptr<RecordingPrinter> lpt1 = std::make_shared<RecordingPrinter>();
    std::shared_ptr<RecordingPrinter> lpt3 = std::make_shared<RecordingPrinter>();
    Machine machine;
    NativeCodeArea hooks{machine.memory(), machine.natives(), HOOKS, 0, 0x100};
    std::filesystem::path root;
    // Unless a test chooses otherwise, a printer in trouble makes the write fail with error 83.
    CriticalAnswer answer = CriticalAnswer::Fail;
    std::function<void()> on_critical_error;
    std::vector<CriticalCall> calls;
};

}  // namespace

TEST_F(DosPrinterTest, APrinterIsFoundByItsNameWhateverThePathExtensionOrColon) {
    struct Case {
        const char* name;
        RecordingPrinter* printer;  // null: LPT2, where nothing is attached
    };
    // The REPORTS directory does not exist in the scratch folder, yet the name still opens the
    // printer: the last component decides, without its extension or colon.
    const Case cases[] = {
        {"LPT1", lpt1.get()},  {"lpt1:", lpt1.get()},      {"LPT1.TXT", lpt1.get()},
        {"PRN", lpt1.get()},   {"prn.dat", lpt1.get()},    {"C:\\REPORTS\\PRN", lpt1.get()},
        {"lpt3:", lpt3.get()}, {"C:LPT3.OUT", lpt3.get()}, {"\\LPT3", lpt3.get()},
        {"LPT2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const uint16_t function : {uint16_t(0x3D01), uint16_t(0x3C00)}) {
            const uint32_t handle = open(c.name, function);
            ASSERT_LT(handle, 10000u) << "error " << handle - 10000;
            EXPECT_EQ(information(uint16_t(handle)), COOKED);
            if (c.printer != nullptr) {
                // Several names lead to the same printer and its text keeps growing, so the check
                // is against what was there before this write.
                const std::string before = c.printer->printed();
                EXPECT_EQ(write(uint16_t(handle), "ok").ax(), 2);
                EXPECT_EQ(c.printer->printed(), before + "ok");
            }
            // Ten names with two functions make 20 opens; closing each handle keeps them from
            // piling up in the handle table.
            EXPECT_FALSE(int21(0x3E00, uint16_t(handle)).test(flag::CF));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(root)) << "no host file was made for a device";
}

TEST_F(DosPrinterTest, OtherNamesAreFiles) {
    for (const char* name : {"LPT4", "LPT", "LPT1X", "XLPT1", "PRNT.TXT", "LPT1\\X"}) {
        SCOPED_TRACE(name);
        // In "LPT1\\X" the device name stands where a directory should, so the answer is 3, path
        // not found. The other names are simply absent files, error 2.
        EXPECT_EQ(open(name), 10000u + (std::string(name) == "LPT1\\X" ? 3u : 2u)) << "not found, as files";
    }
    // Creating shows the same from the other side: a name that merely begins like a device becomes
    // a real file, without the device bit in its information word.
    const uint32_t handle = open("LPT1X.TXT", 0x3C00);
    ASSERT_LT(handle, 10000u);
    EXPECT_EQ(information(uint16_t(handle)) & device_information::CHARACTER_DEVICE, 0);
    EXPECT_TRUE(std::filesystem::exists(root / "LPT1X.TXT"));
}

TEST_F(DosPrinterTest, StandardHandleFourIsPrn) {
    EXPECT_EQ(information(4), COOKED);
    EXPECT_EQ(write(4, "to PRN").ax(), 6);
    EXPECT_EQ(lpt1->printed(), "to PRN");
}

TEST_F(DosPrinterTest, EachOpenHasItsOwnRawBit) {
    const auto first = uint16_t(open("LPT1"));
    const auto second = uint16_t(open("LPT1"));
    EXPECT_NE(first, second);
    EXPECT_FALSE(int21(0x4401, first, 0, RAW & 0x00FF).test(flag::CF));
    EXPECT_EQ(information(first), RAW);
    EXPECT_EQ(information(second), COOKED);
    // 1Ah is the end-of-file mark for text. A cooked write that stopped at it would report fewer
    // than 3 bytes.
    EXPECT_EQ(write(first, "\x1A\r\n").ax(), 3);
    EXPECT_EQ(write(second, "\x1A\r\n").ax(), 3);
    EXPECT_EQ(lpt1->printed(), "\x1A\r\n\x1A\r\n") << "raw and cooked send the same bytes to a printer";
    // Clearing with 0000h leaves C0h, not 0: the raw bit changes and the other bits of the word
    // stay as they are.
    EXPECT_FALSE(int21(0x4401, first, 0, 0x0000).test(flag::CF));
    EXPECT_EQ(information(first), COOKED);

    Registers high = int21(0x4401, first, 0, 0x0120);
    EXPECT_TRUE(high.test(flag::CF));
    EXPECT_EQ(high.ax(), 13) << "the high byte must be 0";
    const auto file = uint16_t(open("PLAIN.TXT", 0x3C00));
    Registers on_file = int21(0x4401, file, 0, 0x0020);
    EXPECT_TRUE(on_file.test(flag::CF));
    EXPECT_EQ(on_file.ax(), 1);
    // Error 1 is also what functions not yet built return, so the empty list is what tells the two
    // apart.
    EXPECT_TRUE(machine.dos().unimplemented_calls().empty()) << "these are DOS's own answers";
}

TEST_F(DosPrinterTest, NothingIsRemoteAndPrintersHaveStatusButNoInput) {
    const auto printer = uint16_t(open("LPT1"));
    const auto file = uint16_t(open("PLAIN.TXT", 0x3C00));
    // Turning raw mode on first makes the next check stronger: 440Ah has to return the current
    // information word, not a fixed one.
    int21(0x4401, printer, 0, 0x0020);
    Registers remote = int21(0x440A, printer);
    EXPECT_FALSE(remote.test(flag::CF));
    EXPECT_EQ(remote.dx(), RAW);
    remote = int21(0x440A, file);
    EXPECT_FALSE(remote.test(flag::CF));
    EXPECT_EQ(remote.dx() & 0x8000, 0);
    EXPECT_EQ(int21(0x440A, 15).ax(), 6) << "a handle that leads nowhere";

    // Subfunction 06h asks about input and 07h about output, with FFh for ready and 00h for not
    // ready. A printer has nothing to read, so 00h is its normal input status.
    EXPECT_EQ(int21(0x4406, printer).al(), 0x00);
    EXPECT_EQ(int21(0x4407, printer).al(), 0xFF);
    EXPECT_EQ(int21(0x4407, uint16_t(open("LPT2"))).al(), 0x00) << "nothing on LPT2's cable: busy";
    // Reading from a printer is no error; it gives 0 bytes, like reading at the end of a file.
    Registers read = int21(0x3F00, printer, 10, BUFFER);
    EXPECT_FALSE(read.test(flag::CF));
    EXPECT_EQ(read.ax(), 0);
}

TEST_F(DosPrinterTest, DuplicatesShareTheOpenAndTheLastCloseFreesIt) {
    for (int round = 0; round < 30; ++round) {  // more than the table holds, were entries kept
        const uint32_t handle = open("LPT3");
        ASSERT_LT(handle, 10000u) << round;
        Registers copy = int21(0x4500, uint16_t(handle));
        ASSERT_FALSE(copy.test(flag::CF));
        // The bit is set through the original handle and read through the copy, which works
        // because both numbers lead to one open.
        int21(0x4401, uint16_t(handle), 0, 0x0020);
        EXPECT_EQ(information(copy.ax()), RAW) << "one open, one raw bit";
        int21(0x3E00, uint16_t(handle));
        // The original is closed by now, so this write succeeds only if the open lives on until
        // its last handle goes.
        EXPECT_EQ(write(copy.ax(), "d").ax(), 1);
        int21(0x3E00, copy.ax());
        EXPECT_EQ(int21(0x4400, uint16_t(handle)).ax(), 6) << "closed";
    }
    EXPECT_EQ(lpt3->printed(), std::string(30, 'd'));
}

namespace {

struct TroubleCase {
    const char* name;
    const char* device;
    std::optional<PrinterCondition> lpt1;  // nothing: LPT2, nothing on the cable
    uint8_t code;
    const char* header;
};

}  // namespace

// The critical error names the printer's device header, as it was opened.
TEST_F(DosPrinterTest, TroubleIsACriticalErrorOnTheDevice) {
    // The last two rows use the same printer, but the header has to carry the name it was opened
    // by: PRN, not LPT1.
    const TroubleCase cases[] = {
        {"time-out", "LPT2", std::nullopt, critical_code::NOT_READY, "LPT2    "},
        {"paper out", "LPT1", PrinterCondition::PaperOut, critical_code::OUT_OF_PAPER, "LPT1    "},
        {"fault", "PRN", PrinterCondition::Fault, critical_code::WRITE_FAULT, "PRN     "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // The first row gives no condition, so the printer on LPT1 is set to Ready and cannot be
        // the source of that row's trouble.
        lpt1->set_condition(c.lpt1.value_or(PrinterCondition::Ready));
        const auto handle = uint16_t(open(c.device));
        Registers failed = write(handle, "xy");
        EXPECT_TRUE(failed.test(flag::CF));
        EXPECT_EQ(failed.ax(), 83) << "fail on INT 24h";
        EXPECT_EQ(machine.dos().last_error().code, DosError::FailOnCriticalError);
        // Two bytes were to be written but the handler was called once: Fail ends the write at the
        // first byte.
        ASSERT_EQ(calls.size(), 1u);
        // Bit 7 marks an error that is not a disk's, and bit 0 marks a write: 80h + 01h.
        EXPECT_EQ(calls[0].ah, 0x81) << "a device error while writing";
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].device_name, c.header);
    }
    EXPECT_EQ(lpt1->printed(), "");
}

TEST_F(DosPrinterTest, TheHandlersAnswerDecides) {
    // The condition is set before the open, which still succeeds; the trouble appears with the
    // first byte written.
    lpt1->set_condition(PrinterCondition::PaperOut);
    const auto handle = uint16_t(open("LPT1"));

    answer = CriticalAnswer::Ignore;
    EXPECT_EQ(write(handle, "ab").ax(), 2) << "ignore: the write goes on as if the bytes were printed";
    // One critical error for each of the two bytes, since ignoring the first does not silence the
    // second.
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(lpt1->printed(), "");

    calls.clear();
    answer = CriticalAnswer::Retry;
    // The handler loads paper and then answers Retry, so 'c' goes through on its second try and
    // 'd' without trouble: one call, two bytes printed.
    on_critical_error = [this] { lpt1->set_condition(PrinterCondition::Ready); };  // paper loaded
    EXPECT_EQ(write(handle, "cd").ax(), 2);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(lpt1->printed(), "cd") << "retry sends the byte again";

    calls.clear();
    lpt1->set_condition(PrinterCondition::PaperOut);
    // With no callback the paper stays out, so answering Retry cannot help. The write gives up
    // after the third call, with the same error 83 as Fail.
    on_critical_error = nullptr;
    Registers gave_up = write(handle, "e");
    EXPECT_TRUE(gave_up.test(flag::CF));
    EXPECT_EQ(gave_up.ax(), 83);
    EXPECT_EQ(calls.size(), 3u) << "three tries, as for a disk";

    answer = CriticalAnswer::Abort;
    EXPECT_THROW(write(handle, "f"), ProgramExit);
}

// The whole way from a program: INT 21h opens and writes, DOS calls INT 17h, the BIOS strobes
// the port, the printer on the cable takes the bytes; then a printer that does not answer.
TEST_F(DosPrinterTest, AProgramPrintsThroughDosAndTheBios) {
    put(NAME, "LPT1", true);
    put(0x10, "LPT2", true);
    put(BUFFER, "PRINTED\r\n", false);
    Assembler program({CODE, 0});
    program.movi(Reg::DS, DATA).movi(Reg::AX, 0x3D01).movi(Reg::DX, NAME).int_(0x21);
    // AX returns the handle and the write wants it in BX, so it is moved over the stack. CX is 9,
    // the length of "PRINTED" with CR and LF. BX must survive the write, because the close after
    // it uses the same handle.
    program.pushr(Reg::AX).popr(Reg::BX).movi(Reg::AX, 0x4000).movi(Reg::CX, 9).movi(Reg::DX, BUFFER).int_(0x21);
    program.movi(Reg::AX, 0x3E00).int_(0x21);
    program.movi(Reg::AX, 0x3D01).movi(Reg::DX, 0x10).int_(0x21);
    program.pushr(Reg::AX).popr(Reg::BX).movi(Reg::AX, 0x4000).movi(Reg::CX, 1).movi(Reg::DX, BUFFER).int_(0x21);
    // The result of the failed write is saved in SI, because the exit call needs AX for itself;
    // the test reads it there afterwards.
    program.pushr(Reg::AX).popr(Reg::SI).movi(Reg::AX, 0x4C00).int_(0x21);
    program.load_into(machine.memory());
    Registers& regs = machine.cpu().regs();
    regs.cs() = CODE;
    regs.ip = 0;
    const Clocks before = machine.scheduler().now();
    const RunOutcome outcome = machine.run(100'000);
    ASSERT_EQ(outcome.reason, StopReason::Exited) << outcome.message;
    EXPECT_EQ(lpt1->printed(), "PRINTED\r\n");
    EXPECT_EQ(regs.si(), 83) << "LPT2 timed out and the handler failed the write";
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, critical_code::NOT_READY);
    // The wait is measured on the machine's scheduler, so the test checks the full time-out
    // without spending that time on the host.
    EXPECT_GE(machine.scheduler().now() - before, PRINTER_TIMEOUT_DEFAULT * PRINTER_TIMEOUT_UNIT)
        << "after LPT2's time-out, in virtual time";
}

TEST_F(DosPrinterTest, AProgramsPrinterOpensCloseWhenItEnds) {
    constexpr uint16_t PSP = 0x2000;
    for (int program = 0; program < 3; ++program) {
        machine.dos().create_psp(PSP, 0x9000, 0, {});
        machine.dos().set_current_psp(PSP);
        // Fifteen opens fit beside the five standard handles in a PSP's table of 20. Three
        // programs make 45 opens, more than the kernel's own table could hold if an ending program
        // left its entries behind.
        for (int open_count = 0; open_count < 15; ++open_count) {
            ASSERT_LT(open("LPT1"), 10000u) << "program " << program << ", open " << open_count;
        }
        EXPECT_THROW(machine.dos().terminate(0), ProgramExit);
    }
    // Handle 4 was not opened by these programs, so the closing at their end must leave it usable;
    // 9 is the length of the text.
    EXPECT_EQ(write(4, "still PRN").ax(), 9) << "the standard PRN stays open for everyone";
}
