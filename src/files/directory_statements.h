#pragma once
// The statements that work on the drives rather than on open files: FILES, KILL, NAME, CHDIR,
// MKDIR, RMDIR and RESET. Each maps the DOS error of its own call (dos_error_mapping.h).
//
// FILES and KILL search through the disk transfer area in the RuntimeState (search_area) and
// read the attribute byte and the zero-terminated name of each entry found.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_names.h"

namespace basrun::core {
class Runtime;
}

namespace basrun::console {
class PrintChannel;
class PrintItems;
}  // namespace basrun::console

namespace basrun::files {

class Files;

// The 18 characters FILES shows for a directory entry: the name blank-padded to 8, the dot
// and extension to 4, then "<DIR> " for an attribute of exactly 10h or 6 blanks. The name of
// "." and ".." counts as empty.
std::string directory_listing_entry(std::string_view name, uint8_t attribute);

class DirectoryStatements {
public:
    DirectoryStatements(core::Runtime& runtime, Files& files, console::PrintItems& print_items,
                        console::PrintChannel& console_channel);
    void bind_routines();

    void files_statement(uint16_t pattern);
    void kill(uint16_t pattern);
    void name(uint16_t old_name, uint16_t new_name);
    void chdir(uint16_t path);
    void mkdir(uint16_t path);
    void rmdir(uint16_t path);
    void reset();

private:
    struct Found {
        std::string name;
        uint8_t attribute;
    };
    // Every entry matching `path` with `attributes`, in the order DOS gives them; nothing when
    // none matches.
    std::vector<Found> find_all(const std::string& path, uint8_t attributes);
    // A disk file is open under the full path.
    bool open_under(std::string_view path);
    // CHDIR, MKDIR and RMDIR: the text as it was typed, through INT 21h function `function`.
    void directory_call(uint16_t path, uint8_t function, const char* statement);

    core::Runtime& m_runtime;
    Files& m_files;
    console::PrintItems& m_print_items;
    console::PrintChannel& m_console;
};

}  // namespace basrun::files
