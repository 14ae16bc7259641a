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
        // The position counts from 0: ab fills columns 1 and 2, the tab leads to column 9, and
        // after the c stands there the cursor is in column 10, reported as 9.
        EXPECT_EQ(m.module().screen_device.position(), 9);
        EXPECT_EQ(m.module().screen_device.width(), 80);
        // The width is read from the run-time's state at each call, so a change made there shows
        // at once.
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

// A width a record offers switches the mode; any other narrows only the device; 255 is no limit.
TEST(ScreenDevice, TheDeviceWidthNegotiatesTheScreensWidth) {
    auto run = run_steps({[](ConsoleMachine& m) {
        auto& s = m.state();
        auto& device = m.module().screen_device;
        device.set_width(40);
        EXPECT_EQ(s.screen_width(), 40);
        EXPECT_EQ(device.width(), 40);
        EXPECT_EQ(m.machine().bios().data_area().video_columns(), 40);
        device.set_width(30);
        EXPECT_EQ(s.screen_width(), 40) << "no record has 30 columns";
        EXPECT_EQ(device.width(), 30);
        // The screen still has 40 columns from the first call, as 30 changed just the device, so
        // 60 is cut to 40.
        device.set_width(60);
        EXPECT_EQ(device.width(), 40) << "never wider than the screen";
        device.set_width(255);
        EXPECT_EQ(device.width(), 255);
        // Zero is refused with the error report looked for below, so this call stands last in the
        // step.
        device.set_width(0);
    }});
    EXPECT_NE(run->console.find("Illegal function call"), std::string::npos) << run->console;
}

}  // namespace
