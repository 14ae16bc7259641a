/*
 * Tests how the emulated screen becomes UTF-8 text and a PNG picture, and how the names of display
 * settings are parsed. The in-process tests print into a machine of their own and compare the
 * result with expected rows or with a fresh rendering. The command-line tests run the basrun
 * binary through a shell and judge its exit code, its output and the files it leaves.
 */
#include "host/headless_display.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/machine.h"
#include "platform/video/renderer.h"
#include "support/display_screen.h"

using namespace basrun;
using basrun::testing::display_config;
using basrun::testing::print_at;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

// Splits at each newline and marks a last piece that lacks one, so a missing final newline makes a
// comparison fail instead of passing unnoticed. For example "a\n\nb" gives "a", "" and "b<no
// newline>", while empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no newline>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A file that cannot be opened reads as an empty string, so it shows up as a failed comparison in
// the caller, not as an exception.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The PNG file decoded back into a frame, to compare with what the renderer made.
std::optional<platform::Frame> read_png(const std::filesystem::path& path) {
    // libpng's simplified interface needs the structure zeroed and its version set before the read
    // begins.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // The format must be chosen between the two read calls: it makes libpng convert the file to
    // three bytes a pixel, and PNG_IMAGE_SIZE on the next line depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which is why pixel n can be taken from
    // bytes 3n to 3n + 2 below.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
    platform::Frame frame;
    frame.resize(uint16_t(image.width), uint16_t(image.height));
    for (size_t index = 0; index < frame.pixels.size(); ++index)
        frame.pixels[index] = platform::rgb(bytes[index * 3], bytes[index * 3 + 1], bytes[index * 3 + 2]);
    return frame;
}

