// Find first / find next over the disk transfer area, and their INT 21h functions.
//
//   AH   function                 in                            out
//   1Ah  set DTA                  DS:DX
//   2Fh  get DTA                                                ES:BX
//   4Eh  find first               CX attributes, DS:DX ASCIIZ   the DTA filled
//                                 with * and ? in the last name
//   4Fh  find next                (the DTA of find first)       the DTA filled
//
//   DTA     size  field
//   00h     1     drive + 1                 } kept by the kernel between find first and
//   01h     11    the name pattern, blank-  } find next; a program copies the 43 bytes
//                 padded ("????????BAS")    } to resume a search later
//   0Ch     1     the attributes searched
//   0Dh     2     matches given so far
//   0Fh     2     the folder searched (an index of the kernel's)
//   15h     1     attribute of the match: 10h directory, 20h archive, 01h read-only
//   16h     2     time: hours << 11 | minutes << 5 | seconds / 2
//   18h     2     date: (year - 1980) << 9 | month << 5 | day
//   1Ah     4     size in bytes
//   1Eh     13    name.ext, ASCIIZ
//
// Entries come in name order. Host names that are not DOS names (too long, refused
// characters) and links out of the drive's folder are not shown. Directories are shown only
// when CX asks for them; the host has no hidden, system or volume-label entries.

#include "platform/dos/dos_kernel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <system_error>

