// The window front-end on SDL's dummy video driver: what the window shows, read back from its
// renderer, and SDL key and window events pushed into its queue, as a person's would arrive.

#include "host/window_display.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "host/headless_display.h"
#include "host/program_runner.h"
#include "host/source_compilation.h"
#include "platform/machine.h"
#include "platform/video/renderer.h"
#include "support/display_screen.h"

using namespace basrun;
using platform::DisplayAdapter;
using platform::Monitor;

namespace {

// Every test's window is on the dummy driver, whatever the environment names: no display, and no
// graphics library loaded behind SDL. SDL's software renderer draws it, whose pixels can be read
// back and are the same on every host.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver hints must be in place before a test body opens its window, because SDL reads
        // them when its video subsystem starts and when a renderer is created. Override priority
        // makes them outrank environment variables and hints set with a lower priority.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
    }
};

// Goes to SDL by the window's id instead of through the display object, so the display has to
// notice the new size by itself, as it would after a person drags the border.
void resize(const host::WindowDisplay& window, int width, int height) {
    SDL_SetWindowSize(SDL_GetWindowFromID(window.window_id()), width, height);
}

// The window shows `frame` in the 4:3 picture rectangle, black around it: the window's pixel at
// the centre of each frame pixel's place is that pixel.
void expect_window_shows(const host::WindowDisplay& window, const platform::Frame& frame) {
    // Reads the pixels back once; the geometry below is worked out from the size that came back,
    // not from a size the caller asked for.
    const platform::Frame shown = window.window_pixels();
    const host::PictureRect picture = host::fit_picture(shown.width, shown.height);
    // An ASSERT in a helper returns from the helper only, so the calling test goes on after it.
    // With an empty picture, each frame pixel would be looked up at the same window position and
    // the comparison would mean nothing.
    ASSERT_GT(picture.width, 0);
    // Both loops stop after five mismatches, so a wholly wrong picture does not flood the log with
    // one failure per pixel.
    int wrong = 0;
    for (int y = 0; y < frame.height && wrong < 5; ++y) {
        for (int x = 0; x < frame.width && wrong < 5; ++x) {
            // The centre of frame pixel x lies at (2x + 1) / (2 * width) of the picture, kept in
            // whole numbers. For a 720 wide frame in a 1600 wide picture, x = 0 gives 1600 / 1440
            // = 1 and x = 719 gives 1439 * 1600 / 1440 = 1598. Sampling centres keeps clear of the
            // edges, where rounding decides which frame pixel is drawn.
            const int window_x = picture.x + (2 * x + 1) * picture.width / (2 * frame.width);
            const int window_y = picture.y + (2 * y + 1) * picture.height / (2 * frame.height);
            if (shown.at(window_x, window_y) == frame.at(x, y)) continue;
            // std::hex comes after the coordinates, so these print in decimal and only the two
            // pixel values in hexadecimal.
            ADD_FAILURE() << "frame pixel " << x << "," << y << " is " << std::hex << frame.at(x, y)
                          << ", the window shows " << shown.at(window_x, window_y);
            ++wrong;
        }
    }
    // Only the window's first and last pixels are tried for the black border. A 1400 x 600 window
    // has its picture at x 300 to 1099, so both corners are border; in a 1200 x 900 window the
    // picture reaches both corners and nothing is checked here.
    for (const auto& [x, y] : {std::pair{0, 0}, {shown.width - 1, shown.height - 1}}) {
        const bool inside =
            x >= picture.x && x < picture.x + picture.width && y >= picture.y && y < picture.y + picture.height;
        if (!inside) {
            EXPECT_EQ(shown.at(x, y), 0u) << "outside the picture at " << x << "," << y;
        }
    }
}

TEST(WindowPicture, FitsTheLargestFourByThreeRectangleCentred) {
    struct Case {
        int width, height;
        host::PictureRect picture;
    };
    // Sizes round down and the spare space is halved. A height of 500 allows a width of 666 (500 *
    // 4 / 3), placed at (1000 - 666) / 2 = 167; a width of 640 needs 480 rows, placed at (800 -
    // 480) / 2 = 160. In a 641 wide window the odd column stays on the right, since 1 / 2 is 0. A
    // 1 x 1 window has no room for a 4:3 rectangle of whole pixels and gives the empty one, as do
    // zero and negative sizes.
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1000, 500, {167, 0, 666, 500}},
        {640, 800, {0, 160, 640, 480}},
        {641, 480, {0, 0, 640, 480}},
        {1, 1, {}},
        {0, 0, {}},
        {-5, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(host::fit_picture(c.width, c.height), c.picture);
    }
}

