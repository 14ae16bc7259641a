// Files through INT 21h from bytecode, and the critical errors file operations meet on drives
// that are not ready, have unknown media or are write-protected.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dos_file_test_fixture.h"
#include "platform/cpu/assembler.h"
#include "platform/cpu/cpu.h"
#include "platform/dos/device_information.h"
#include "recording_drive.h"

using namespace basrun::platform;
using namespace basrun::platform::file_testing;

namespace {

// The program, its path name, its data and its answer buffer all share the TEST_PSP segment. Code
// has 0200h bytes before the name; the name and the data have 40h bytes each, the closing zero of
// put() included.
constexpr uint16_t CODE_OFFSET = 0x0100;
constexpr uint16_t NAME_OFFSET = 0x0300;
constexpr uint16_t DATA_OFFSET = 0x0340;
constexpr uint16_t BUFFER_OFFSET = 0x0380;
constexpr uint16_t STACK_SEGMENT = 0x3000;
constexpr uint16_t HANDLER_SEGMENT = 0x5000;
constexpr uint64_t BUDGET = 2000;

// Ties a CPU to the fixture's kernel so that a test can either run a small program that issues INT
// 21h or call the kernel directly. Both ways, a critical error ends up in the INT 24h handler
// bound here, which logs the call and gives the answer the test has chosen.
class DosFileInterruptTest : public DosFileFixture {
protected:
    DosFileInterruptTest() : cpu(memory, natives), handlers(memory, natives, HANDLER_SEGMENT, 0, 0x100) {
        Registers& regs = cpu.regs();
        regs.ss() = STACK_SEGMENT;
        regs.sp() = 0x1000;
        regs.flags = flag::FIXED_ONES | flag::IF;
        dos.set_cpu(&cpu);
        // What a program's INT 24h handler sees, answered as the test says.
        dos.set_vector(0x24, handlers.bind_interrupt("test int 24h", [this](Cpu& on) {
            // The registers are recorded before AL is overwritten, because AL brings the drive
            // number in and takes the answer out.
            Registers& r = on.regs();
            calls.push_back({r.ah(), r.al(), r.di()});
            r.set_al(uint8_t(answer));
        }));
    }

