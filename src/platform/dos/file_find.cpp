// Find first / find next over the disk transfer area, and their INT 21h functions.
//
//   AH   function                 in                            out
//   1Ah  set DTA                  DS:DX
//   2Fh  get DTA                                                ES:BX
//   4Eh  find first               CX attributes, DS:DX ASCIIZ   the DTA filled
//                                 with * and ? in the last name
//   4Fh  find next                (the DTA of find first)       the DTA filled
//
//   The DTA's layout: disk_transfer_area.h.
//
// Entries come in name order, as the drive shows them (host_folder_drive.h: no host names DOS
// cannot write, no links out of the folder), after "." and ".." in a subdirectory. Directories
// are shown only when CX asks for them; a drive has no hidden, system or volume-label entries.

#include "platform/dos/dos_kernel.h"

#include <algorithm>
#include <iterator>

#include "platform/dos/disk_transfer_area.h"

namespace basrun::platform {

namespace {

// Every step of a search lists the whole directory again, and pays for each entry what DOS
// spends comparing one: about an instruction a byte of its 32.
constexpr uint32_t DIRECTORY_ENTRY_BYTES = 32;
constexpr uint16_t DEFAULT_DTA = 0x80;

constexpr size_t PATTERN_SIZE = 11;
constexpr size_t PATTERN_BASE = 8;

using Pattern = std::array<char, PATTERN_SIZE>;

// "SCORES.DAT" -> "SCORES  DAT"; a '*' fills the rest of its part with '?'.
Pattern blank_padded(std::string_view name) {
    Pattern pattern;
    pattern.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), pattern.begin());
        return pattern;
    }
    const size_t dot = name.find('.');
    const std::string_view parts[] = {name.substr(0, dot),
                                      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1)};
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

// A subdirectory begins with "." and "..", as its first two entries on a DOS disk do; they
// carry the time of the directory each names.
std::vector<DriveEntry> dot_entries(Drive& drive, const std::vector<std::string>& directory) {
    if (directory.empty()) return {};
    const auto dot = [&](DrivePath path, const char* name) {
        auto found = drive.find(path);
        DriveEntry entry = found && found.value() ? *found.value() : DriveEntry{};
        entry.name = name;
        entry.directory = true;
        return entry;
    };
    const DrivePath here(directory);
    return {dot(here, "."), dot(here.first(here.size() - 1), "..")};
}

// The entries of a directory a search for `pattern` with `attributes` finds, in order.
std::vector<DriveEntry> search(std::vector<DriveEntry> dots, std::vector<DriveEntry> entries, const Pattern& pattern,
                               uint8_t attributes) {
    std::sort(entries.begin(), entries.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.name < b.name; });
    dots.insert(dots.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    std::erase_if(dots, [&](const DriveEntry& entry) {
        return !matches(pattern, blank_padded(entry.name)) || (entry.directory && !(attributes & ATTRIBUTE_DIRECTORY));
    });
    return dots;
}

}  // namespace

FarAddress DosKernel::disk_transfer_area() const {
    return m_disk_transfer_area.value_or(FarAddress{m_current_psp, DEFAULT_DTA});
}

