#pragma once
// Programs that open files by names they read and read files of arbitrary bytes (INPUT #,
// LINE INPUT #, INPUT$, EOF, LOC, LOF, SEEK, GET of RANDOM records and FIELD variables, BLOAD
// of a damaged image header), run with the bytes as the file IN.DAT on a drive
// of their own. The libFuzzer target fuzz_files and the seeded test of the normal build both
// run inputs through this one harness.
//
// An input's first byte chooses the program; the rest is IN.DAT. The drive's folder lies alone
// in a scratch folder, so that a host path a program reached outside it shows there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace basrun::fuzz {

struct FileRun {
    std::optional<platform::RunOutcome> outcome;
    // What the scratch folder held beside the drive's folder after the run.
    std::vector<std::string> outside;
};

// What is wrong with the run, if anything: a CPU fault, a host exception, an image the loader
// refuses, or a host file made outside the drive's folder.
std::optional<std::string> file_fault(const FileRun& run);

class FilePrograms {
public:
    // Compiles every program of the table; one that does not compile throws.
    FilePrograms();

    size_t size() const { return m_programs.size(); }
    const std::string& name(size_t program) const { return m_programs.at(program).name; }

    // Deterministic: the same data gives the same run.
    FileRun run(std::span<const uint8_t> data) const;

private:
    struct Compiled {
        std::string name;
        std::vector<uint8_t> image;
    };
    std::vector<Compiled> m_programs;
};

}  // namespace basrun::fuzz