    // Appends a zero byte, which ends a path name for DOS. Data written by count is unaffected:
    // the round trip asks for 5 bytes, so the zero after "ABCDE" is not written.
    void put(uint16_t offset, const std::string& text) {
        memory.write_bytes(TEST_PSP, offset, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        memory.write8(TEST_PSP, uint16_t(offset + text.size()), 0);
    }

    // Points CS, DS and ES at TEST_PSP, so programs can use the offsets above without loading
    // segments; SS:SP stays as the constructor set it. Programs must end in HLT. A failed ASSERT
    // here leaves only this function, so the test's own expectations still run afterwards.
    void run(const Assembler& code) {
        code.load_into(memory);
        Registers& regs = cpu.regs();
        regs.cs() = TEST_PSP;
        regs.ip = CODE_OFFSET;
        regs.ds() = regs.es() = TEST_PSP;
        cpu.run(BUDGET);
        ASSERT_TRUE(cpu.halted()) << "the program did not reach its HLT";
    }

    struct HandlerCall {
        uint8_t ah;
        uint8_t al;
        uint16_t di;
        friend bool operator==(const HandlerCall&, const HandlerCall&) = default;
    };

    Cpu cpu;
    NativeCodeArea handlers;
    // Read anew at each handler call, so a test may change it between two operations.
    CriticalAnswer answer = CriticalAnswer::Fail;
    std::vector<HandlerCall> calls;
};

// Results that later calls would overwrite are parked on the stack or in registers no later call
// needs, and are checked once the program has halted.
TEST_F(DosFileInterruptTest, CreateWriteSeekReadCloseThroughInt21) {
    put(NAME_OFFSET, "round.dat");
    put(DATA_OFFSET, "ABCDE");
    Assembler code({TEST_PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x3C00).movi(Reg::CX, 0).movi(Reg::DX, NAME_OFFSET).int_(0x21);
    // BX holds the handle from here on; the write, IOCTL, seek, read and close calls all take it
    // from there.
    code.pushr(Reg::AX).popr(Reg::BX);
    code.movi(Reg::AX, 0x4000).movi(Reg::CX, 5).movi(Reg::DX, DATA_OFFSET).int_(0x21);
    code.movi(Reg::AX, 0x4400).int_(0x21).pushr(Reg::DX);  // written: bit 6 clear
    code.movi(Reg::AX, 0x4200).movi(Reg::CX, 0).movi(Reg::DX, 1).int_(0x21).pushr(Reg::AX).pushr(Reg::DX);
    // Asks for 10 bytes from position 1 of a 5-byte file, so the read stops at the end with 4.
    code.movi(Reg::AX, 0x3F00).movi(Reg::CX, 10).movi(Reg::DX, BUFFER_OFFSET).int_(0x21);
    code.pushr(Reg::AX).popr(Reg::SI);
    code.movi(Reg::AX, 0x3E00).int_(0x21).pushf().popr(Reg::CX);
    // The pops run in reverse order of the pushes: DX gets the high word of the seek, BP its low
    // word, and DI the device information IOCTL returned.
    code.popr(Reg::DX).popr(Reg::BP).popr(Reg::DI).hlt();
    run(code);

    Registers& regs = cpu.regs();
    EXPECT_EQ(regs.bx(), 5) << "the handle";
    // Comparing the whole word also shows that bit 7, which marks a device, and bit 6, which marks
    // a file not yet written, are both clear.
    EXPECT_EQ(regs.di(), TEST_DRIVE_C) << "IOCTL: a file on C:, written";
    EXPECT_EQ(regs.bp(), 1) << "seek's new position in AX";
    EXPECT_EQ(regs.dx(), 0) << "and DX, the high word";
    EXPECT_EQ(regs.si(), 4) << "bytes read up to the end";
    EXPECT_FALSE(regs.cx() & flag::CF) << "close succeeded";
    std::vector<uint8_t> buffer(4);
    memory.read_bytes(TEST_PSP, BUFFER_OFFSET, buffer);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "BCDE");
    EXPECT_EQ(read_host(c("ROUND.DAT")), "ABCDE");
    EXPECT_EQ(dos.open_host_files(), 0u);
}

TEST_F(DosFileInterruptTest, ErrorsComeBackInCarryAndAxAndTheExtendedError) {
    put(NAME_OFFSET, "missing.dat");
    Assembler code({TEST_PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x3D00).movi(Reg::DX, NAME_OFFSET).int_(0x21);
    // Flags and AX are saved at once, since function 59h returns its own values in them.
    code.pushf().popr(Reg::SI).pushr(Reg::AX).popr(Reg::DI);
    code.movi(Reg::AX, 0x5900).movi(Reg::BX, 0).int_(0x21).hlt();
    run(code);
    EXPECT_TRUE(cpu.regs().si() & flag::CF);
    EXPECT_EQ(cpu.regs().di(), 2) << "file not found";
    EXPECT_EQ(cpu.regs().ax(), 2) << "59h reports it";
    EXPECT_EQ(cpu.regs().bh(), uint8_t(ErrorClass::NotFound));
}

// Drive numbers differ by function: 0Eh and 19h count from A: = 0, while 47h counts from A: = 1
// and takes 0 as the current drive. Hence 17 means Q: below.
TEST_F(DosFileInterruptTest, DrivesAndDirectoriesThroughInt21) {
    std::filesystem::create_directories(c("GAMES/ARCADE"));
    put(NAME_OFFSET, "\\games\\arcade");
    Assembler code({TEST_PSP, CODE_OFFSET});
    code.movi(Reg::AX, 0x3B00).movi(Reg::DX, NAME_OFFSET).int_(0x21);
    code.movi(Reg::AX, 0x4700).movi(Reg::DX, 0).movi(Reg::SI, BUFFER_OFFSET).int_(0x21);
    code.movi(Reg::AX, 0x0E00).movi(Reg::DX, TEST_DRIVE_D).int_(0x21).pushr(Reg::AX);
    // AX of 19h goes to DI first; the pop into BP then fetches the older AX pushed after 0Eh.
    code.movi(Reg::AX, 0x1900).int_(0x21).pushr(Reg::AX).popr(Reg::DI).popr(Reg::BP);
    // The failing call comes last so that its carry flag and AX can be read straight from the CPU.
    code.movi(Reg::AX, 0x4700).movi(Reg::DX, 17).movi(Reg::SI, DATA_OFFSET).int_(0x21).hlt();
    run(code);
    std::vector<uint8_t> buffer(13);
    memory.read_bytes(TEST_PSP, BUFFER_OFFSET, buffer);
    // Function 47h leaves out the leading backslash. The length of 13 is given explicitly to keep
    // the closing zero in the comparison: 12 characters and the terminator.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("GAMES\\ARCADE\0", 13));
    EXPECT_EQ(cpu.regs().bp() & 0xFF, 26) << "0Eh: the number of drives";
    EXPECT_EQ(cpu.regs().di() & 0xFF, TEST_DRIVE_D) << "19h: the drive selected";
    EXPECT_TRUE(cpu.regs().test(flag::CF)) << "47h on drive Q: has no folder";
    EXPECT_EQ(cpu.regs().ax(), 15) << "invalid drive";
}

// 36h counts in clusters of 64 sectors of 512 bytes, up to FFFEh of them, whatever the host's
// disk; a drive that is not there answers AX = FFFFh.
TEST_F(DosFileInterruptTest, FreeSpaceInClusters) {
    RecordingDrive::Counts counts;
    constexpr uint64_t CLUSTER = 64 * 512;
    auto small = std::make_unique<RecordingDrive>(counts);
    // One byte short of 101 free clusters, so the count must round down to 100.
    small->set_space({100 * CLUSTER + CLUSTER - 1, 300 * CLUSTER});
    auto huge = std::make_unique<RecordingDrive>(counts);
    // 2^40 bytes are 2^25 clusters of 32768 bytes, far beyond 16 bits, so both the free and the
    // total count must stop at FFFEh.
    huge->set_space({uint64_t(1) << 40, uint64_t(1) << 41});
    dos.drives().attach('E', std::move(small));
    dos.drives().attach('F', std::move(huge));
    struct Case {
        uint8_t dl;
        std::array<uint16_t, 4> answer;  // AX, BX, CX, DX
    };
    // Zero-based, so 4 is E:. In the table DL is one-based: 5 is E:, 6 is F:, and 0 must give the
    // same answer as 5.
    dos.select_drive(4);
    const Case cases[] = {
        {5, {64, 100, 512, 300}},       {0, {64, 100, 512, 300}},  // the current drive
        {6, {64, 0xFFFE, 512, 0xFFFE}}, {1, {0xFFFF, 0, 0, 0}},    // A: has no folder
        {27, {0xFFFF, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Registers regs;
        regs.ax() = 0x3600;
        regs.dx() = c.dl;
        dos.dispatch(regs);
        EXPECT_EQ(regs.ax(), c.answer[0]) << int(c.dl);
        // For a missing drive only AX and the error are checked; the zeros in the table's other
        // columns are not compared.
        if (c.answer[0] == 0xFFFF) {
            EXPECT_EQ(dos.last_error().code, DosError::InvalidDrive) << int(c.dl);
            continue;
        }
        EXPECT_EQ((std::array<uint16_t, 4>{regs.ax(), regs.bx(), regs.cx(), regs.dx()}), c.answer) << int(c.dl);
    }
}

// One operation on a drive in trouble, with the AH and the DI the handler must see. In the table
// DI is 0 for write-protected, 2 for not ready and 7 for unknown media.
struct CriticalCase {
    const char* what;
    DriveCondition condition;
    std::function<DosError(DosKernel&)> operation;
    uint8_t ah;  // bit 0: writing
    uint16_t di;
};

// Reduces results of different types to a plain error, so that operations returning different
// values fit one function type.
template <typename T>
DosError error_of(const Result<T>& result) {
    return result ? DosError::None : result.error();
}

// The file and the folder exist beforehand, so a failure comes from the drive's condition and not
// from a missing name.
TEST_F(DosFileInterruptTest, DrivesInTroubleMeetCriticalErrorsAndFailIsError83) {
    write_host(c("FILE.TXT"), "data");
    std::filesystem::create_directory(c("SUB"));
    const CriticalCase cases[] = {
        {"open, not ready", DriveCondition::NotReady, [](DosKernel& k) { return error_of(k.open("FILE.TXT", 0)); },
         0x00, 2},
        {"create, not ready", DriveCondition::NotReady,
         [](DosKernel& k) { return error_of(k.create_file("NEW.TXT", 0)); }, 0x01, 2},
        {"attributes, not ready", DriveCondition::NotReady,
         [](DosKernel& k) { return error_of(k.file_attributes("FILE.TXT")); }, 0x00, 2},
        {"chdir, not ready", DriveCondition::NotReady, [](DosKernel& k) { return error_of(k.change_directory("SUB")); },
         0x00, 2},
        {"find first, not ready", DriveCondition::NotReady,
         [](DosKernel& k) { return error_of(k.find_first("*.*", 0)); }, 0x00, 2},
        {"open, unknown media", DriveCondition::UnknownMedia,
         [](DosKernel& k) { return error_of(k.open("FILE.TXT", 0)); }, 0x00, 7},
        {"delete, unknown media", DriveCondition::UnknownMedia,
         [](DosKernel& k) { return error_of(k.delete_file("FILE.TXT")); }, 0x01, 7},
        {"create, write-protected", DriveCondition::WriteProtected,
         [](DosKernel& k) { return error_of(k.create_file("NEW.TXT", 0)); }, 0x01, 0},
        {"delete, write-protected", DriveCondition::WriteProtected,
         [](DosKernel& k) { return error_of(k.delete_file("FILE.TXT")); }, 0x01, 0},
        {"rename, write-protected", DriveCondition::WriteProtected,
         [](DosKernel& k) { return error_of(k.rename_file("FILE.TXT", "B.TXT")); }, 0x01, 0},
        {"set attributes, write-protected", DriveCondition::WriteProtected,
         [](DosKernel& k) { return error_of(k.set_file_attributes("FILE.TXT", 1)); }, 0x01, 0},
    };
    for (const CriticalCase& c : cases) {
        calls.clear();
        dos.drives().set_condition('C', c.condition);
        EXPECT_EQ(c.operation(dos), DosError::FailOnCriticalError) << c.what;
        EXPECT_EQ(dos.last_error().code, DosError::FailOnCriticalError) << c.what;
        // Fail must end the operation after a single handler call. The ASSERT also guards the
        // calls[0] below.
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0], (HandlerCall{c.ah, TEST_DRIVE_C, c.di})) << c.what;
    }
    dos.drives().set_condition('C', DriveCondition::Ready);
    // The refused create, delete and rename must have left the host folder as it was.
    EXPECT_EQ(read_host(c("FILE.TXT")), "data");
    EXPECT_FALSE(std::filesystem::exists(c("NEW.TXT")));
    EXPECT_FALSE(std::filesystem::exists(c("B.TXT")));
}

TEST_F(DosFileInterruptTest, WriteProtectedDrivesStillRead) {
    write_host(c("FILE.TXT"), "data");
    // Opened for reading and writing while the drive is still ready, so that the write below fails
    // at the write itself and not at the open.
    const uint16_t handle = dos.open("FILE.TXT", 2).value();
    dos.drives().set_condition('C', DriveCondition::WriteProtected);
    std::vector<uint8_t> buffer(4);
    EXPECT_EQ(dos.read(handle, buffer).value(), 4);
    EXPECT_TRUE(dos.open("FILE.TXT", 0));
    EXPECT_TRUE(calls.empty()) << "reading meets no critical error";

    const uint8_t byte = 'x';
    EXPECT_EQ(dos.write(handle, std::span(&byte, 1)).error(), DosError::FailOnCriticalError);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (HandlerCall{0x01, TEST_DRIVE_C, 0}));
    EXPECT_EQ(read_host(c("FILE.TXT")), "data");
}

TEST_F(DosFileInterruptTest, IgnoreGoesOnAndRetryTriesAgain) {
    dos.drives().set_condition('C', DriveCondition::NotReady);
    answer = CriticalAnswer::Ignore;
    auto created = dos.create_file("NEW.TXT", 0);
    ASSERT_TRUE(created) << "ignore: the operation goes on";
    EXPECT_EQ(calls.size(), 1u);

    calls.clear();
    answer = CriticalAnswer::Retry;
    // The handler answers Retry each time, so the kernel must limit the attempts itself: after
    // three handler calls it gives up as if the answer had been Fail.
    EXPECT_EQ(dos.open("NEW.TXT", 0).error(), DosError::FailOnCriticalError)
        << "retrying a drive that stays not ready gives up";
    EXPECT_EQ(calls.size(), 3u);
}

// With no CPU there is nothing to run the INT 24h handler on, so the kernel must settle on Fail by
// itself and the log stays empty.
TEST_F(DosFileInterruptTest, WithoutACpuEveryCriticalErrorFails) {
    dos.set_cpu(nullptr);
    dos.drives().set_condition('C', DriveCondition::NotReady);
    EXPECT_EQ(dos.open("ANY.TXT", 0).error(), DosError::FailOnCriticalError);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