Result<void> DosKernel::find_first(std::string_view dos_path, uint16_t attributes) {
    auto dos = parse_dos_path(dos_path, m_current_drive, m_current_directories, Wildcards::Allowed);
    if (!dos) return refuse(dos.error());
    std::vector<std::string> directory = dos.value().components;
    if (directory.empty()) return refuse(DosError::PathNotFound);
    const std::string pattern_name = directory.back();
    directory.pop_back();
    for (const auto& component : directory) {
        if (component.find_first_of("*?") != std::string::npos) return refuse(DosError::PathNotFound);
    }
    auto drive = usable_drive(dos.value().drive, DiskAccess::Reading);
    if (!drive) return Failure{drive.error()};
    auto folder = drive.value()->find(directory);
    if (!folder || !folder.value() || !folder.value()->directory)
        return refuse(folder ? DosError::PathNotFound : folder.error());

    const DosPath searched{dos.value().drive, std::move(directory)};
    auto slot = std::find(m_search_directories.begin(), m_search_directories.end(), searched);
    if (slot == m_search_directories.end()) slot = m_search_directories.insert(slot, searched);
    const FarAddress dta = disk_transfer_area();
    const Pattern pattern = blank_padded(pattern_name);
    m_memory.write8(dta.segment, uint16_t(dta.offset + dta::DRIVE), uint8_t(dos.value().drive + 1));
    m_memory.write_bytes(dta.segment, uint16_t(dta.offset + dta::PATTERN),
                         std::span(reinterpret_cast<const uint8_t*>(pattern.data()), pattern.size()));
    m_memory.write8(dta.segment, uint16_t(dta.offset + dta::SEARCH_ATTRIBUTES), uint8_t(attributes));
    m_memory.write16(dta.segment, uint16_t(dta.offset + dta::MATCHES_GIVEN), 0);
    m_memory.write16(dta.segment, uint16_t(dta.offset + dta::FOLDER), uint16_t(slot - m_search_directories.begin()));
    auto first = find_next();
    if (!first && first.error() == DosError::NoMoreFiles) return refuse(DosError::FileNotFound);
    return first;
}

Result<void> DosKernel::find_next() {
    const FarAddress dta = disk_transfer_area();
    const auto read = [&](uint16_t field) { return m_memory.read16(dta.segment, uint16_t(dta.offset + field)); };
    const uint8_t drive_number = m_memory.read8(dta.segment, uint16_t(dta.offset + dta::DRIVE));
    const uint16_t slot = read(dta::FOLDER);
    if (slot >= m_search_directories.size()) return refuse(DosError::NoMoreFiles);
    // A copy: a critical error handler (INT 24h) may run searches of its own.
    const DosPath searched = m_search_directories[slot];
    if (drive_number != searched.drive + 1) return refuse(DosError::NoMoreFiles);
    auto drive = usable_drive(searched.drive, DiskAccess::Reading);
    if (!drive) return Failure{drive.error()};
    Pattern pattern;
    m_memory.read_bytes(dta.segment, uint16_t(dta.offset + dta::PATTERN),
                        std::span(reinterpret_cast<uint8_t*>(pattern.data()), pattern.size()));
    const uint8_t attributes = m_memory.read8(dta.segment, uint16_t(dta.offset + dta::SEARCH_ATTRIBUTES));
    const uint16_t given = read(dta::MATCHES_GIVEN);
    auto entries = drive.value()->list(searched.components);
    if (!entries) return refuse(DosError::NoMoreFiles);
    charge_bytes(uint64_t(entries.value().size()) * DIRECTORY_ENTRY_BYTES * BYTES_PER_INSTRUCTION);
    const std::vector<DriveEntry> found =
        search(dot_entries(*drive.value(), searched.components), std::move(entries).value(), pattern, attributes);
    if (given >= found.size()) return refuse(DosError::NoMoreFiles);
    const DriveEntry& match = found[given];
    m_memory.write16(dta.segment, uint16_t(dta.offset + dta::MATCHES_GIVEN), uint16_t(given + 1));
    m_memory.write8(dta.segment, uint16_t(dta.offset + dta::ATTRIBUTE), uint8_t(match.attributes()));
    m_memory.write16(dta.segment, uint16_t(dta.offset + dta::TIME), match.time);
    m_memory.write16(dta.segment, uint16_t(dta.offset + dta::DATE), match.date);
    m_memory.write32(dta.segment, uint16_t(dta.offset + dta::SIZE), match.size);
    m_memory.fill(dta.segment, uint16_t(dta.offset + dta::NAME), dta::NAME_SIZE, 0);
    m_memory.write_bytes(dta.segment, uint16_t(dta.offset + dta::NAME),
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