// One window is kept for all the modes, so each step also checks that it copes with a frame of
// another size or adapter than the one before. The machine is new for each mode and the expected
// picture is the renderer's own frame, so only the way from frame to window is under test.
TEST_F(WindowTest, ShowsEveryModeAsTheRendererDrawsIt) {
    struct Case {
        const char* name;
        DisplayAdapter adapter;
        Monitor monitor;
        uint8_t mode;
        // Chooses how the screen is filled: characters for text modes, single pixels for graphics
        // modes.
        bool text;
    };
    const Case cases[] = {
        {"VGA 40 columns", DisplayAdapter::Vga, Monitor::AnalogColour, 0x01, true},
        {"VGA 80 columns", DisplayAdapter::Vga, Monitor::AnalogColour, 0x03, true},
        {"MDA", DisplayAdapter::Mda, Monitor::Mono, 0x07, true},
        {"CGA 320 x 200", DisplayAdapter::Cga, Monitor::Colour, 0x04, false},
        {"CGA 640 x 200", DisplayAdapter::Cga, Monitor::Colour, 0x06, false},
        {"EGA 640 x 350", DisplayAdapter::Ega, Monitor::Enhanced, 0x10, false},
        {"VGA 640 x 480", DisplayAdapter::Vga, Monitor::AnalogColour, 0x12, false},
        {"VGA 320 x 200 in 256 colours", DisplayAdapter::Vga, Monitor::AnalogColour, 0x13, false},
    };
    std::string error;
    auto window = host::WindowDisplay::open(error);
    ASSERT_TRUE(window) << error;
    // Larger than every frame: a picture drawn smaller would leave pixels out.
    resize(*window, 1600, 1200);
    platform::Machine keyboard;
    // Lets the window take in the size change before the first frame. The machine made above only
    // lends its keyboard, and nothing was typed.
    EXPECT_FALSE(window->poll(keyboard.keyboard()));
    platform::Frame previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Machine machine(basrun::testing::display_config(c.adapter, c.monitor));
        ASSERT_TRUE(machine.video_bios().set_mode(c.mode));
        if (c.text) {
            basrun::testing::print_at(machine, 0, 0, "Window", 0x1E);
            // Row 24 is the last of 25, and eight characters from column 30 end at column 37, so
            // the text also fits on the 40 column screen.
            basrun::testing::print_at(machine, 24, 30, "last row", 0x70);
        } else {
            // Draws a slanting line from 0,0 to 199,99 in the values 0 to 3. These coordinates lie
            // inside the smallest screen of the list, 320 x 200.
            for (uint16_t x = 0; x < 200; ++x) machine.video_bios().write_pixel(0, x, uint16_t(x / 2), uint8_t(x % 4));
        }
        const platform::Frame frame = platform::render_display(machine.video(), machine.scheduler().now());
        // A window that kept its old picture would pass the comparison if two frames in a row were
        // equal, so they must differ. In the first round the previous frame is still empty.
        ASSERT_NE(frame.pixels, previous.pixels);
        previous = frame;
        window->show(frame);
        expect_window_shows(*window, frame);
    }
}

TEST_F(WindowTest, ThePictureFollowsTheWindowsSize) {
    std::string error;
    auto window = host::WindowDisplay::open(error);
    ASSERT_TRUE(window) << error;
    platform::Machine machine;
    basrun::testing::print_at(machine, 12, 35, "resized", 0x4F);
    const platform::Frame frame = platform::render_display(machine.video(), machine.scheduler().now());
    window->show(frame);
    // Each picture at least the frame's 720 x 400, which it shows pixel for pixel.
    for (const auto& [width, height] : {std::pair{1400, 600}, {800, 1400}, {1200, 900}}) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        // The three sizes cover the three ways to fit: 1400 x 600 leaves 300 columns on each side,
        // 800 x 1400 leaves 400 rows above and below, and 1200 x 900 is filled completely.
        resize(*window, width, height);
        // The size event is taken from the queue here, before the unchanged frame is shown again.
        EXPECT_FALSE(window->poll(machine.keyboard()));
        // The same frame, drawn again because the window changed.
        window->show(frame);
        const platform::Frame shown = window->window_pixels();
        EXPECT_EQ(shown.width, width);
        EXPECT_EQ(shown.height, height);
        expect_window_shows(*window, frame);
    }
}

