// The host side of the standard handles, on pipes and a pseudo-terminal: no real terminal.

#include "host/standard_handles.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "platform/dos/dos_kernel.h"
#include "platform/machine.h"
#include "support/host_descriptors.h"

using namespace basrun::host;
using basrun::platform::HandleKind;
using basrun::platform::StandardHandles;
using basrun::platform::StandardStream;
using basrun::testing::Descriptor;
using basrun::testing::make_pipe;
using basrun::testing::Pipe;

namespace {

// Both ends of a pseudo-terminal, each owned by its Descriptor. The slave is the side that
// programs see as a terminal.
struct Terminal {
    Descriptor master;
    Descriptor slave;
};

Terminal make_terminal() {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    return {Descriptor(master), Descriptor(slave)};
}

// ASSERT needs a void function and leaves just this one on failure, so the calling test carries
// on.
void put(int fd, std::string_view text) { ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size())); }

// Does a single read of at most `count` bytes and returns what came, or an empty string at the end
// or on an error. On an empty pipe whose write end is still open it would block, so tests call it
// after something was written.
std::string take(int fd, size_t count) {
    std::string text(count, '\0');
    const ssize_t got = ::read(fd, text.data(), count);
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

std::array<HandleKind, 3> kinds(const StandardHandles& handles) {
    return {handles[StandardStream::Input].kind, handles[StandardStream::Output].kind,
            handles[StandardStream::Error].kind};
}

// googletest builds a new fixture for each test, so a test may close an end of the pipe without
// disturbing the others.
class StandardHandlesTest : public ::testing::Test {
protected:
    Pipe pipe = make_pipe();
    Terminal terminal = make_terminal();
    Descriptor null_device{::open("/dev/null", O_RDWR)};
};

TEST_F(StandardHandlesTest, TerminalsAreTheConsoleEverythingElseARedirection) {
    constexpr auto CONSOLE = HandleKind::Console;
    constexpr auto REDIRECTED = HandleKind::Redirected;
    const int tty = terminal.slave.get();
    struct Case {
        const char* name;
        HostDescriptors descriptors;
        std::array<HandleKind, 3> expected;
    };
    // The mixed cases show that each stream is judged by its own descriptor, not by what the other
    // two are.
    const Case cases[] = {
        {"a terminal everywhere", {tty, tty, tty}, {CONSOLE, CONSOLE, CONSOLE}},
        {"pipes",
         {pipe.read_end.get(), pipe.write_end.get(), pipe.write_end.get()},
         {REDIRECTED, REDIRECTED, REDIRECTED}},
        {"/dev/null", {null_device.get(), null_device.get(), null_device.get()}, {REDIRECTED, REDIRECTED, REDIRECTED}},
        {"output to a pipe", {tty, pipe.write_end.get(), tty}, {CONSOLE, REDIRECTED, CONSOLE}},
        {"input from a pipe", {pipe.read_end.get(), tty, tty}, {REDIRECTED, CONSOLE, CONSOLE}},
    };
    ASSERT_TRUE(is_terminal(tty));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StandardHandles handles = detect_standard_handles(c.descriptors);
        EXPECT_EQ(kinds(handles), c.expected);
        for (const auto stream : {StandardStream::Input, StandardStream::Output, StandardStream::Error}) {
            const auto& handle = handles[stream];
            const bool redirected = handle.kind == REDIRECTED;
            const bool input = stream == StandardStream::Input;
            // A reader or writer is set for redirected streams alone, and just in the stream's own
            // direction. A console stream has neither.
            EXPECT_EQ(bool(handle.read), redirected && input) << int(stream);
            EXPECT_EQ(bool(handle.write), redirected && !input) << int(stream);
        }
    }
}

TEST_F(StandardHandlesTest, ReaderReadsThePipeToItsEnd) {
    put(pipe.write_end.get(), "line1\nline2");
    // Without closing the write end, the reads after the last byte would wait for more instead of
    // reporting the end.
    pipe.write_end.reset();
    const auto reader = descriptor_reader(pipe.read_end.get());
    std::array<uint8_t, 4> buffer{};
    std::string seen;
    // The 11 bytes come through a 4-byte buffer as 4, 4 and 3.
    for (const size_t expected : {4, 4, 3}) {
        const size_t got = reader(buffer);
        ASSERT_EQ(got, expected);
        // Just the bytes read are appended: after the short last read, the fourth byte of the
        // buffer is still left over from the read before.
        seen.append(buffer.begin(), buffer.begin() + long(got));
    }
    EXPECT_EQ(seen, "line1\nline2");
    EXPECT_EQ(reader(buffer), 0u) << "the end of input";
    // The end is reported again on a repeated read, not just once.
    EXPECT_EQ(reader(buffer), 0u);
}

TEST_F(StandardHandlesTest, WriterPassesBytesThroughAndReportsWhatWasTaken) {
    const auto writer = descriptor_writer(pipe.write_end.get());
    // CR LF and 1Ah, DOS's end-of-text character, are bytes that a text-mode writer might change
    // or stop at.
    const std::string text = "OUT\r\n\x1A";
    EXPECT_EQ(writer(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())), text.size());
    EXPECT_EQ(take(pipe.read_end.get(), 64), text) << "written at once, untranslated";

    // Writing to the read end of a pipe fails, and the writer reports that as 0 bytes taken.
    const auto broken = descriptor_writer(pipe.read_end.get());
    const uint8_t byte = 'x';
    EXPECT_EQ(broken(std::span(&byte, 1)), 0u) << "a descriptor not open for writing";
}

// What basrun wires: the host's descriptors behind a machine's DOS handles.
TEST_F(StandardHandlesTest, MachineReadsAndWritesTheHostDescriptors) {
    // The fixture's pipe feeds standard input, so output needs a second one.
    Pipe output = make_pipe();
    // Two bytes and a closed write end give the program an input that ends after "IN".
    put(pipe.write_end.get(), "IN");
    pipe.write_end.reset();
    basrun::platform::MachineConfig config;
    std::string console;
    config.console_output = [&](std::span<const uint8_t> bytes) { console.append(bytes.begin(), bytes.end()); };
    config.standard_handles =
        detect_standard_handles({pipe.read_end.get(), output.write_end.get(), terminal.slave.get()});
    basrun::platform::Machine machine(config);
    auto& dos = machine.dos();

    // Bit 7 of the device information word marks a character device; bits 0 and 1 mark console
    // input and output. A file has bit 7 clear, and the console shows all three, 83h.
    EXPECT_FALSE(dos.device_information(0).value() & 0x80) << "stdin: a file";
    EXPECT_FALSE(dos.device_information(1).value() & 0x80) << "stdout: a file";
    EXPECT_EQ(dos.device_information(2).value() & 0x83, 0x83) << "stderr: the console";

    const std::string text = "report\r\n";
    EXPECT_EQ(dos.write_handle(1, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())).value(),
              text.size());
    EXPECT_EQ(take(output.read_end.get(), 64), text);
    std::array<uint8_t, 8> buffer{};
    // Asking for 8 bytes gives the 2 there are, and the next read gives 0, which is how DOS
    // reports the end of a file.
    ASSERT_EQ(dos.read_handle(0, buffer).value(), 2);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 2), "IN");
    EXPECT_EQ(dos.read_handle(0, buffer).value(), 0);
    // Direct console output follows handle 1 too, so the character lands in the redirected pipe
    // and the machine's console callback receives nothing.
    dos.direct_console_output('!');
    EXPECT_EQ(take(output.read_end.get(), 64), "!");
    EXPECT_EQ(console, "");
}

}  // namespace
