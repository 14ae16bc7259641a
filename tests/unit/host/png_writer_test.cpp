/*
 * Renders a VGA screen with a little text and writes it as a PNG file, checking the signature and
 * a least size, then checks that a path in a missing folder gives an error message.
 */
#include "host/png_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "platform/video/renderer.h"
#include "support/display_screen.h"

using namespace basrun;
using basrun::testing::display_config;
using basrun::testing::print_at;

TEST(PngWriter, AFrameIsWrittenAsAPng) {
    platform::Machine machine(display_config(platform::DisplayAdapter::Vga, platform::Monitor::AnalogColour));
    print_at(machine, 0, 0, "PNG", 0x1F);
    const platform::Frame frame = platform::render_display(machine.video(), 0);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "basrun_png_writer_test.png";
    ASSERT_EQ(host::write_png(frame, path.string()), "");
    std::ifstream file(path, std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    // The signature starts with the byte 89h; the letters PNG follow at offsets 1 to 3.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    std::filesystem::remove(path);
    EXPECT_NE(host::write_png(frame, "/nonexistent-folder/x.png"), "");
}