// A BASIC program compiled for the session's tests.
std::vector<uint8_t> compiled(const std::string& source) {
    // The process id keeps test processes running side by side from writing to each other's source
    // file.
    const auto file = std::filesystem::temp_directory_path() / ("basrun-window-" + std::to_string(getpid()) + ".bas");
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before the compiler opens it.
    std::ofstream(file) << source;
    const auto compilation = host::compile_source_file(file);
    // Removed before the messages are looked at, so a source that does not compile leaves no file
    // behind when the next line throws.
    std::filesystem::remove(file);
    if (!compilation.messages.empty()) throw std::runtime_error(compilation.messages.front());
    return compilation.image;
}

// One key event to push. A press that names no modifiers carries none, even when an earlier press
// in the list holds Alt or Ctrl down; the tests that rely on this need the window to follow held
// keys by their own events.
struct Press {
    SDL_Scancode scancode;
    bool pressed;
    uint16_t modifiers = KMOD_NONE;  // as SDL reports them with the key
};

void push_keys(const host::WindowDisplay& window, std::initializer_list<Press> presses) {
    for (const auto& press : presses) {
        // The event starts zeroed and the key symbol is never filled in, so the window can tell
        // the keys apart by scancode only. SDL copies the event into its queue, which lets this
        // local go at the end of each round.
        SDL_Event event{};
        event.type = press.pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window.window_id();
        event.key.state = press.pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = press.scancode;
        event.key.keysym.mod = press.modifiers;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on failure; the last two would leave the test waiting for a key that
        // never comes.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
}

void push_tap(const host::WindowDisplay& window, SDL_Scancode scancode) {
    push_keys(window, {{scancode, true}, {scancode, false}});
}

void push_window_event(const host::WindowDisplay& window, SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window.window_id();
    // SDL stores the window event's kind in an 8 bit field, hence the cast from the enumeration.
    event.window.event = uint8_t(what);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_close(const host::WindowDisplay& window) { push_window_event(window, SDL_WINDOWEVENT_CLOSE); }

TEST_F(WindowTest, AltEnterSwitchesToFullscreenAndBack) {
    std::string error;
    auto window = host::WindowDisplay::open(error);
    ASSERT_TRUE(window) << error;
    platform::Machine keyboard;
    for (const bool fullscreen : {true, false}) {
        // Alt goes up at the end of each round, so the second chord starts from no keys held, and
        // so does the plain Enter after the loop. The first chord must turn fullscreen on and the
        // second off.
        push_keys(*window, {{SDL_SCANCODE_LALT, true},
                            {SDL_SCANCODE_RETURN, true, KMOD_LALT},
                            {SDL_SCANCODE_RETURN, false, KMOD_LALT},
                            {SDL_SCANCODE_LALT, false}});
        EXPECT_FALSE(window->poll(keyboard.keyboard()));
        EXPECT_EQ(window->fullscreen(), fullscreen);
    }
    push_tap(*window, SDL_SCANCODE_RETURN);
    EXPECT_FALSE(window->poll(keyboard.keyboard()));
    EXPECT_FALSE(window->fullscreen()) << "Enter alone switches nothing";
}

// A session with the window, deterministic.
host::RunOptions window_options() {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.display = host::DisplayMode::Window;
    // A program still waiting for the window's keys stops here instead of holding the test.
    options.instruction_limit = 200'000'000;
    return options;
}

// One program run with the window; the test pushes its events between load() and run().
struct WindowRun {
    // The session is built from the options at once, so anything the options refer to must exist
    // before this object and outlive it.
    explicit WindowRun(const host::RunOptions& options = window_options()) : session(options) {}

    // Whether the program was loaded and the window is open.
    bool load(const std::string& source) {
        const auto error = session.load(compiled(source), "C:\\TEST.EXE");
        // Puts the load error in the log, while the returned value lets the caller stop with
        // ASSERT_TRUE.
        EXPECT_EQ(error, std::nullopt);
        return !error && session.window() != nullptr;
    }
    void run() {
        // Runs the program to its end and then reads the text from the machine, which the session
        // still holds. Report and screen are empty until this has been called.
        report = session.run();
        screen = host::screen_text(session.machine().video());
    }
    // Dereferences the session's pointer without a check, so it may be used only after load() has
    // returned true.
    host::WindowDisplay& window() { return *session.window(); }

    host::Session session;
    host::RunReport report;
    std::string screen;  // the text screen at the end
};

TEST_F(WindowTest, TheWindowShowsTheProgramsScreenAtItsEnd) {
    WindowRun run;
    ASSERT_TRUE(run.load("PRINT \"in the window\"\nPRINT 6 * 7\n"));
    // Resized after loading and before the run, with no poll by the test: the session itself has
    // to take up the new size while the program runs.
    resize(run.window(), 1100, 800);
    run.run();
    EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
    // PRINT puts a space in the sign's place before a positive number, so 42 appears as " 42".
    ASSERT_NE(run.screen.find("in the window\n 42"), std::string::npos) << run.screen;
    auto& machine = run.session.machine();
    // The expected frame is rendered anew from the machine's final state and time. A session that
    // ended without showing the last output would leave an older picture in the window and fail
    // here.
    expect_window_shows(run.window(), platform::render_display(machine.video(), machine.scheduler().now()));
    EXPECT_EQ(run.window().window_pixels().width, 1100);
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(run.window().window_id())), "basrun - C:\\TEST.EXE");
}