namespace basrun::platform {

namespace {

constexpr uint16_t DTA_DRIVE = 0x00;
constexpr uint16_t DTA_PATTERN = 0x01;
constexpr uint16_t DTA_SEARCH_ATTRIBUTES = 0x0C;
constexpr uint16_t DTA_MATCHES_GIVEN = 0x0D;
constexpr uint16_t DTA_FOLDER = 0x0F;
constexpr uint16_t DTA_ATTRIBUTE = 0x15;
constexpr uint16_t DTA_TIME = 0x16;
constexpr uint16_t DTA_DATE = 0x18;
constexpr uint16_t DTA_SIZE = 0x1A;
constexpr uint16_t DTA_NAME = 0x1E;
constexpr size_t DTA_NAME_SIZE = 13;
constexpr uint16_t DEFAULT_DTA = 0x80;

constexpr size_t PATTERN_SIZE = 11;
constexpr size_t PATTERN_BASE = 8;
constexpr uint16_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint16_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint16_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr int DOS_EPOCH_YEAR = 1980;

using Pattern = std::array<char, PATTERN_SIZE>;

// "SCORES.DAT" -> "SCORES  DAT"; a '*' fills the rest of its part with '?'.
Pattern blank_padded(std::string_view name) {
    Pattern pattern;
    pattern.fill(' ');
    const size_t dot = name.find('.');
    const std::string_view parts[] = {name.substr(0, dot), dot == std::string_view::npos
                                                               ? std::string_view()
                                                               : name.substr(dot + 1)};
    const size_t starts[] = {0, PATTERN_BASE};
    const size_t ends[] = {PATTERN_BASE, PATTERN_SIZE};
    for (int part = 0; part < 2; ++part) {
        size_t at = starts[part];
        for (char c : parts[part]) {
            if (at == ends[part]) break;
            if (c == '*') {
                std::fill(pattern.begin() + long(at), pattern.begin() + long(ends[part]), '?');
                break;
            }
            pattern[at++] = c;
        }
    }
    return pattern;
}

bool matches(const Pattern& pattern, const Pattern& name) {
    for (size_t i = 0; i < PATTERN_SIZE; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

struct Match {
    std::string name;
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};

// The host's modification time in DOS's packed form, local time as DOS keeps it.
std::pair<uint16_t, uint16_t> packed_time_and_date(const std::filesystem::path& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return {0, (1 << 5) | 1};
    const auto seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written)));
    std::tm local{};
    localtime_r(&seconds, &local);
    if (local.tm_year + 1900 < DOS_EPOCH_YEAR) return {0, (1 << 5) | 1};
    const auto time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    const auto date = uint16_t((local.tm_year + 1900 - DOS_EPOCH_YEAR) << 9 |
                               (local.tm_mon + 1) << 5 | local.tm_mday);
    return {time, date};
}

// The entries of `folder` a search for `pattern` with `attributes` finds, in order.
std::vector<Match> search(const std::filesystem::path& folder, const std::filesystem::path& root,
                          const Pattern& pattern, uint8_t attributes) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        entries.push_back(entry.path());
    std::vector<Match> found;
    for (const auto& entry : entries) {
        std::string host_name = entry.filename().string();
        auto name = dos_name(host_name, Wildcards::Refused);
        std::transform(host_name.begin(), host_name.end(), host_name.begin(),
                       [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
        if (!name || name.value() != host_name || !matches(pattern, blank_padded(host_name)))
            continue;
        // Only what the drive's folder holds: a link out is not there for DOS.
        if (!stays_inside(entry, root)) continue;
        const bool directory = std::filesystem::is_directory(entry, error);
        if (directory && !(attributes & ATTRIBUTE_DIRECTORY)) continue;
        const auto permissions = std::filesystem::status(entry, error).permissions();
        const bool read_only =
            (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
        const auto [time, date] = packed_time_and_date(entry);
        const auto bytes = directory ? 0 : std::filesystem::file_size(entry, error);
        found.push_back({host_name,
                         uint8_t((directory ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE) |
                                 (read_only ? ATTRIBUTE_READ_ONLY : 0)),
                         time, date, error ? 0 : uint32_t(std::min<uintmax_t>(bytes, UINT32_MAX))});
    }
    std::sort(found.begin(), found.end(),
              [](const Match& a, const Match& b) { return a.name < b.name; });
    return found;
}

}  // namespace

FarAddress DosKernel::disk_transfer_area() const {
    return m_disk_transfer_area.value_or(FarAddress{m_current_psp, DEFAULT_DTA});
}

Result<void> DosKernel::find_first(std::string_view specification, uint16_t attributes) {
    auto dos =
        parse_dos_path(specification, m_current_drive, m_current_directories, Wildcards::Allowed);
    if (!dos) return refuse(dos.error());
    std::vector<std::string> directory = dos.value().components;
    if (directory.empty()) return refuse(DosError::PathNotFound);
    const std::string pattern_name = directory.back();
    directory.pop_back();
    for (const auto& component : directory) {
        if (component.find_first_of("*?") != std::string::npos)
            return refuse(DosError::PathNotFound);
    }
    auto root = drive_folder(dos.value().drive, DiskAccess::Reading);
    if (!root) return Failure{root.error()};
    auto folder = locate_on_host(root.value(), directory);
    std::error_code error;
    if (!folder || folder.value().existence == Existence::Missing ||
        !std::filesystem::is_directory(folder.value().path, error))
        return refuse(folder ? DosError::PathNotFound : folder.error());

    auto slot = std::find(m_search_folders.begin(), m_search_folders.end(), folder.value().path);
    if (slot == m_search_folders.end()) slot = m_search_folders.insert(slot, folder.value().path);
    const FarAddress dta = disk_transfer_area();
    const Pattern pattern = blank_padded(pattern_name);
    m_memory.write8(dta.segment, uint16_t(dta.offset + DTA_DRIVE), uint8_t(dos.value().drive + 1));
    m_memory.write_bytes(
        dta.segment, uint16_t(dta.offset + DTA_PATTERN),
        std::span(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size()));
    m_memory.write8(dta.segment, uint16_t(dta.offset + DTA_SEARCH_ATTRIBUTES), uint8_t(attributes));
    m_memory.write16(dta.segment, uint16_t(dta.offset + DTA_MATCHES_GIVEN), 0);
    m_memory.write16(dta.segment, uint16_t(dta.offset + DTA_FOLDER),
                     uint16_t(slot - m_search_folders.begin()));
    auto first = find_next();
    if (!first && first.error() == DosError::NoMoreFiles) return refuse(DosError::FileNotFound);
    return first;
}

Result<void> DosKernel::find_next() {
    const FarAddress dta = disk_transfer_area();
    const auto read = [&](uint16_t field) {
        return m_memory.read16(dta.segment, uint16_t(dta.offset + field));
    };
    const uint8_t drive_number = m_memory.read8(dta.segment, uint16_t(dta.offset + DTA_DRIVE));
    const uint16_t slot = read(DTA_FOLDER);
    if (drive_number == 0 || slot >= m_search_folders.size()) return refuse(DosError::NoMoreFiles);
    auto root = drive_folder(uint8_t(drive_number - 1), DiskAccess::Reading);
    if (!root) return Failure{root.error()};
    Pattern pattern;
    m_memory.read_bytes(dta.segment, uint16_t(dta.offset + DTA_PATTERN),
                        std::span(reinterpret_cast<uint8_t*>(pattern.data()), pattern.size()));
    const uint8_t attributes =
        m_memory.read8(dta.segment, uint16_t(dta.offset + DTA_SEARCH_ATTRIBUTES));
    const uint16_t given = read(DTA_MATCHES_GIVEN);
    const std::vector<Match> found =
        search(m_search_folders[slot], root.value(), pattern, attributes);
    if (given >= found.size()) return refuse(DosError::NoMoreFiles);
    const Match& match = found[given];
    m_memory.write16(dta.segment, uint16_t(dta.offset + DTA_MATCHES_GIVEN), uint16_t(given + 1));
    m_memory.write8(dta.segment, uint16_t(dta.offset + DTA_ATTRIBUTE), match.attribute);
    m_memory.write16(dta.segment, uint16_t(dta.offset + DTA_TIME), match.time);
    m_memory.write16(dta.segment, uint16_t(dta.offset + DTA_DATE), match.date);
    m_memory.write32(dta.segment, uint16_t(dta.offset + DTA_SIZE), match.size);
    m_memory.fill(dta.segment, uint16_t(dta.offset + DTA_NAME), DTA_NAME_SIZE, 0);
    m_memory.write_bytes(
        dta.segment, uint16_t(dta.offset + DTA_NAME),
        std::span(reinterpret_cast<const uint8_t*>(match.name.data()), match.name.size()));
    return {};
}

void DosKernel::set_dta(Registers& regs) { set_disk_transfer_area({regs.ds(), regs.dx()}); }

void DosKernel::get_dta(Registers& regs) {
    const FarAddress dta = disk_transfer_area();
    regs.es() = dta.segment;
    regs.bx() = dta.offset;
}

void DosKernel::find_first_file(Registers& regs) {
    answer_void(regs, find_first(read_name(regs.ds(), regs.dx()), regs.cx()));
}

void DosKernel::find_next_file(Registers& regs) { answer_void(regs, find_next()); }

}  // namespace basrun::platform
