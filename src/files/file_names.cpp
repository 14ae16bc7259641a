/*
 * Decides whether a typed name means a built-in device, and turns other names into full DOS paths.
 * parse_file_name settles the drive and starting directory, then feeds the name to PathBuilder one
 * component at a time; with_default_extension may follow on its result. Nothing is raised here:
 * failures come back as BASIC error numbers for the caller to handle.
 */
#include "files/file_names.h"

#include <array>

#include "abi/errors.h"

namespace basrun::files {

namespace {

using abi::DeviceCode;
using platform::Failure;

struct DeviceName {
    std::string_view name;
    DeviceCode code;
};
constexpr std::array<DeviceName, 9> DEVICE_NAMES = {{
    {"KYBD", DeviceCode::Kybd},
    {"SCRN", DeviceCode::Scrn},
    {"CONS", DeviceCode::Cons},
    {"COM1", DeviceCode::Com1},
    {"COM2", DeviceCode::Com2},
    {"LPT1", DeviceCode::Lpt1},
    {"LPT2", DeviceCode::Lpt2},
    {"LPT3", DeviceCode::Lpt3},
    {"PIPE", DeviceCode::Pipe},
}};
constexpr size_t DEVICE_NAME_LETTERS = 4;
// The period, "*" and "?" are not listed because PathBuilder::add deals with them itself, and
// separators never reach it inside a component.
constexpr std::string_view REFUSED = "\"+,:;<=>[]|";
constexpr size_t NAME_LETTERS = 8;
constexpr size_t EXTENSION_LETTERS = 3;

// Changes a to z only, so bytes of 128 and up keep their value.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool separator(char c) { return c == '\\' || c == '/'; }

// Builds the path one component at a time; `start` is where the component being copied begins.
class PathBuilder {
public:
    explicit PathBuilder(std::string prefix, size_t root) : m_path(std::move(prefix)), m_root(root) {}

    // The typed component `text` (without separators), then the separator after it if any.
    bool add(std::string_view text, std::optional<char> separator_after) {
        if (text == ".") return true;
        // Takes "C:\GAMES\ARCADE\" back to "C:\GAMES\", and fails at "C:\". The separator typed
        // after "." or ".." is not added, since the path already ends in one.
        if (text == "..") {
            if (m_path.size() <= m_root) return false;
            // The previous component and the separator before it; the root's separator stays.
            m_path.pop_back();
            while (m_path.size() > m_root && !separator(m_path.back())) m_path.pop_back();
            return true;
        }
        // "." and ".." were handled above, so this refuses names such as ".BAS" that have nothing
        // before the period.
        if (!text.empty() && text.front() == '.') return false;
        m_wildcard = false;
        m_extension = false;
        size_t letters = 0;
        for (const char c : text) {
            const auto byte = uint8_t(c);
            // Testing the unsigned byte matters: where char is signed, characters of 128 and up
            // would be negative and count as control codes.
            if (byte < 0x20 || REFUSED.find(c) != std::string_view::npos) return false;
            if (c == '*' || c == '?') m_wildcard = true;
            if (c == '.') {
                if (m_extension) return false;
                m_extension = true;
                letters = 0;
                m_path.push_back(c);
                continue;
            }
            // "LONGFILENAME" becomes "LONGFILE.NAM". The period put in here counts as the name's
            // own, so "LONGFILENAME.TXT" fails at the typed one.
            if (!m_extension && letters == NAME_LETTERS) {
                m_extension = true;
                letters = 0;
                m_path.push_back('.');
            }
            // Surplus extension letters are dropped, "README.TEXT" giving "README.TEX", but only
            // after the tests above, so a refused character among them still fails the name.
            if (m_extension && letters == EXTENSION_LETTERS) continue;
            ++letters;
            m_path.push_back(upper(c));
        }
        if (separator_after) {
            m_path.push_back(*separator_after);
            // The flags must describe the last component alone: in "GAMES.OLD\LIST" the
            // directory's period does not count as an extension for LIST.
            m_wildcard = m_extension = false;
        }
        return true;
    }