TEST_F(WindowTest, KeysReachTheProgramThroughTheKeyboardController) {
    WindowRun run;
    ASSERT_TRUE(
        run.load("LINE INPUT a$\n"
                 "PRINT \"<\"; a$; \">\"\n"
                 "FOR i = 1 TO 4\n"
                 "  DO: k$ = INKEY$: LOOP WHILE k$ = \"\"\n"
                 "  PRINT LEN(k$); ASC(RIGHT$(k$, 1))\n"
                 "NEXT\n"));
    // All the keys are queued before the program starts. Shift is held around the H only, so the
    // line read is "Hi/", with the slash from the keypad; Enter ends it, and the four INKEY$
    // rounds take the four keys that follow.
    push_keys(run.window(), {{SDL_SCANCODE_LSHIFT, true}, {SDL_SCANCODE_H, true}, {SDL_SCANCODE_H, false}});
    push_keys(run.window(), {{SDL_SCANCODE_LSHIFT, false}});
    push_tap(run.window(), SDL_SCANCODE_I);
    push_tap(run.window(), SDL_SCANCODE_KP_DIVIDE);
    push_tap(run.window(), SDL_SCANCODE_RETURN);
    push_tap(run.window(), SDL_SCANCODE_UP);    // grey: CHR$(0) + "H"
    push_tap(run.window(), SDL_SCANCODE_KP_8);  // the keypad's Up, the same for INKEY$
    push_tap(run.window(), SDL_SCANCODE_F10);   // CHR$(0) + CHR$(68)
    push_tap(run.window(), SDL_SCANCODE_KP_PLUS);
    run.run();
    EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
    EXPECT_NE(run.screen.find("<Hi/>"), std::string::npos) << run.screen;
    // PRINT writes a number with a space before and after it, so length 2 and code 72 come out as
    // " 2  72". Both Up keys give 72, the code of "H"; F10 gives 68, and the keypad's plus is one
    // character, code 43.
    EXPECT_NE(run.screen.find("\n 2  72\n 2  72\n 2  68\n 1  43\n"), std::string::npos) << run.screen;
}

TEST_F(WindowTest, AltEnterTypesNoEnter) {
    WindowRun run;
    ASSERT_TRUE(run.load("LINE INPUT a$\nPRINT \"<\"; a$; \">\"\n"));
    // If this Enter reached the program, LINE INPUT would end at once and print "<>" instead of
    // "<x>". The Enter carries no modifier bits, so Alt must be known from its own press.
    push_keys(run.window(), {{SDL_SCANCODE_LALT, true}, {SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_RETURN, false}});
    push_keys(run.window(), {{SDL_SCANCODE_LALT, false}});
    push_tap(run.window(), SDL_SCANCODE_X);
    push_tap(run.window(), SDL_SCANCODE_RETURN);
    run.run();
    EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
    EXPECT_NE(run.screen.find("<x>"), std::string::npos) << run.screen;
    EXPECT_TRUE(run.window().fullscreen());
}

