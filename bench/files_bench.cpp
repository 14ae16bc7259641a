// Disk files: PRINT # lines per second against fprintf to a host file, LINE INPUT # lines per
// second against std::getline, and GET and PUT of RANDOM records at pseudo-random record numbers
// against fseek with fread or fwrite of the same records, each pair in the same run; the counter
// `ratio` is how many times longer basrun takes for the same work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "console/file_item_reader.h"
#include "console/print_items.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/host_folder_drive.h"
#include "platform/machine.h"
#include "runtime/runtime_module.h"
#include "support/runtime_fixture.h"

using namespace basrun;

namespace {

const std::string LINE = "The quick brown fox jumps over the lazy dog, 1234567890";
constexpr int LINES_PER_FILE = 20000;
constexpr int RECORD_BYTES = 64;
constexpr uint32_t RECORDS = 4096;

// Record numbers from 1 in an order no cache foresees, the same for basrun and the host.
struct RecordNumbers {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % RECORDS + 1;
    }
};

// A folder of its own for one benchmark, drive C: of an idle run-time.
struct FileBench {
    std::filesystem::path folder;
    std::unique_ptr<testing::ProgramRun> run;

    explicit FileBench(const char* name) {
        folder =
            std::filesystem::temp_directory_path() / (std::string("basrun-") + name + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        run = testing::idle_program();
        run->session->machine().dos().drives().attach('C', std::make_unique<platform::HostFolderDrive>(folder));
    }
    ~FileBench() { std::filesystem::remove_all(folder); }
    runtime::RuntimeModule& module() { return *run->session->module(); }

    // A descriptor of `text` in scratch room nothing else uses here.
    uint16_t text(const std::string& characters, uint16_t at = core::state::subsystems) {
        auto& memory = module().runtime().memory();
        const uint16_t ds = module().runtime().state().segment();
        for (size_t i = 0; i < characters.size(); ++i) memory.write8(ds, uint16_t(at + 4 + i), uint8_t(characters[i]));
        memory.write16(ds, at, uint16_t(characters.size()));
        memory.write16(ds, uint16_t(at + 2), uint16_t(at + 4));
        return at;
    }
    void open(const std::string& name, abi::OpenMode mode, int16_t record_length = -1) {
        module().files.open_full(text(name), 1, record_length,
                                 abi::open_mode_word(mode, abi::OpenAccess::None, abi::OpenLock::None));
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void print_file_lines(benchmark::State& bench) {
    FileBench files("print");
    files.open("out.txt", abi::OpenMode::Output);
    auto& print = files.module().print_items;
    const uint16_t line = files.text(LINE, uint16_t(core::state::subsystems + 0x80));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        print.print_file_start(1);
        print.print_string(line, console::SeparatorCode::End);
    }
    const double basrun_seconds = seconds_since(start);
    files.module().files.close({});
    // The same lines through the C library, CR LF as PRINT # ends them.
    std::FILE* out = std::fopen((files.folder / "host.txt").c_str(), "wb");
    const auto host_start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < int64_t(bench.iterations()); ++i) std::fprintf(out, "%s\r\n", LINE.c_str());
    std::fclose(out);
    const double host_seconds = seconds_since(host_start);
    bench.SetItemsProcessed(int64_t(bench.iterations()));
    bench.counters["ratio"] = host_seconds > 0 ? basrun_seconds / host_seconds : 0;
}
BENCHMARK(print_file_lines)->Unit(benchmark::kMicrosecond);

void line_input_file_lines(benchmark::State& bench) {
    FileBench files("lineinput");
    {
        std::ofstream out(files.folder / "IN.TXT", std::ios::binary);
        for (int i = 0; i < LINES_PER_FILE; ++i) out << LINE << "\r\n";
    }
    files.open("in.txt", abi::OpenMode::Input);
    int left = LINES_PER_FILE;
    std::string last;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) {
        if (left-- == 0) {
            files.module().files.close({});
            files.open("in.txt", abi::OpenMode::Input);
            left = LINES_PER_FILE - 1;
        }
        auto& reader = files.module().files.input_file_start(1);
        last = *console::read_file_line(reader);
        files.module().input_statements.input_statement_end();
    }
    const double basrun_seconds = seconds_since(start);
    files.module().files.close({});
    benchmark::DoNotOptimize(last.data());
    std::ifstream in(files.folder / "IN.TXT", std::ios::binary);
    const auto host_start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < int64_t(bench.iterations()); ++i) {
        if (!std::getline(in, last)) {
            in.clear();
            in.seekg(0);
            std::getline(in, last);
        }
    }
    const double host_seconds = seconds_since(host_start);
    bench.SetItemsProcessed(int64_t(bench.iterations()));
    bench.counters["ratio"] = host_seconds > 0 ? basrun_seconds / host_seconds : 0;
}
BENCHMARK(line_input_file_lines)->Unit(benchmark::kMicrosecond);

// GET #1, r or PUT #1, r of the record buffer against fseek and fread or fwrite of the same
// records of a host file.
void random_records(benchmark::State& bench, bool put) {
    FileBench files(put ? "put" : "get");
    {
        std::ofstream out(files.folder / "RECORDS.DAT", std::ios::binary);
        const std::string record(RECORD_BYTES, 'r');
        for (uint32_t i = 0; i < RECORDS; ++i) out << record;
    }
    std::filesystem::copy_file(files.folder / "RECORDS.DAT", files.folder / "host.dat");
    files.open("records.dat", abi::OpenMode::Random, RECORD_BYTES);
    auto& records = files.module().files.records();
    RecordNumbers numbers;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : bench) records.get_put(put, 1, int32_t(numbers.next()), std::nullopt);
    const double basrun_seconds = seconds_since(start);
    files.module().files.close({});
    std::FILE* host = std::fopen((files.folder / "host.dat").c_str(), "r+b");
    char record[RECORD_BYTES] = {};
    RecordNumbers host_numbers;
    const auto host_start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < int64_t(bench.iterations()); ++i) {
        std::fseek(host, long(host_numbers.next() - 1) * RECORD_BYTES, SEEK_SET);
        const size_t moved =
            put ? std::fwrite(record, 1, RECORD_BYTES, host) : std::fread(record, 1, RECORD_BYTES, host);
        benchmark::DoNotOptimize(moved);
    }
    std::fclose(host);
    const double host_seconds = seconds_since(host_start);
    bench.SetItemsProcessed(int64_t(bench.iterations()));
    bench.counters["ratio"] = host_seconds > 0 ? basrun_seconds / host_seconds : 0;
}
void get_random_records(benchmark::State& bench) { random_records(bench, false); }
void put_random_records(benchmark::State& bench) { random_records(bench, true); }
BENCHMARK(get_random_records)->Unit(benchmark::kMicrosecond);
BENCHMARK(put_random_records)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