    ParsedFileName result() && { return {std::move(m_path), m_wildcard, m_extension}; }

private:
    std::string m_path;
    size_t m_root;  // the length of "D:\": ".." cannot take it away
    bool m_wildcard = false;
    bool m_extension = false;
};

}  // namespace

DeviceCode device_name_lookup(std::string_view name) {
    // The length test comes first so that index 4 exists. "SCRN" without its colon is therefore a
    // disk name.
    if (name.size() <= DEVICE_NAME_LETTERS || name[DEVICE_NAME_LETTERS] != ':') return DeviceCode::Disk;
    std::string letters;
    for (size_t i = 0; i < DEVICE_NAME_LETTERS; ++i) letters.push_back(upper(name[i]));
    for (const DeviceName& device : DEVICE_NAMES)
        if (device.name == letters) return device.code;
    return DeviceCode::Disk;
}

platform::Result<ParsedFileName, uint8_t> parse_file_name(std::string_view name, uint8_t current_drive,
                                                          const CurrentDirectory& current_directory) {
    uint8_t drive = current_drive;
    std::string prefix;
    if (name.size() >= 2 && name[1] == ':') {
        const char letter = upper(name[0]);
        drive = uint8_t(letter - 'A');
        prefix = {letter, ':'};
        name.remove_prefix(2);
    } else {
        prefix = {char('A' + current_drive), ':'};
    }
    // Counts the separator that either branch below appends, so the root is 3 characters long, as
    // in "C:\".
    const size_t root = prefix.size() + 1;
    // A bare "C:" leaves an empty name and also takes the current directory. A name starting at
    // the root never asks for it, so it cannot fail with 68.
    if (name.empty() || !separator(name.front())) {
        const auto directory = current_directory(drive);
        if (!directory) return Failure{uint8_t(abi::error::DEVICE_UNAVAILABLE)};
        prefix += '\\';
        for (const char c : *directory) prefix.push_back(c == '/' ? '\\' : c);
        // At the root the directory is empty, and a second separator would double the one just
        // added.
        if (!directory->empty()) prefix += '\\';
    } else {
        prefix.push_back(name.front());
        name.remove_prefix(1);
    }
    PathBuilder path(std::move(prefix), root);
    // With GAMES\ARCADE current on C:, "..\PAC.BAS" starts from "C:\GAMES\ARCADE\", drops to
    // "C:\GAMES\" and ends as "C:\GAMES\PAC.BAS". A name ending in a separator gives one last
    // empty component, which adds nothing.
    while (true) {
        size_t end = 0;
        while (end < name.size() && !separator(name[end])) ++end;
        const bool last = end == name.size();
        if (!path.add(name.substr(0, end), last ? std::nullopt : std::optional<char>(name[end])))
            return Failure{uint8_t(abi::error::BAD_FILE_NAME)};
        if (last) break;
        name.remove_prefix(end + 1);
    }
    ParsedFileName parsed = std::move(path).result();
    // Only the finished path is measured, so a longer one on the way is accepted if ".." shortens
    // it again.
    if (parsed.path.size() > PATH_LIMIT) return Failure{uint8_t(abi::error::BAD_FILE_NAME)};
    return parsed;
}

platform::Result<ParsedFileName, uint8_t> with_default_extension(ParsedFileName name, std::string_view extension) {
    // A trailing period counts as an extension, so "PAC." stays as it is while "PAC" gets the
    // default.
    if (name.extension) return name;
    name.path += extension;
    name.extension = true;
    // Tested again because the name may have been near the limit: 127 characters and ".BAS" make
    // 131.
    if (name.path.size() > PATH_LIMIT) return Failure{uint8_t(abi::error::BAD_FILE_NAME)};
    return name;
}

}  // namespace basrun::files