// Keys held when the window loses the keyboard are released: the Shift held then shifts nothing
// typed later.
TEST_F(WindowTest, LosingTheFocusReleasesTheKeysHeld) {
    WindowRun run;
    ASSERT_TRUE(run.load("LINE INPUT a$\nPRINT \"<\"; a$; \">\"\n"));
    // No release of Shift is ever pushed. Only the lost focus can let it go, and without that the
    // program would print "<A>".
    push_keys(run.window(), {{SDL_SCANCODE_LSHIFT, true}});
    push_window_event(run.window(), SDL_WINDOWEVENT_FOCUS_LOST);
    push_tap(run.window(), SDL_SCANCODE_A);
    push_tap(run.window(), SDL_SCANCODE_RETURN);
    run.run();
    EXPECT_NE(run.screen.find("<a>"), std::string::npos) << run.screen;
}

TEST_F(WindowTest, CtrlCAndCtrlBreakEndTheProgramAsTheBreakKeyDoes) {
    for (const SDL_Scancode key : {SDL_SCANCODE_C, SDL_SCANCODE_PAUSE}) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        WindowRun run;
        ASSERT_TRUE(run.load("LINE INPUT \"name? \"; a$\nPRINT \"not reached\"\n"));
        // The right Ctrl is used, so the break must not depend on the left one. The program is
        // waiting in LINE INPUT, and its end mark has to follow the prompt directly.
        push_keys(run.window(), {{SDL_SCANCODE_RCTRL, true}, {key, true}, {key, false}, {SDL_SCANCODE_RCTRL, false}});
        run.run();
        EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
        EXPECT_NE(run.screen.find("name? [-die-]"), std::string::npos) << run.screen;
        EXPECT_EQ(run.screen.find("not reached"), std::string::npos) << run.screen;
    }
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramAsCtrlBreakDoes) {
    WindowRun run;
    ASSERT_TRUE(run.load("PRINT \"before\"\nLINE INPUT a$\nPRINT \"not reached\"\n"));
    // The letter is queued ahead of the close and must still be echoed, so the screen shows "a"
    // before the end mark: events take effect in the order they came.
    push_tap(run.window(), SDL_SCANCODE_A);
    push_close(run.window());
    run.run();
    EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
    EXPECT_EQ(run.report.error, "");
    EXPECT_NE(run.screen.find("before\na[-die-]"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("not reached"), std::string::npos) << run.screen;
    EXPECT_TRUE(run.window().closed());
}

// In real time, on a host clock that moves only when the machine sleeps: the break's goodbye
// prompt cannot be answered once the window is gone, and that is the program's end, not a fault.
TEST_F(WindowTest, ClosedInRealTimeTheGoodbyePromptDoesNotHoldTheRun) {
    auto options = window_options();
    options.clock_mode = platform::ClockMode::RealTime;
    uint64_t host_ns = 0;
    // The two inner functions are called long after this one has returned. They refer only to
    // host_ns, which is declared before the run and so outlives its session, and not to the config
    // parameter.
    options.configure_machine = [&](platform::MachineConfig& config) {
        config.host_clock = [&] { return host_ns; };
        config.host_sleep = [&](uint64_t ns) {
            host_ns += ns;
            // Sixty thousand million nanoseconds are a minute of the pretended clock. An endless
            // wait for an answer gets there quickly, as no real time passes, and the exception
            // ends it.
            if (host_ns > 60'000'000'000) throw std::runtime_error("the closed window's run went on for a minute");
        };
    };
    WindowRun run(options);
    ASSERT_TRUE(run.load("LINE INPUT a$\nPRINT \"not reached\"\n"));
    push_close(run.window());
    run.run();
    EXPECT_EQ(run.report.exit_code, 0) << run.report.error;
    EXPECT_EQ(run.report.error, "");
    EXPECT_NE(run.screen.find("[-die-]"), std::string::npos) << run.screen;
    // The prompt must still be printed, which shows that the run got as far as asking and then
    // ended without an answer.
    EXPECT_NE(run.screen.find("Press enter and say goodbye."), std::string::npos) << run.screen;
}

TEST_F(WindowTest, AProgramThatGoesOnAfterTheCloseIsStopped) {
    WindowRun run;
    // The loop never reads a key or prints again, so the break that a close sends does not end it
    // and the session has to stop the run itself.
    ASSERT_TRUE(run.load("PRINT \"looping\"\nagain: GOTO again\n"));
    push_close(run.window());
    run.run();
    EXPECT_EQ(run.report.exit_code, host::EXIT_BASRUN_FAILURE);
    // The whole message is compared, so a stop for another reason, such as the instruction limit,
    // does not pass for this one.
    EXPECT_EQ(run.report.error, "the window was closed, and the program did not end on Ctrl-Break");
    EXPECT_NE(run.screen.find("looping"), std::string::npos) << run.screen;
}

}  // namespace
