// What DOS writes to CON lands on the emulated screen, as the BIOS teletype
// puts it there: the run-time's messages appear in the headless screen text
// behind what the program printed.

#include <gtest/gtest.h>

#include <string>

#include "abi/routines.h"
#include "host/headless_display.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

TEST(ScreenMessages, AnErrorReportAppearsOnTheHeadlessScreenAfterThePrintedText) {
    MachineSetup setup;
    setup.capture_console = false;
    setup.ending = [](ModuleCode& m) { m.call(basrun::abi::routine::ILLEGAL_FUNCTION_269); };
    auto run = run_steps({[](ConsoleMachine& m) { m.print_string("printed first"); }}, setup);
    EXPECT_EQ(run->report.exit_code, 0);
    const std::string screen = host::screen_text(run->machine().video());
    const size_t printed = screen.find("printed first");
    const size_t report = screen.find("Illegal function call");
    ASSERT_NE(printed, std::string::npos) << screen;
    ASSERT_NE(report, std::string::npos) << screen;
    EXPECT_LT(printed, report);
    EXPECT_NE(screen.find("Press enter and say goodbye."), std::string::npos) << screen;
    EXPECT_EQ(run->console, "") << "nothing reached the host";
}

}  // namespace
