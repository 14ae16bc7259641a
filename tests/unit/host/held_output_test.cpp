// A program's output to the host's redirected handles, held back by the session: on host files
// and pipes, with the machine's injected host clock.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "host/output_buffer.h"
#include "host/program_runner.h"
#include "platform/machine.h"
#include "support/dos_program.h"
#include "support/host_descriptors.h"

using namespace basrun;
using basrun::testing::Descriptor;
using basrun::testing::make_pipe;
using basrun::testing::Pipe;
using basrun::testing::Program;
using platform::Reg;

namespace {

// Only a broken flush makes the other side wait this long: then it gives up instead of hanging.
constexpr int DEADLOCK_GUARD_MS = 10'000;

// What a host file holds, read from its start.
std::string contents(int fd) {
    std::string text(4096, '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

// What a pipe holds now, without waiting.
std::string drain(int fd) {
    std::string text;
    pollfd ready{fd, POLLIN, 0};
    char chunk[256];
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, size_t(got));
    }
    return text;
}

// A scratch folder for drive C: and the host files behind the handles.
struct Scratch {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("basrun-held-output-" + std::to_string(std::random_device{}()));
    Scratch() { std::filesystem::create_directories(folder); }
    ~Scratch() { std::filesystem::remove_all(folder); }
    Descriptor create(const std::string& name) const {
        return Descriptor(::open((folder / name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
    }
};

host::RunOptions held_options(const host::HostDescriptors& descriptors) {
    host::RunOptions options;
    options.clock_mode = platform::ClockMode::Deterministic;
    options.instruction_limit = 1'000'000;
    options.use_host_handles = true;
    options.host_descriptors = descriptors;
    return options;
}

// Standard output and error into one host file, as 2>&1 gives them: the bytes in the order the
// program wrote them, all there whichever way the program ends. Standard input is a terminal,
// so handle 0 is CON, whose output throws here: a host exception out of the emulation.
TEST(HeldOutput, ReachesTheHostInOrderOnEveryWayOut) {
    struct Ending {
        const char* name;
        void (*emit)(Program&);
        const char* error;
    };
    const Ending endings[] =
        {
            {"exit", [](Program& p) { p.a.movi(Reg::AX, 0x4C00).int_(0x21); }, ""},
            {"invalid instruction", [](Program& p) { p.a.byte(0xFF).byte(0xFF); }, "invalid instruction"},
            {"halt with interrupts off", [](Program& p) { p.a.cli().hlt(); }, "halted"},
            {"instruction limit",
             [](Program& p) {
        auto loop = p.a.new_label();
        p.a.bind(loop).jmp(loop);
             },
             "instruction limit"},
            {"host exception", [](Program& p) { p.write(0, "!"); }, "internal error: no console here"},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        Scratch scratch;
        Descriptor file = scratch.create("both");
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const Descriptor terminal(master);
        const Descriptor input(slave);
        Program program;
        program.write(1, "out 1\r\n").write(1, "out 2\r\n").write(2, "error\r\n").write(1, "out 3\r\n");
        ending.emit(program);
        auto options = held_options({input.get(), file.get(), file.get()});
        options.console_output = [](std::span<const uint8_t>) { throw std::runtime_error("no console here"); };
        const auto report = host::run_image(program.executable(), "C:\\TEST.EXE", options);
        EXPECT_NE(report.error.find(ending.error), std::string::npos) << report.error;
        EXPECT_EQ(contents(file.get()), "out 1\r\nout 2\r\nerror\r\nout 3\r\n");
    }
}

// A program that prints and then computes: its output leaves once it has waited 50 ms of host
// time, and not before.
TEST(HeldOutput, LeavesAfterTheDelayOfHostTime) {
    Pipe output = make_pipe();
    Descriptor input(::open("/dev/null", O_RDONLY));
    uint64_t host_now = 0;
    auto options = held_options({input.get(), output.write_end.get(), output.write_end.get()});
    options.configure_machine = [&](platform::MachineConfig& config) { config.host_clock = [&] { return host_now; }; };
    host::Session session(options);
    Program program;
    program.write(1, "working...");
    auto loop = program.a.new_label();
    program.a.bind(loop).jmp(loop);
    ASSERT_EQ(session.load(program.executable(), "C:\\TEST.EXE"), std::nullopt);

    // Each run is some 25 ms of virtual time: the check looks more than once.
    constexpr uint64_t SLICE = 250'000;
    session.machine().run(SLICE);
    host_now += host::OutputBuffer::FLUSH_DELAY_NS - 1;
    session.machine().run(SLICE);
    EXPECT_EQ(drain(output.read_end.get()), "") << "held while younger than the delay";
    host_now += 1;
    session.machine().run(SLICE);
    EXPECT_EQ(drain(output.read_end.get()), "working...");
}

// Whoever is at the other end of the pipes answers the prompt only once it sees it; a program
// that read before its prompt was out would wait for ever.
TEST(HeldOutput, APromptIsOutBeforeTheProgramReadsItsAnswer) {
    Pipe input = make_pipe();
    Pipe output = make_pipe();
    std::string seen_before_answering;
    std::thread answerer([&] {
        pollfd ready{output.read_end.get(), POLLIN, 0};
        if (::poll(&ready, 1, DEADLOCK_GUARD_MS) == 1) seen_before_answering = drain(output.read_end.get());
        if (seen_before_answering == "Name? ") (void)!::write(input.write_end.get(), "Ann", 3);
        input.write_end.reset();
    });
    Program program;
    program.write(1, "Name? ").copy(0, 3, 1).write(1, "!\r\n");
    program.a.movi(Reg::AX, 0x4C00).int_(0x21);
    const auto report = host::run_image(program.executable(), "C:\\TEST.EXE",
                                        held_options({input.read_end.get(), output.write_end.get(), 2}));
    answerer.join();
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(seen_before_answering, "Name? ");
    EXPECT_EQ(drain(output.read_end.get()), "Ann!\r\n");
}

// DOS handles write through at once, so a program that opens the file its output goes to finds
// what it printed there.
TEST(HeldOutput, AProgramFindsItsOutputInTheFileItIsRedirectedTo) {
    Scratch scratch;
    Descriptor output = scratch.create("OUT.TXT");
    Descriptor error = scratch.create("error");
    Descriptor input(::open("/dev/null", O_RDONLY));
    auto options = held_options({input.get(), output.get(), error.get()});
    options.drives = {{'C', scratch.folder}};
    Program program;
    program.write(1, "printed").open("C:\\OUT.TXT").copy(5, 16, 2);
    program.a.movi(Reg::AX, 0x4C00).int_(0x21);
    const auto report = host::run_image(program.executable(), "C:\\TEST.EXE", options);
    EXPECT_EQ(report.error, "");
    EXPECT_EQ(contents(error.get()), "printed");
}

}  // namespace