// A folder that lasts as long as the object, so it is removed even when a failed ASSERT leaves the
// test early. The process id keeps test processes running side by side apart, but two objects
// alive in one process would share the folder and the first to go would delete it for both.
class TemporaryFolder {
public:
    TemporaryFolder()
        : m_path(std::filesystem::temp_directory_path() / ("basrun_headless_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(m_path); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}  // namespace

TEST(HeadlessDisplay, ScreenTextIsUtf8RowsWithTrailingBlanksTrimmed) {
    platform::Machine machine(display_config(DisplayAdapter::Vga, Monitor::AnalogColour));
    print_at(machine, 0, 0, "\xC9\xCD\xCD\xBB", 0x07);
    print_at(machine, 2, 3, "Hi \x01", 0x1E);
    print_at(machine, 2, 10, "   ", 0x70);  // blanks in another colour are still blanks
    print_at(machine, 24, 79, "\xFE", 0x07);
    const auto lines = lines_of(host::screen_text(machine.video()));
    // Blank rows still count: each of the 25 rows gives a line, empty or not.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "\u2554\u2550\u2550\u2557");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "   Hi \u263A");
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\u25A0");  // blanks inside a row stay
}

TEST(HeadlessDisplay, ScreenTextFollowsTheModeAndIsEmptyInGraphics) {
    platform::Machine machine(display_config(DisplayAdapter::Cga, Monitor::Colour));
    ASSERT_TRUE(machine.video_bios().set_mode(0x01));  // 40 columns
    print_at(machine, 0, 39, "X", 0x07);
    const auto lines = lines_of(host::screen_text(machine.video()));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], std::string(39, ' ') + "X");

    // A graphics mode gives an empty string, not 25 empty lines.
    ASSERT_TRUE(machine.video_bios().set_mode(0x04));
    EXPECT_EQ(host::screen_text(machine.video()), "");
}

TEST(HeadlessDisplay, ExitCaptureWritesTheTextAndTheFrameAsPng) {
    struct Case {
        DisplayAdapter adapter;
        Monitor monitor;
        uint16_t width;
        uint16_t height;
    };
    // The sizes are those of 80 by 25 characters in each adapter's cell: 9 by 16 dots for VGA (720
    // by 400), 8 by 8 for CGA (640 by 200) and 9 by 14 for MDA (720 by 350).
    const Case cases[] = {
        {DisplayAdapter::Vga, Monitor::AnalogColour, 720, 400},
        {DisplayAdapter::Cga, Monitor::Colour, 640, 200},
        {DisplayAdapter::Mda, Monitor::Mono, 720, 350},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        platform::Machine machine(display_config(c.adapter, c.monitor));
        print_at(machine, 1, 1, "READY", 0x0F);
        const host::ExitCapture capture{folder / "screen.txt", folder / "screen.png"};
        ASSERT_EQ(host::write_exit_capture(machine, capture), std::nullopt);

        EXPECT_EQ(read_file(capture.screen_text_file), host::screen_text(machine.video()));
        const auto decoded = read_png(capture.screenshot_file);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // The picture depends on the time passed in, so the machine must not run between the
        // capture and this rendering if the digests are to match.
        const auto rendered = platform::render_display(machine.video(), machine.scheduler().now());
        EXPECT_EQ(platform::frame_digest(*decoded), platform::frame_digest(rendered));
        // The text is really in the picture: the frame differs from a blank screen's.
        platform::Machine blank(display_config(c.adapter, c.monitor));
        EXPECT_NE(platform::frame_digest(*decoded),
                  platform::frame_digest(platform::render_display(blank.video(), blank.scheduler().now())));
    }
}

TEST(HeadlessDisplay, UnwritableFilesAreReportedNotThrown) {
    platform::Machine machine;
    // Only one path is given in each of the first two calls, so each error can come only from its
    // own file. With neither path given there is nothing to fail.
    const auto text_error = host::write_exit_capture(machine, {"/nonexistent-folder/screen.txt", {}});
    ASSERT_TRUE(text_error.has_value());
    EXPECT_NE(text_error->find("/nonexistent-folder/screen.txt"), std::string::npos) << *text_error;
    EXPECT_TRUE(host::write_exit_capture(machine, {{}, "/nonexistent-folder/screen.png"}).has_value());
    EXPECT_EQ(host::write_exit_capture(machine, {}), std::nullopt);
}

TEST(HeadlessDisplay, SettingNamesParseToTheirValues) {
    EXPECT_EQ(host::parse_display_mode("terminal"), host::DisplayMode::Terminal);
    EXPECT_EQ(host::parse_display_mode("headless"), host::DisplayMode::Headless);
    EXPECT_EQ(host::parse_display_mode("window"), host::DisplayMode::Window);
    EXPECT_EQ(host::display_setting_names(host::DisplaySetting::Mode), "headless|terminal|window");
    EXPECT_EQ(host::parse_display_adapter("hercules"), DisplayAdapter::Hercules);
    EXPECT_EQ(host::parse_display_adapter("mcga"), DisplayAdapter::Mcga);
    EXPECT_EQ(host::parse_monitor("analog-mono"), Monitor::AnalogMono);
    EXPECT_EQ(host::parse_monitor("enhanced"), Monitor::Enhanced);
    EXPECT_EQ(host::parse_video_memory_kb("128"), 128);
    // Names must match exactly, including case, and a number between two listed sizes, such as
    // 192, is refused instead of rounded.
    EXPECT_EQ(host::parse_display_adapter("VGA"), std::nullopt);
    EXPECT_EQ(host::parse_display_adapter(""), std::nullopt);
    EXPECT_EQ(host::parse_monitor("color"), std::nullopt);
    EXPECT_EQ(host::parse_video_memory_kb("192"), std::nullopt);
    EXPECT_EQ(host::display_setting_names(host::DisplaySetting::VideoMemory), "64|128|256");
    EXPECT_EQ(host::default_monitor(DisplayAdapter::Hercules), Monitor::Mono);
    EXPECT_EQ(host::default_monitor(DisplayAdapter::Ega), Monitor::Enhanced);
}

namespace {

struct CommandResult {
    int exit_code;
    std::string output;
};

// Runs basrun with both output streams merged and no input to read. The shell splits the
// arguments, so a path with a space in it would need quoting by the caller. The exit code stays -1
// if the command cannot be started or does not exit normally.
CommandResult run_basrun(const std::string& arguments) {
    const std::string command = std::string(BASRUN_BINARY) + " " + arguments + " 2>&1 </dev/null";
    CommandResult result{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    while (const size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, count);
    // The output is read to its end first; a child still writing to a full pipe could not finish,
    // and this call waits for it.
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

const std::string HELLO = std::string(BASRUN_SOURCE_DIR) + "/examples/HELLO.EXE";

}  // namespace

TEST(HeadlessDisplay, CommandLineRejectsBadDisplaySettingsWithOneLine) {
    const std::string bad[] = {"--display tty", "--adapter xga", "--monitor color", "--video-kb 512"};
    for (const auto& arguments : bad) {
        SCOPED_TRACE(arguments);
        const auto result = run_basrun("--deterministic " + arguments + " " + HELLO);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(lines_of(result.output).size(), 1u) << result.output;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(result.output.rfind("basrun: --", 0), 0u) << result.output;
    }
}

TEST(HeadlessDisplay, CommandLineWritesTheCaptureOfTheChosenAdapter) {
    TemporaryFolder folder;
    const auto text = folder / "screen.txt";
    const auto picture = folder / "screen.png";
    const auto result = run_basrun("--deterministic --display headless --adapter cga --screen-text " + text.string() +
                                   " --screenshot " + picture.string() + " " + HELLO);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(lines_of(read_file(text)).size(), 25u);
    const auto decoded = read_png(picture);
    ASSERT_TRUE(decoded.has_value());
    // The size proves that the adapter option took effect: a VGA text screen would be 720 by 400.
    EXPECT_EQ(decoded->width, 640);
    EXPECT_EQ(decoded->height, 200);
}

TEST(HeadlessDisplay, TextToLastRowDropsOnlyTheBlankRowsBelow) {
    platform::Machine machine;
    EXPECT_EQ(host::screen_text_to_last_row(machine.video()), "");
    print_at(machine, 0, 0, "one", 0x07);
    print_at(machine, 2, 1, "three", 0x07);
    // Row 1 is blank but lies above the last used row, so it stays as an empty line, and so does
    // the leading blank of row 2. Rows 3 to 24 are dropped.
    EXPECT_EQ(host::screen_text_to_last_row(machine.video()), "one\n\n three\n");
}
