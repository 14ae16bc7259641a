/*
 * Carries out the BASIC statements that act on directories and whole files, each reached as a
 * routine once bind_routines has registered it. FILES and KILL expand their pattern through
 * find_all, which collects the matches before the first is used. KILL and NAME ask open_under
 * about open disk files before DOS touches a path. CHDIR, MKDIR and RMDIR share directory_call,
 * which hands DOS the typed text unparsed. Errors leave through raise_error, and work done before
 * one stays done.
 */
#include "files/directory_statements.h"

#include <algorithm>

#include <fmt/format.h>

#include "abi/routines.h"
#include "console/number_text.h"
#include "console/print_channel.h"
#include "console/print_items.h"
#include "core/basic_error.h"
#include "core/message_table.h"
#include "core/runtime.h"
#include "files/dos_error_mapping.h"
#include "files/files.h"
#include "files/open_state.h"
#include "platform/cpu/native_call.h"
#include "platform/cpu/registers.h"
#include "platform/dos/disk_transfer_area.h"
#include "platform/dos/dos_kernel.h"

namespace basrun::files {

namespace {

namespace routine = abi::routine;
namespace error = abi::error;

constexpr size_t LISTING_NAME = 8;
constexpr size_t LISTING_EXTENSION = 4;
// Eight for the name, four for dot and extension, six for the directory mark or its blanks.
constexpr size_t LISTING_ENTRY = 18;
constexpr uint8_t SEARCH_FILES = 0x00;
// With 10h DOS adds directories to the normal files; with 00h it leaves them out, so KILL is not
// given a directory to delete.
constexpr uint8_t SEARCH_WITH_DIRECTORIES = 0x10;
constexpr uint8_t DIRECTORY_ONLY = 0x10;
constexpr std::string_view EVERY_NAME = "*.*";
constexpr uint8_t MAKE_DIRECTORY = 0x39;
constexpr uint8_t REMOVE_DIRECTORY = 0x3A;
constexpr uint8_t CHANGE_DIRECTORY = 0x3B;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Up to and including the last separator.
std::string_view directory_part(std::string_view path) {
    // The distance from the match to rend counts the characters up to the last separator: 5 for
    // C:\A\B.TXT, which leaves C:\A\. Without a separator it is 0 and the result is empty.
    const auto end = std::find_if(path.rbegin(), path.rend(), is_separator);
    return path.substr(0, size_t(path.rend() - end));
}

// Separators are kept as typed: "\" and "/" name the same place.
bool same_path(std::string_view a, std::string_view b) {
    // Letters are compared exactly, with no folding of case, and paths of different lengths do not
    // match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return x == y || (is_separator(x) && is_separator(y)); });
}

}  // namespace

std::string directory_listing_entry(std::string_view name, uint8_t attribute) {
    // Without a dot, find gives npos and min turns it into the length, so README gets no
    // extension. For "." and ".." the dot is at 0 and eight blanks come first.
    const size_t dot = std::min(name.find('.'), name.size());
    std::string entry(name.substr(0, dot));
    // resize cuts as well as pads, so a long part cannot push the later columns out of place.
    entry.resize(LISTING_NAME, ' ');
    entry += name.substr(dot);
    entry.resize(LISTING_NAME + LISTING_EXTENSION, ' ');
    // The whole byte is compared: a read-only directory, 11h, gets the blanks.
    entry += attribute == DIRECTORY_ONLY ? "<DIR> " : "      ";
    entry.resize(LISTING_ENTRY, ' ');
    return entry;
}

DirectoryStatements::DirectoryStatements(core::Runtime& runtime, Files& files, console::PrintItems& print_items,
                                         console::PrintChannel& console_channel)
    : m_runtime(runtime), m_files(files), m_print_items(print_items), m_console(console_channel) {}

// DOS writes each match over the one before and keeps its search state in the same area, so name
// and attribute are copied out before find_next and nothing else may use the area during the loop.
std::vector<DirectoryStatements::Found> DirectoryStatements::find_all(const std::string& path, uint8_t attributes) {
    auto& dos = m_runtime.dos();
    const uint16_t ds = m_runtime.state().segment();
    dos.set_disk_transfer_area({ds, core::state::search_area});
    std::vector<Found> found;
    auto& memory = m_runtime.memory();
    for (auto step = dos.find_first(path, attributes); step; step = dos.find_next()) {
        const uint16_t area = core::state::search_area;
        std::string name;
        for (uint16_t i = 0; i < platform::dta::NAME_SIZE; ++i) {
            const uint8_t c = memory.read8(ds, uint16_t(area + platform::dta::NAME + i));
            if (c == 0) break;
            name.push_back(char(c));
        }
        found.push_back({std::move(name), memory.read8(ds, uint16_t(area + platform::dta::ATTRIBUTE))});
    }
    return found;
}

// Records of other devices and records without a buffer are passed over before their path is read.
bool DirectoryStatements::open_under(std::string_view path) {
    bool open = false;
    m_files.table().for_each_record([&](const FileRecord& record) {
        if (record.device() == DeviceCode::Disk && record.has_buffer() && same_path(record.path(), path)) open = true;
    });
    return open;
}

void DirectoryStatements::files_statement(uint16_t pattern) {
    auto& rt = m_runtime;
    auto& dos = rt.dos();
    ParsedFileName parsed = m_files.parse_disk_name(m_files.take_text(pattern));
    m_files.table().set_current(std::nullopt);
    // The parsed path must begin with an upper-case drive letter: C gives 2. current_directory
    // counts A as 0, but disk_free_space below counts it as 1, hence drive + 1 there.
    const uint8_t drive = uint8_t(parsed.path.front() - 'A');
    const auto directory = dos.current_directory(drive);
    if (!directory) core::raise_error(rt, error::DEVICE_UNAVAILABLE);
    const std::string heading = std::string{char('A' + drive), ':', '\\'} + directory.value();
    m_console.channel_put_raw({reinterpret_cast<const uint8_t*>(heading.data()), heading.size()});
    m_console.channel_newline();
    if (is_separator(parsed.path.back())) parsed.path += EVERY_NAME;
    const std::vector<Found> entries = find_all(parsed.path, SEARCH_WITH_DIRECTORIES);
    // The heading is already on the screen when this error is raised.
    if (entries.empty()) core::raise_error(rt, error::FILE_NOT_FOUND);
    for (const Found& entry : entries) {
        const std::string text = directory_listing_entry(entry.name, entry.attribute);
        m_console.channel_put_raw({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        // The line ends when 18 more characters would reach the width. At width 80, column 54
        // gives 72 and goes on, while 72 gives 90 and breaks, so four entries share a line.
        if (m_console.channel_column() + LISTING_ENTRY >= m_console.channel_width()) m_console.channel_newline();
    }
    m_console.channel_newline();

    const auto space = dos.disk_free_space(uint8_t(drive + 1));
    if (!space) core::raise_error(rt, error::DEVICE_UNAVAILABLE);
    const uint32_t free_bytes =
        uint32_t(space.value().sectors_per_cluster) * space.value().bytes_per_sector * space.value().free_clusters;
    // The semicolon keeps the line open, so the message text follows the number.
    m_print_items.print_number(double(int32_t(free_bytes)), console::ValueType::Long,
                               console::SeparatorCode::Semicolon);
    m_print_items.print_statement_end();
    for (const char c : core::message_text(rt.memory(), rt.message_table(), abi::message::BYTES_FREE))
        m_console.channel_put_char(uint8_t(c));
}

void DirectoryStatements::kill(uint16_t pattern) {
    auto& rt = m_runtime;
    const ParsedFileName parsed = m_files.parse_disk_name(m_files.take_text(pattern));
    // Every match is found before the first is deleted: a search goes on by counting the
    // matches it has given, which a deletion would shift.
    const std::vector<Found> matches = find_all(parsed.path, SEARCH_FILES);
    if (matches.empty()) core::raise_error(rt, error::FILE_NOT_FOUND);
    // A search returns bare names, so the pattern's directory has to be put before each one again.
    const std::string_view directory = directory_part(parsed.path);
    for (const Found& match : matches) {
        const std::string path = std::string(directory) + match.name;
        // The test is made file by file, so matches before an open one are already deleted when
        // the error comes.
        if (open_under(path)) core::raise_error(rt, error::FILE_ALREADY_OPEN);
        if (auto deleted = rt.dos().delete_file(path); !deleted)
            core::raise_error(rt, KILL_ERRORS.basic_error(deleted.error()));
    }
}

void DirectoryStatements::name(uint16_t old_name, uint16_t new_name) {
    auto& rt = m_runtime;
    const std::string old_text = m_files.take_text(old_name);
    const std::string new_text = m_files.take_text(new_name);
    // The new name is parsed first, so its errors come before those of the old one.
    const ParsedFileName target = m_files.parse_disk_name(new_text);
    const ParsedFileName source = m_files.parse_disk_name(old_text);
    if (source.wildcard || target.wildcard) core::raise_error(rt, error::BAD_FILE_NAME);
    if (open_under(source.path) || open_under(target.path)) core::raise_error(rt, error::FILE_ALREADY_OPEN);
    if (auto renamed = rt.dos().rename_file(source.path, target.path); !renamed)
        core::raise_error(rt, NAME_ERRORS.basic_error(renamed.error()));
}

// DOS takes the text unchanged, as the zero-terminated string of its register call. A kernel
// without the function answers "invalid function", which no DOS gives these calls.
void DirectoryStatements::directory_call(uint16_t path, uint8_t function, const char* statement) {
    auto& rt = m_runtime;
    const std::string text = m_files.take_text(path);
    // The ending zero needs a byte too, so a text as long as the buffer is already refused.
    if (text.size() >= PATH_BUFFER_BYTES) core::raise_error(rt, error::PATH_NOT_FOUND);
    // This is the buffer in which OPEN's name waits, so whatever stood there is replaced. DS:DX
    // then points DOS to it.
    const OpenState buffer(rt);
    buffer.set_path(text);
    platform::Registers regs;
    regs.set_ah(function);
    regs.ds() = rt.state().segment();
    regs.dx() = core::state::path_buffer;
    rt.dos().dispatch(regs);
    // DOS reports failure by the carry flag, and only then does AX hold an error code.
    if (!(regs.flags & platform::flag::CF)) return;
    const auto failure = platform::DosError(regs.ax());
    if (failure == platform::DosError::InvalidFunction)
        rt.not_implemented(fmt::format("{} (the DOS kernel has no function {:02X}h yet)", statement, function));
    core::raise_error(rt, DIRECTORY_ERRORS.basic_error(failure));
}

void DirectoryStatements::chdir(uint16_t path) { directory_call(path, CHANGE_DIRECTORY, "CHDIR"); }
void DirectoryStatements::mkdir(uint16_t path) { directory_call(path, MAKE_DIRECTORY, "MKDIR"); }
void DirectoryStatements::rmdir(uint16_t path) { directory_call(path, REMOVE_DIRECTORY, "RMDIR"); }

void DirectoryStatements::reset() {
    // Closing comes first, so that output still in BASIC's buffers reaches DOS before the disk
    // reset.
    m_files.close_all_files();
    auto& dos = m_runtime.dos();
    dos.reset_disks();
    dos.select_drive(dos.current_drive());
}

// The bound routines hold this pointer, so the object must live as long as the runtime can call
// them.
void DirectoryStatements::bind_routines() {
    using platform::far_routine;
    auto& rt = m_runtime;
    rt.bind(routine::FILES, far_routine([this](uint16_t pattern) { files_statement(pattern); }));
    rt.bind(routine::KILL, far_routine([this](uint16_t pattern) { kill(pattern); }));
    rt.bind(routine::NAME, far_routine([this](uint16_t old_name, uint16_t new_name) { name(old_name, new_name); }));
    rt.bind(routine::CHDIR, far_routine([this](uint16_t path) { chdir(path); }));
    rt.bind(routine::MKDIR, far_routine([this](uint16_t path) { mkdir(path); }));
    rt.bind(routine::RMDIR, far_routine([this](uint16_t path) { rmdir(path); }));
    rt.bind(routine::RESET, far_routine([this] { reset(); }));
}

}  // namespace basrun::files
