// The SCRN: device's routines.

#include <gtest/gtest.h>

#include <string>

#include "console/screen_device.h"
#include "unit/console/console_machine.h"

using namespace basrun;
using namespace basrun::testing;

namespace {

TEST(ScreenDevice, WritesThroughTheDriverAndReportsItsColumnAndWidth) {
    auto run = run_steps({[](ConsoleMachine& m) {
        for (const char c : std::string("ab\tc")) m.module().screen_device.write(uint8_t(c));
        EXPECT_EQ(m.module().screen_device.position(), 9);
        EXPECT_EQ(m.module().screen_device.width(), 80);
        m.state().set_device_width(33);
        EXPECT_EQ(m.module().screen_device.width(), 33);
    }});
    EXPECT_EQ(run->row_text(1), "ab      c");
}

TEST(ScreenDevice, SlotsTheDeviceDoesNotOfferAreIllegalFunctionCalls) {
    auto run = run_steps({[](ConsoleMachine& m) { m.module().screen_device.refuse(); }});
    EXPECT_EQ(run->report.exit_code, 0);
    EXPECT_NE(run->console.find("Illegal function call"), std::string::npos) << run->console;
}

TEST(ScreenDevice, TheDeviceWidthIsNotBuiltYet) {
    auto run = run_steps({[](ConsoleMachine& m) { m.module().screen_device.set_width(40); }});
    EXPECT_EQ(run->report.exit_code, 255);
    EXPECT_NE(run->console.find("device width of SCRN: is not implemented"), std::string::npos) << run->console;
}

}  // namespace
