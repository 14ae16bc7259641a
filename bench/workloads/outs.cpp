// outs.bas in C++: the same lines, byte for byte, in 14-column print zones ending in CR LF.

#include <cstdio>
#include <string>

#include "workload.h"

namespace {

constexpr size_t ZONE = 14;

// A number as PRINT shows it: a sign place, the digits (7 significant for a SINGLE).
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%.7g", value < 0 ? "" : " ", value);
    return text;
}

void to_next_zone(std::string& line) { line.append(ZONE - line.size() % ZONE, ' '); }

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    std::string line;
    for (int64_t r = 0; r < arguments.repeats; ++r) {
        for (int64_t i = 1; i <= arguments.size; ++i) {
            line = number_text(double(i)) + " ";
            to_next_zone(line);
            line += number_text(double(i) * 1.5) + " ";
            to_next_zone(line);
            line += number_text(double(i)) + "\r\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    const long long lines = (long long)(arguments.size * arguments.repeats);
    std::printf(" %lld  %lld \r\n", lines, lines);
}
