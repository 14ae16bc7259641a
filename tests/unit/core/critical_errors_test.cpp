/*
 * Builds small programs, runs them on an emulated machine and checks how trouble met inside a DOS
 * call becomes a BASIC error with ERR, ERDEV and ERDEV$. dos_call_on_a carries most tests: it
 * wraps the caller's DOS call in a program with an ON ERROR handler, attaches a host folder as
 * drive A: in a given condition, runs the program and reads what the handler left in the data
 * segment. An optional step between load and run lets a test set an interrupt vector or plug in a
 * printer. One test goes without program and handler and asks the bare machine.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "abi/routines.h"
#include "core/runtime.h"
#include "platform/devices/parallel_port.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "support/runtime_fixture.h"
#include "unit/platform/recording_printer.h"

using namespace basrun;
using namespace basrun::testing;
using platform::DriveCondition;
using platform::Reg;
namespace routine = basrun::abi::routine;

namespace {

// Base of four words in the program's data segment: ERR at +0, ERDEV at +2, the address of
// ERDEV$'s descriptor at +4 and the handler's marker at +6. The emitted code and the reads after
// the run must agree on this layout.
constexpr uint16_t RESULT = 0x0E00;
constexpr uint16_t HANDLER_RAN = 0x4B1D;
constexpr uint8_t PRINTER_SERVICE = 0x60;

struct Outcome {
    std::string output;
    uint16_t err = 0, erdev = 0;
    std::string erdev_string;
    bool handler_ran = false;
};

// A program making one DOS call on drive A:, its ON ERROR handler keeping ERR,
// ERDEV and ERDEV$.
Outcome dos_call_on_a(DriveCondition condition, const std::filesystem::path& folder,
                      const std::function<void(ModuleCode&)>& dos_call,
                      const std::function<void(host::Session&)>& before_run = {}) {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 100000;
    Outcome o;
    options.console_output = [&](std::span<const uint8_t> b) { o.output.append(b.begin(), b.end()); };
    host::Session session(options);
    auto& drives = session.machine().dos().drives();
    drives.attach('A', std::make_unique<platform::HostFolderDrive>(folder));
    drives.set_condition('A', condition);
    ModuleSource main;
    main.code = [&](ModuleCode& m) {
        auto& a = m.a();
        auto handler = a.new_label();
        a.push_offset(handler);
        m.call(routine::ON_ERROR_GOTO);
        m.line(10);
        dos_call(m);
        m.line(20);
        m.call(routine::END);
        a.bind(handler);
        m.line(100);
        a.push(HANDLER_RAN).st16_abs(RESULT + 6);
        m.call(routine::ERR);
        a.pushr(Reg::AX).st16_abs(RESULT);
        m.call(routine::ERDEV);
        a.pushr(Reg::AX).st16_abs(RESULT + 2);
        m.call(routine::ERDEV_STRING);
        // Just the descriptor's address is kept here; the characters are read from emulated memory
        // once the program has ended.
        a.pushr(Reg::AX).st16_abs(RESULT + 4);
        m.call(routine::RESUME_NEXT);
    };
    const auto image = build_module_image({main});
    EXPECT_FALSE(session.load(image.file, "C:\\TEST.EXE").has_value());
    if (before_run) before_run(session);
    EXPECT_EQ(session.run().exit_code, 0);
    auto& memory = session.machine().memory();
    const uint16_t ds = session.runtime()->state().segment();
    o.handler_ran = memory.read16(ds, RESULT + 6) == HANDLER_RAN;
    o.err = memory.read16(ds, RESULT);
    o.erdev = memory.read16(ds, RESULT + 2);
    const uint16_t descriptor = memory.read16(ds, RESULT + 4);
    if (descriptor != 0) {
        const uint16_t length = memory.read16(ds, descriptor), at = memory.read16(ds, uint16_t(descriptor + 2));
        for (uint16_t i = 0; i < length; ++i) o.erdev_string += char(memory.read8(ds, uint16_t(at + i)));
    }
    return o;
}

// Function 36h takes the drive in DL, where 1 means A: and 0 would mean the current drive.
void free_space_call(ModuleCode& m) { m.a().movi(Reg::DX, 1).movi(Reg::AX, 0x3600).int_(0x21); }

// DOS's free space of drive A:.
Outcome free_space_of_a(DriveCondition condition) {
    return dos_call_on_a(condition, std::filesystem::temp_directory_path(), free_space_call);
}

TEST(CriticalErrors, DiskErrorsBecomeTrappableBasicErrors) {
    struct Case {
        DriveCondition condition;
        uint16_t err;
        uint16_t erdev;
    };
    // ERDEV's low byte is the critical error code, 2 or 7 here, and its high byte is 0 for a
    // drive, against 80h for a character device.
    const Case cases[] = {{DriveCondition::NotReady, 71, 0x0002}, {DriveCondition::UnknownMedia, 72, 0x0007}};
    for (const auto& c : cases) {
        const auto o = free_space_of_a(c.condition);
        EXPECT_EQ(o.output, "");
        EXPECT_TRUE(o.handler_ran);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.erdev, c.erdev);
        EXPECT_EQ(o.erdev_string, "A:");
    }
}

// The call succeeds; an ERROR 5 after it runs the handler, which finds no critical error recorded.
TEST(CriticalErrors, AReadyDriveRaisesNothingAndErdevStaysEmpty) {
    const auto o = dos_call_on_a(DriveCondition::Ready, std::filesystem::temp_directory_path(), [](ModuleCode& m) {
        free_space_call(m);
        // Nothing but the handler stores results, so without this ERROR there would be no ERDEV or
        // ERDEV$ to look at.
        m.a().push(5);
        m.call(routine::ERROR);
    });
    EXPECT_EQ(o.output, "");
    ASSERT_TRUE(o.handler_ran);
    EXPECT_EQ(o.err, 5) << "the ready drive raised an error of its own";
    EXPECT_EQ(o.erdev, 0);
    EXPECT_EQ(o.erdev_string, "");
}

// A character device's critical error, as DOS hands it over in the middle of a call: ERDEV's
// high byte 80h, ERDEV$ the device's name.
TEST(CriticalErrors, DeviceErrorsNameTheDevice) {
    struct Case {
        uint8_t code;
        uint16_t err;
    };
    // Code and kind of device together choose the error: not ready is 24 here but 71 on a drive.
    const Case cases[] = {{platform::critical_code::NOT_READY, 24},
                          {platform::critical_code::OUT_OF_PAPER, 27},
                          {platform::critical_code::GENERAL_FAILURE, 57}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        // A service of the test's own, on a spare vector, meets each trouble as DOS would, the
        // general failure no printer of DOS's reports among them.
        const auto printer_service = [&](host::Session& session) {
            auto& dos = session.machine().dos();
            // The routine runs when the program executes its INT, still inside dos_call_on_a, so
            // the references to dos and c are valid then.
            const auto service = session.runtime()->bind_direct_routine("printer trouble", [&dos, &c] {
                dos.critical_error({0, c.code, true, true, {platform::DOS_SEGMENT, platform::DEVICE_HEADER_PRN}});
            });
            dos.set_vector(PRINTER_SERVICE, service);
        };
        const auto o = dos_call_on_a(
            DriveCondition::Ready, std::filesystem::temp_directory_path(),
            [](ModuleCode& m) { m.a().int_(PRINTER_SERVICE); }, printer_service);
        EXPECT_EQ(o.output, "");
        ASSERT_TRUE(o.handler_ran);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.erdev, 0x8000 | c.code);
        EXPECT_EQ(o.erdev_string, "PRN     ");
    }
}

// Without a program's handler DOS fails the call itself.
TEST(CriticalErrors, DosAloneFailsTheCall) {
    platform::Machine machine;
    machine.dos().drives().attach('A',
                                  std::make_unique<platform::HostFolderDrive>(std::filesystem::temp_directory_path()));
    machine.dos().drives().set_condition('A', DriveCondition::NotReady);
    EXPECT_FALSE(machine.dos().disk_free_space(1).ok());
    EXPECT_EQ(machine.dos().last_error().code, platform::DosError::DriveNotReady);
}

}  // namespace

namespace {

// Creating a file on a write-protected drive: error 70, ERDEV's low byte 0,
// ERDEV$ the drive.
TEST(CriticalErrors, WriteProtectedDriveIsPermissionDenied) {
    // The process id keeps parallel test runs apart, and a folder of its own lets the test look
    // for NEW.TXT and delete everything afterwards.
    const auto folder = std::filesystem::temp_directory_path() / ("basrun-wp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    constexpr uint16_t NAME = 0x0E40;
    const auto o = dos_call_on_a(DriveCondition::WriteProtected, folder, [](ModuleCode& m) {
        auto& a = m.a();
        const char* name = "A:\\NEW.TXT";
        for (int i = 0; name[i]; ++i) a.push(uint16_t(name[i])).st8_abs(uint16_t(NAME + i));
        // The name's ten characters fill offsets 0 to 9, so the closing zero belongs at 10; a
        // longer or shorter name needs another offset.
        a.push(0).st8_abs(uint16_t(NAME + 10));
        a.movi(Reg::DX, NAME).movi(Reg::CX, 0).movi(Reg::AX, 0x3C00).int_(0x21);
    });
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(o.err, 70);
    // Write protection has critical code 0, so ERDEV looks the same as with no error at all; ERR
    // and ERDEV$ tell the two apart.
    EXPECT_EQ(o.erdev, 0x0000);
    ASSERT_FALSE(o.erdev_string.empty());
    EXPECT_EQ(o.erdev_string[0], 'A');
    EXPECT_FALSE(std::filesystem::exists(folder / "NEW.TXT"));
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// The whole way of a printer's trouble: the program writes to a printer through DOS, DOS meets
// the trouble in INT 17h's status and calls INT 24h, and the run-time's handler raises the BASIC
// error with ERDEV and ERDEV$ naming the printer's device.
TEST(CriticalErrors, APrintersTroubleReachesOnErrorThroughDos) {
    struct Case {
        const char* device;
        std::optional<platform::PrinterCondition> lpt1;  // nothing: LPT2, nothing on its cable
        uint16_t err;
        uint16_t erdev;
        const char* erdev_string;
    };
    // PRN and LPT1 both reach the printer on the first port, yet ERDEV$ gives the name the program
    // opened.
    const Case cases[] = {
        {"LPT2", std::nullopt, 24, 0x8002, "LPT2    "},
        {"LPT1", platform::PrinterCondition::PaperOut, 27, 0x8009, "LPT1    "},
        {"PRN", platform::PrinterCondition::Fault, 25, 0x800A, "PRN     "},
    };
    constexpr uint16_t NAME = 0x0E40;
    constexpr uint16_t TEXT = 0x0E50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // The test keeps a share of the printer because the session is gone by the time printed()
        // is read.
        const auto printer = std::make_shared<platform::printer_testing::RecordingPrinter>();
        // For LPT2 the first port's printer is ready, so the error must come from the second port,
        // and a misrouted byte would show in printed().
        printer->set_condition(c.lpt1.value_or(platform::PrinterCondition::Ready));
        const auto o = dos_call_on_a(
            DriveCondition::Ready, std::filesystem::temp_directory_path(),
            [&c](ModuleCode& m) {
            auto& a = m.a();
            const std::string name = c.device;
            for (size_t i = 0; i < name.size(); ++i) a.push(uint16_t(name[i])).st8_abs(uint16_t(NAME + i));
            a.push(0).st8_abs(uint16_t(NAME + name.size()));
            a.push('x').st8_abs(TEXT);
            a.movi(Reg::DX, NAME).movi(Reg::AX, 0x3D01).int_(0x21);
            // The handle DOS returned in AX moves to BX by way of the stack, before AX is loaded
            // with the write function 40h.
            a.pushr(Reg::AX).popr(Reg::BX).movi(Reg::DX, TEXT).movi(Reg::CX, 1).movi(Reg::AX, 0x4000).int_(0x21);
            },
            [&printer](host::Session& session) { session.machine().parallel_port(0)->attach(printer); });
        EXPECT_EQ(o.output, "");
        ASSERT_TRUE(o.handler_ran);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.erdev, c.erdev);
        EXPECT_EQ(o.erdev_string, c.erdev_string);
        EXPECT_EQ(printer->printed(), "");
    }
}

}  // namespace
