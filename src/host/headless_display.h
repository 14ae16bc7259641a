#pragma once
// The headless front-end: nothing is drawn while the program runs; at exit the displayed text
// page can be written as UTF-8 text and the displayed frame as a PNG picture, which is how
// golden tests and scripts look at a program's screen. Also the names of the display settings
// the command line accepts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/devices/video/display_config.h"

namespace basrun::platform {
class Machine;
class VideoAdapter;
}  // namespace basrun::platform

namespace basrun::host {

enum class DisplayMode : uint8_t { Headless, Terminal, Window };

// The names of the command line (--display, --adapter, --monitor, --video-kb); nullopt for
// any other text. `display_setting_names` lists a setting's names for the error message.
std::optional<DisplayMode> parse_display_mode(std::string_view name);
std::optional<platform::DisplayAdapter> parse_display_adapter(std::string_view name);
std::optional<platform::Monitor> parse_monitor(std::string_view name);
std::optional<uint16_t> parse_video_memory_kb(std::string_view name);
// The monitor that usually hangs off an adapter, for a command line that names only the adapter.
platform::Monitor default_monitor(platform::DisplayAdapter adapter);
enum class DisplaySetting : uint8_t { Mode, Adapter, Monitor, VideoMemory };
std::string display_setting_names(DisplaySetting setting);

// The displayed text page in UTF-8, one line per row, each ended by '\n'. Trailing blanks
// (spaces and NULs, both blank on the screen) are trimmed: a screen row is always full width,
// so the blanks carry nothing and trimmed lines keep golden files readable and diffable; every
// row is kept, so a line's number is still its row. Empty while the adapter shows graphics.
std::string screen_text(const platform::VideoAdapter& adapter);

// The screen text without the blank rows below the last written one: what is worth keeping on
// the terminal's normal screen after the program's screen goes away.
std::string screen_text_to_last_row(const platform::VideoAdapter& adapter);

struct ExitCapture {
    std::filesystem::path screen_text_file;  // empty: not written
    std::filesystem::path screenshot_file;   // empty: not written
};

// Writes what `capture` asks for from the machine's display as it is now. A screen showing
// graphics gives an empty text file. The error message when a file cannot be written.
std::optional<std::string> write_exit_capture(platform::Machine& machine, const ExitCapture& capture);

}  // namespace basrun::host
