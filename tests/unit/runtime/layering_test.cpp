// The run-time's folders include one way (runtime/layering.h): a folder reaches only its own
// layer, the layers below it, and platform/ and abi/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/layering.h"

using namespace basrun;

namespace {

namespace fs = std::filesystem;

const fs::path SOURCES = fs::path(BASRUN_SOURCE_DIR) / "src";
// The folders under src/ that are not the run-time's.
constexpr std::string_view OUTSIDE_THE_RUNTIME[] = {"platform", "abi", "compiler", "host"};

template <typename List>
bool listed(const List& list, std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

struct Include {
    std::string where;  // file:line
    std::string folder;
};

// The folder of a project include, `#include "folder/file.h"`; nothing for any other line.
std::optional<std::string> included_folder(std::string_view line) {
    // On a line of blanks alone find_first_not_of returns npos; taking the smaller of that and the
    // size empties the view instead of cutting past its end.
    const auto skip_blanks = [&line] { line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size())); };
    skip_blanks();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(std::string_view("include").size());
    skip_blanks();
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    const size_t slash = line.find('/');
    // The slash has to come before the closing quote. In "file.h" // see a/b the quote is at
    // position 6 of what is left and the slash comes later, so the line names no folder.
    if (slash == std::string_view::npos || slash > line.find('"')) return std::nullopt;
    // Only the part before the first slash counts: core/a/b.h gives core.
    return std::string(line.substr(0, slash));
}

std::vector<Include> includes_of(const std::string& folder) {
    std::vector<Include> found;
    // Files in subfolders are read too and count under the top folder, so they are held to the
    // same layer.
    for (const auto& entry : fs::recursive_directory_iterator(SOURCES / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            if (auto included = included_folder(text))
                found.push_back({fs::relative(entry.path(), SOURCES).string() + ":" + std::to_string(line), *included});
        }
    }
    return found;
}

TEST(Layering, EveryFolderOfTheSourcesHasItsPlace) {
    for (const auto& entry : fs::directory_iterator(SOURCES)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(listed(runtime::RUNTIME_LAYERS, name) || listed(OUTSIDE_THE_RUNTIME, name))
            << "src/" << name << " is no layer of the run-time (runtime/layering.h) and nothing outside it";
    }
}

TEST(Layering, NoFolderOfTheRuntimeIncludesOneAboveIt) {
    for (size_t layer = 0; layer < runtime::RUNTIME_LAYERS.size(); ++layer) {
        const std::string folder(runtime::RUNTIME_LAYERS[layer]);
        // A missing folder has to end the test here, since the directory iterator in includes_of
        // would throw on it.
        ASSERT_TRUE(fs::is_directory(SOURCES / folder)) << folder;
        const auto includes = includes_of(folder);
        EXPECT_FALSE(includes.empty()) << folder << ": no includes seen, so nothing was checked";
        for (const Include& include : includes) {
            // The search covers positions 0 to layer, so a folder may include its own layer. For
            // layer 2 it looks at 0, 1 and 2, and a result of begin() + 3 means not found, even
            // when a higher layer has that name.
            const auto below =
                std::find(runtime::RUNTIME_LAYERS.begin(), runtime::RUNTIME_LAYERS.begin() + layer + 1, include.folder);
            // A foundation is allowed from every layer. A folder that is neither a foundation nor
            // a layer fails in the same way as one that lies above.
            EXPECT_TRUE(listed(runtime::FOUNDATIONS, include.folder) ||
                        below != runtime::RUNTIME_LAYERS.begin() + layer + 1)
                << include.where << ": " << folder << " includes " << include.folder << "/";
        }
    }
}

}  // namespace
