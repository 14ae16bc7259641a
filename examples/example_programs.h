#pragma once
// The example programs, assembled. Until the compiler exists they are written in bytecode.

#include <cstdint>
#include <string>
#include <vector>

namespace basrun::examples {

struct ExampleProgram {
    std::string file_name;
    std::string expected_output;
    int expected_exit_code;
    std::vector<uint8_t> image;
    std::string keys;  // the key script it runs with, as --keys takes it
};

std::vector<ExampleProgram> example_programs();

}  // namespace basrun::examples
