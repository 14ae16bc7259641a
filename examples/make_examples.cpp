// Writes the example executables of examples/ from their assembled source. They are committed so
// that a new user can run one before anything is built; the examples test checks that the
// committed files are what this program makes.
//
//   make_examples OUTPUT_FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "examples/example_programs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const auto& example : basrun::examples::example_programs()) {
        const auto path = folder / example.file_name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(example.image.data()), std::streamsize(example.image.size()));
        if (!out) {
            std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
