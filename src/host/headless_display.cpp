/*
 * Translates the command line's display names to enum values and back to lists for messages, and
 * turns the emulated screen into text or files at exit. One table per setting serves both the
 * parsing and the listing, so the two cannot disagree. For the capture, the adapter's text dump is
 * split into rows, trimmed and converted to UTF-8, while the screenshot is rendered separately and
 * handed to the PNG writer.
 */
#include "host/headless_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <utility>

#include "host/code_page_437.h"
#include "host/png_writer.h"
#include "platform/machine.h"
#include "platform/video/renderer.h"

namespace basrun::host {

namespace {

using platform::DisplayAdapter;
using platform::Monitor;

// A span does not take part in template deduction from an array, so callers name Value explicitly,
// as in find_name<Monitor>(MONITORS, name).
template <typename Value>
using NameTable = std::span<const std::pair<std::string_view, Value>>;

constexpr std::pair<std::string_view, DisplayMode> DISPLAY_MODES[] = {
    {"headless", DisplayMode::Headless},
    {"terminal", DisplayMode::Terminal},
    {"window", DisplayMode::Window},
};
constexpr std::pair<std::string_view, DisplayAdapter> ADAPTERS[] = {
    {"mda", DisplayAdapter::Mda}, {"cga", DisplayAdapter::Cga}, {"hercules", DisplayAdapter::Hercules},
    {"ega", DisplayAdapter::Ega}, {"vga", DisplayAdapter::Vga}, {"mcga", DisplayAdapter::Mcga},
};
constexpr std::pair<std::string_view, Monitor> MONITORS[] = {
    {"mono", Monitor::Mono},
    {"colour", Monitor::Colour},
    {"enhanced", Monitor::Enhanced},
    {"analog-mono", Monitor::AnalogMono},
    {"analog-colour", Monitor::AnalogColour},
};
// Sizes are matched as text like the other names, so "128" is accepted but "0128" and "128K" are
// not.
constexpr std::pair<std::string_view, uint16_t> VIDEO_MEMORY_SIZES[] = {
    {"64", 64},
    {"128", 128},
    {"256", 256},
};

// The match is exact, including case: "vga" is found, "VGA" is not.
template <typename Value>
std::optional<Value> find_name(NameTable<Value> table, std::string_view name) {
    for (const auto& [entry_name, value] : table)
        if (entry_name == name) return value;
    return std::nullopt;
}

// Names come out in table order with a bar between them, such as "64|128|256".
template <typename Value>
std::string joined_names(NameTable<Value> table) {
    std::string names;
    for (const auto& entry : table) names += (names.empty() ? "" : "|") + std::string(entry.first);
    return names;
}

// Works on raw code page 437 bytes, before conversion turns NUL into a figure space.
bool is_blank(char byte) { return byte == ' ' || byte == '\0'; }

std::optional<std::string> write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), std::streamsize(text.size()));
    // Closing before the last check matters: buffered bytes may reach the disk only here, and a
    // full disk would otherwise go unreported.
    if (out) out.close();
    if (!out) return fmt::format("{}: {}", path.string(), std::strerror(errno));
    return std::nullopt;
}

}  // namespace

std::optional<DisplayMode> parse_display_mode(std::string_view name) {
    return find_name<DisplayMode>(DISPLAY_MODES, name);
}
std::optional<DisplayAdapter> parse_display_adapter(std::string_view name) {
    return find_name<DisplayAdapter>(ADAPTERS, name);
}
std::optional<Monitor> parse_monitor(std::string_view name) { return find_name<Monitor>(MONITORS, name); }
std::optional<uint16_t> parse_video_memory_kb(std::string_view name) {
    return find_name<uint16_t>(VIDEO_MEMORY_SIZES, name);
}

Monitor default_monitor(DisplayAdapter adapter) {
    switch (adapter) {
        case DisplayAdapter::Mda:
        case DisplayAdapter::Hercules: return Monitor::Mono;
        case DisplayAdapter::Cga: return Monitor::Colour;
        case DisplayAdapter::Ega: return Monitor::Enhanced;
        case DisplayAdapter::Vga:
        case DisplayAdapter::Mcga: return Monitor::AnalogColour;
    }
    // Reached only by a value that no case above lists.
    return Monitor::AnalogColour;
}

std::string display_setting_names(DisplaySetting setting) {
    switch (setting) {
        case DisplaySetting::Mode: return joined_names<DisplayMode>(DISPLAY_MODES);
        case DisplaySetting::Adapter: return joined_names<DisplayAdapter>(ADAPTERS);
        case DisplaySetting::Monitor: return joined_names<Monitor>(MONITORS);
        case DisplaySetting::VideoMemory: return joined_names<uint16_t>(VIDEO_MEMORY_SIZES);
    }
    return {};
}

std::string screen_text(const platform::VideoAdapter& adapter) {
    const std::string dump = platform::text_dump(adapter);
    std::string text;
    text.reserve(dump.size());
    size_t start = 0;
    while (start < dump.size()) {
        // The dump "AB  \nC\n" gives the rows 0 to 4 and 5 to 6, and the text "AB\nC\n". The
        // minimum covers a last row without a line break, where find returns npos.
        const size_t end = std::min(dump.find('\n', start), dump.size());
        std::string_view row(dump.data() + start, end - start);
        while (!row.empty() && is_blank(row.back())) row.remove_suffix(1);
        for (const char byte : row) append_cp437_as_utf8(text, uint8_t(byte));
        text += '\n';
        start = end + 1;
    }
    return text;
}

// Removes line breaks from the end until one is left, so "A\n\n\n" becomes "A\n"; blank rows
// between written ones stay. A wholly blank screen shrinks to a single "\n", which is then cleared
// to give an empty string.
std::string screen_text_to_last_row(const platform::VideoAdapter& adapter) {
    std::string text = screen_text(adapter);
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
    if (text == "\n") text.clear();
    return text;
}

// The text file is written first, and its failure returns at once without trying the screenshot.
std::optional<std::string> write_exit_capture(platform::Machine& machine, const ExitCapture& capture) {
    if (!capture.screen_text_file.empty()) {
        if (auto error = write_text_file(capture.screen_text_file, screen_text(machine.video()))) return error;
    }
    if (!capture.screenshot_file.empty()) {
        const auto frame = platform::render_display(machine.video(), machine.scheduler().now());
        const std::string error = write_png(frame, capture.screenshot_file.string());
        // write_png reports success as an empty string, which becomes nullopt here.
        if (!error.empty()) return error;
    }
    return std::nullopt;
}

}  // namespace basrun::host
