// Runs each workload of bench/workloads twice over: as a BASIC program on basrun (deterministic,
// output redirected to a file) and as plain C++ built with -O2, and prints the time per unit of
// work of each beside their ratio. Nothing here is a test.
//
// Fixed costs (starting the process, booting the machine, loading the program) are taken out by
// also running every program with its work set to nothing and subtracting that time. The C++
// side repeats its work within one process until a run lasts long enough to time.

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Workload {
    const char* name;
    const char* source;  // bench/workloads/SOURCE.bas and the C++ program of the same name
    const char* unit;
    const char* size_constant;  // the BASIC constant that sets the amount of work
    int64_t size;
    const char* extra_constant;  // a second constant, or nullptr
    int64_t extra;
    double tolerance;  // relative difference allowed between the two checksums
};

constexpr Workload WORKLOADS[] = {
    {"sieve", "sieve", "inner op", "LIMIT", 1'000'000, nullptr, 0, 0},
    {"fpv", "fpv", "iteration", "ITERATIONS", 1'000'000, nullptr, 0, 1e-6},
    {"str", "str", "char", "PASSES", 2000, "LENGTH", 250, 0},
    {"strlong", "str", "char", "PASSES", 2, "LENGTH", 20'000, 0},
    {"outs", "outs", "line", "LINES", 20'000, nullptr, 0, 0},
    {"rnd", "rnd", "call", "CALLS", 1'000'000, nullptr, 0, 1e-9},
    {"math", "math", "evaluation", "ITERATIONS", 300'000, nullptr, 0, 1e-9},
};

// How long one timed C++ run should last at least.
constexpr double NATIVE_RUN_SECONDS = 0.25;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(fmt::format("cannot read {}", path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with standard input from /dev/null and standard output to `output`; returns
// the processor time it used (user and system), in seconds. On a busy host that is steadier
// than the wall time, which also counts the time spent waiting for a processor.
double run_timed(const std::vector<std::string>& command, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail(fmt::format("cannot start {}", command.front()));
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) fail(fmt::format("lost {}", command.front()));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(fmt::format("{} failed (status {}); its output is in {}", fmt::join(command, " "), status,
                         output.string()));
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The last line of a workload's output: the checksum, then the units of work done.
struct Result {
    double checksum = 0;
    double units = 0;
};

Result read_result(const fs::path& output) {
    std::istringstream lines(read_file(output));
    std::string line, last;
    while (std::getline(lines, line))
        if (line.find_first_not_of(" \r") != std::string::npos) last = line;
    std::istringstream fields(last);
    Result result;
    if (!(fields >> result.checksum >> result.units)) fail(fmt::format("no result line in {}", output.string()));
    return result;
}

std::string with_constant(const std::string& source, const char* name, int64_t value) {
    const std::regex line(fmt::format("(^|\n)CONST {} = [0-9]+", name));
    if (!std::regex_search(source, line)) fail(fmt::format("the workload has no line CONST {} = ...", name));
    return std::regex_replace(source, line, fmt::format("$1CONST {} = {}", name, value),
                              std::regex_constants::format_first_only);
}

struct Paths {
    fs::path workloads, build, scratch;
    fs::path basrun() const { return build / "basrun"; }
    fs::path basc() const { return build / "basc"; }
    fs::path native(const Workload& w) const { return build / "bench" / "workloads" / w.source; }
};

// One side of a workload, ready to run: the command for the real work and for no work.
struct Side {
    std::vector<std::string> work, nothing;
    std::vector<double> unit_seconds;

    void time_one_unit(const fs::path& output) {
        const double empty = run_timed(nothing, output);
        const double full = run_timed(work, output);
        unit_seconds.push_back((full - empty) / read_result(output).units);
    }
};

struct Prepared {
    const Workload* workload;
    Side basic, native;
};

std::vector<std::string> native_command(const Paths& paths, const Workload& w, int64_t size, int64_t repeats) {
    return {paths.native(w).string(), std::to_string(size), std::to_string(repeats), std::to_string(w.extra)};
}

fs::path compile(const Paths& paths, const Workload& w, int64_t size) {
    std::string source = read_file(paths.workloads / (std::string(w.source) + ".bas"));
    source = with_constant(source, w.size_constant, size);
    if (w.extra_constant) source = with_constant(source, w.extra_constant, w.extra);
    const fs::path bas = paths.scratch / fmt::format("{}{}.bas", w.name, size);
    std::ofstream(bas, std::ios::binary) << source;
    fs::path exe = bas;
    exe.replace_extension(".EXE");
    run_timed({paths.basc().string(), bas.string(), "-o", exe.string()}, paths.scratch / "basc.out");
    return exe;
}

Prepared prepare(const Paths& paths, const Workload& w) {
    Prepared p{&w, {}, {}};
    const auto basic = [&](int64_t size) {
        return std::vector<std::string>{paths.basrun().string(), "--deterministic", compile(paths, w, size).string()};
    };
    p.basic.work = basic(w.size);
    p.basic.nothing = basic(0);

    // Both sides must have done the same work.
    const fs::path output = paths.scratch / "check.out";
    run_timed(p.basic.work, output);
    const Result expected = read_result(output);
    const double one = run_timed(native_command(paths, w, w.size, 1), output);
    const Result got = read_result(output);
    const double difference = std::fabs(got.checksum - expected.checksum);
    if (got.units != expected.units || difference > w.tolerance * std::fabs(expected.checksum))
        fail(fmt::format("{}: basrun printed {} {}, C++ {} {}", w.name, expected.checksum, expected.units, got.checksum,
                         got.units));

    const double empty = run_timed(native_command(paths, w, w.size, 0), output);
    const double per_repeat = std::max(one - empty, 1e-6);
    const auto repeats = int64_t(std::clamp(std::ceil(NATIVE_RUN_SECONDS / per_repeat), 1.0, 1e6));
    p.native.work = native_command(paths, w, w.size, repeats);
    p.native.nothing = native_command(paths, w, w.size, 0);
    return p;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Half the range, as a share of the median.
double spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return (*high - *low) / 2 / median(values);
}

std::string duration_text(double seconds) {
    if (seconds >= 1e-3) return fmt::format("{:.3g} ms", seconds * 1e3);
    if (seconds >= 1e-6) return fmt::format("{:.3g} us", seconds * 1e6);
    return fmt::format("{:.3g} ns", seconds * 1e9);
}

std::string cell(const Side& side) {
    return fmt::format("{:>9} ±{:<5}", duration_text(median(side.unit_seconds)),
                       fmt::format("{:.0f}%", 100 * spread(side.unit_seconds)));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"compare_workloads: basrun against plain C++ on the same workloads"};
    Paths paths;
    int runs = 7;
    std::vector<std::string> only;
    app.add_option("--workloads", paths.workloads, "the folder of the workload sources")->required();
    app.add_option("--build", paths.build, "the build folder with basrun, basc and bench/workloads")->required();
    app.add_option("--runs", runs, "timed runs of each side (default 7)")->check(CLI::PositiveNumber);
    app.add_option("names", only, "the workloads to run (default all)");
    CLI11_PARSE(app, argc, argv);

    char scratch_template[] = "/tmp/basrun-compare-XXXXXX";
    if (!mkdtemp(scratch_template)) {
        fmt::print(stderr, "compare_workloads: cannot make a scratch folder\n");
        return 1;
    }
    paths.scratch = scratch_template;
    int status = 0;
    try {
        std::vector<Prepared> prepared;
        for (const auto& w : WORKLOADS)
            if (only.empty() || std::find(only.begin(), only.end(), w.name) != only.end())
                prepared.push_back(prepare(paths, w));
        if (prepared.empty()) fail("no such workload");
        // Interleaved, so that a disturbance of the host spreads over all workloads alike.
        const fs::path output = paths.scratch / "run.out";
        for (int run = 0; run < runs; ++run) {
            for (auto& p : prepared) {
                p.basic.time_one_unit(output);
                p.native.time_one_unit(output);
            }
        }
        fmt::print("processor time per unit: median of {} runs, ± half the range of the runs\n", runs);
        fmt::print("{:<9} {:<10} {:>16} {:>16} {:>11}\n", "workload", "per", "basrun", "C++ -O2", "basrun/C++");
        for (const auto& p : prepared) {
            const double ratio = median(p.basic.unit_seconds) / median(p.native.unit_seconds);
            fmt::print("{:<9} {:<10} {} {} {:>10.0f}x\n", p.workload->name, p.workload->unit, cell(p.basic),
                       cell(p.native), ratio);
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "compare_workloads: {}\n", e.what());
        status = 1;
    }
    // A failed run leaves its output behind for a look.
    std::error_code ignored;
    if (status == 0) fs::remove_all(paths.scratch, ignored);
    return status;
}
