// str.bas in C++: a string built by concatenating one character at a time, then scanned
// character by character and searched; prints the matches and the characters built.

#include <cstdio>
#include <string>

#include "workload.h"

int main(int argc, char** argv) {
    const auto arguments = workload::parse(argc, argv);
    const int64_t length = arguments.extra;
    int64_t matched = 0, built = 0;
    for (int64_t r = 0; r < arguments.repeats; ++r) {
        matched = built = 0;
        for (int64_t pass = 1; pass <= arguments.size; ++pass) {
            std::string s;
            for (int64_t i = 1; i <= length; ++i) s = s + char(65 + (i + pass) % 26);
            for (int64_t i = 1; i <= length; ++i)
                if (s.substr(size_t(i - 1), 1) == "Q") ++matched;
            for (auto p = s.find('K'); p != std::string::npos; p = s.find('K', p + 1)) ++matched;
            built += int64_t(s.size());
            workload::barrier(s.data());
        }
    }
    std::printf(" %lld  %lld \n", (long long)matched, (long long)(built * arguments.repeats));
}
