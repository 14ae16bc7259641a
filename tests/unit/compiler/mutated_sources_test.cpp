// The example programs, the workloads and the end-to-end cases, cut up and mutated: whatever
// comes out, the compiler answers with an image or with diagnostics, never a crash or a hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/codegen.h"

using namespace basrun;

namespace {

std::vector<std::string> program_sources() {
    std::vector<std::string> sources;
    const std::filesystem::path root = BASRUN_SOURCE_DIR;
    for (const char* folder : {"examples", "bench/workloads", "tests/programs/basic"}) {
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            std::string extension = entry.path().extension().string();
            for (auto& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
            if (extension != ".BAS") continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            sources.push_back(text.str());
        }
    }
    return sources;
}

// One random edit: a byte changed, deleted or duplicated, a line dropped or repeated, a
// stretch of text moved.
std::string mutate(std::string source, std::mt19937& random) {
    if (source.empty()) return "x";
    constexpr char ALPHABET[] = "()\":;,'$%&!#+-*/\\^=<> \nAZaz019.E&H";
    const size_t at = random() % source.size();
    switch (random() % 6) {
        case 0: source[at] = ALPHABET[random() % (sizeof ALPHABET - 1)]; break;
        case 1: source.erase(at, 1 + random() % 8); break;
        case 2: source.insert(at, source.substr(at, 1 + random() % 16)); break;
        case 3: {
            const size_t end = source.find('\n', at);
            source.erase(at, end == std::string::npos ? std::string::npos : end - at);
            break;
        }
        case 4: source.insert(random() % source.size(), source.substr(at, 1 + random() % 40)); break;
        default: source.insert(at, 1, char(random() % 256)); break;
    }
    return source;
}

TEST(MutatedSources, NeverCrashTheCompiler) {
    const auto sources = program_sources();
    ASSERT_GE(sources.size(), 4u);
    std::mt19937 random(7);
    int compiled = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string source = sources[random() % sources.size()];
        const int edits = 1 + int(random() % 6);
        for (int i = 0; i < edits; ++i) source = mutate(std::move(source), random);
        SCOPED_TRACE(source);
        compiler::CompileResult result;
        ASSERT_NO_THROW(result = compiler::compile_program(source, "MUTATED.BAS", {}));
        if (result.compiled) {
            ++compiled;
            EXPECT_FALSE(result.compiled->image.file.empty());
        } else {
            ++refused;
            EXPECT_FALSE(result.messages.empty());
        }
    }
    // Both outcomes must occur, or the mutations are not exercising anything.
    EXPECT_GT(compiled, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
