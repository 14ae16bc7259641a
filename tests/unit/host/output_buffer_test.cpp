// The held-back host output, on outputs that log what reaches them and a host clock that only
// moves when told to.

#include "host/output_buffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace basrun::host;
using basrun::platform::ByteReader;
using basrun::platform::ByteWriter;
using basrun::platform::StandardHandles;
using basrun::platform::StandardStream;

namespace {

constexpr uint64_t MS = 1'000'000;

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Every write that reaches the host, in order: which output, and the bytes.
struct HostWrite {
    char output;
    std::string bytes;
    bool operator==(const HostWrite&) const = default;
};

// The closures below keep a pointer to this object, so it must stay in place and outlive the
// buffer that calls them.
struct Host {
    uint64_t now_ns = 0;
    std::vector<HostWrite> writes;
    // How many more bytes the host takes before refusing; none: all of them.
    std::optional<size_t> room;

    ByteWriter output(char name) {
        return [this, name](std::span<const uint8_t> bytes) {
            size_t taken = bytes.size();
            if (room) {
                // With room for 3, a write of 6 bytes takes 3 and leaves 0, so the count returned
                // falls short and tells the buffer of the refusal.
                taken = std::min(taken, *room);
                *room -= taken;
            }
            // A refused call is logged too, with an empty string, so a test can see whether the
            // buffer tried again.
            writes.push_back({name, std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(taken))});
            return taken;
        };
    }
    OutputBuffer::HostClock clock() {
        return [this] { return now_ns; };
    }
};

class OutputBufferTest : public ::testing::Test {
protected:
    // Declared first, hence destroyed last: the buffer's destructor flushes into this host.
    Host host;
    OutputBuffer buffer{host.clock()};
    ByteWriter a = buffer.hold(host.output('a'));
    ByteWriter b = buffer.hold(host.output('b'));
};

TEST_F(OutputBufferTest, ManyWritesReachTheHostAsOne) {
    for (const char* text : {"one ", "two ", "three\r\n"}) EXPECT_EQ(a(bytes_of(text)), std::string_view(text).size());
    EXPECT_TRUE(host.writes.empty()) << "held back";
    buffer.flush();
    EXPECT_EQ(host.writes, (std::vector<HostWrite>{{'a', "one two three\r\n"}}));
    buffer.flush();
    EXPECT_EQ(host.writes.size(), 1u) << "nothing held, nothing written";
}

// Two outputs may be one host file (2>&1): each reaches the host before the other one's later
// bytes do.
TEST_F(OutputBufferTest, OutputsKeepTheOrderTheyWereWrittenIn) {
    a(bytes_of("out 1 "));
    a(bytes_of("out 2 "));
    b(bytes_of("error "));
    a(bytes_of("out 3"));
    buffer.flush();
    // Neighbouring writes to one output merge; the switch to b ends the run, so the last write to
    // a stands alone.
    EXPECT_EQ(host.writes, (std::vector<HostWrite>{{'a', "out 1 out 2 "}, {'b', "error "}, {'a', "out 3"}}));
}

TEST_F(OutputBufferTest, AFullBufferIsWrittenAndAHugeWriteGoesStraightThrough) {
    const std::string piece(1000, 'x');
    size_t written = 0;
    while (written + piece.size() <= OutputBuffer::CAPACITY) written += a(bytes_of(piece));
    EXPECT_TRUE(host.writes.empty()) << written << " bytes fit";
    // This piece would pass the capacity: the bytes held go out and the piece itself stays behind
    // in the buffer.
    a(bytes_of(piece));
    ASSERT_EQ(host.writes.size(), 1u);
    EXPECT_EQ(host.writes[0].bytes.size(), written) << "the full buffer, before the piece that did not fit";

    const std::string huge(OutputBuffer::CAPACITY + 1, 'h');
    EXPECT_EQ(a(bytes_of(huge)), huge.size());
    ASSERT_EQ(host.writes.size(), 3u);
    EXPECT_EQ(host.writes[1].bytes, piece) << "what was held goes first";
    EXPECT_EQ(host.writes[2].bytes, huge);
    EXPECT_FALSE(buffer.holds_bytes());
}

// The delay counts from the oldest byte held: output that trickles in still leaves on time.
TEST_F(OutputBufferTest, HeldBytesLeaveOnceTheyHaveWaitedTheDelay) {
    // Nothing is held yet, so this call must not write and must not start the delay.
    buffer.flush_when_due();
    host.now_ns = 1000 * MS;
    a(bytes_of("prompt? "));
    host.now_ns += OutputBuffer::FLUSH_DELAY_NS - 30 * MS;
    a(bytes_of("more"));
    buffer.flush_when_due();
    EXPECT_TRUE(host.writes.empty()) << "20 ms early";
    // Brings the time since the first byte to the delay less one nanosecond. Since "more" just 30
    // ms less one nanosecond have gone by, so a delay counted from the newest byte would not be
    // over at the next step.
    host.now_ns += 30 * MS - 1;
    buffer.flush_when_due();
    EXPECT_TRUE(host.writes.empty()) << "a nanosecond early";
    host.now_ns += 1;
    buffer.flush_when_due();
    EXPECT_EQ(host.writes, (std::vector<HostWrite>{{'a', "prompt? more"}}));

    // This time passes with an empty buffer and must not count towards the wait of the next byte.
    host.now_ns += 10 * OutputBuffer::FLUSH_DELAY_NS;
    a(bytes_of("next"));
    buffer.flush_when_due();
    EXPECT_EQ(host.writes.size(), 1u) << "the delay starts again with the next byte held";
}

TEST_F(OutputBufferTest, AnOutputTheHostRefusedTakesNothingMore) {
    host.room = 3;
    a(bytes_of("abcdef"));
    buffer.flush();
    // The flush got 3 of the 6 bytes through, which closes the output: the remaining "def" is
    // dropped and this write takes nothing. Giving the host room again below brings neither back.
    EXPECT_EQ(a(bytes_of("gh")), 0u);
    host.room.reset();
    EXPECT_EQ(b(bytes_of("other")), 5u) << "only that output";
    buffer.flush();
    EXPECT_EQ(host.writes, (std::vector<HostWrite>{{'a', "abc"}, {'b', "other"}}));
}

TEST_F(OutputBufferTest, ReadersAndTheEndFlushFirst) {
    std::vector<HostWrite> seen_by_reader;
    const ByteReader reader = buffer.flushing_before([&](std::span<uint8_t>) -> size_t {
        // Copied at the moment of the read, to show what had reached the host by then.
        seen_by_reader = host.writes;
        return 0;
    });
    a(bytes_of("Name? "));
    std::array<uint8_t, 4> into{};
    reader(into);
    EXPECT_EQ(seen_by_reader, (std::vector<HostWrite>{{'a', "Name? "}}));

    {
        // A buffer with a scope of its own and no flush call, so the destructor has to write the
        // bytes.
        OutputBuffer last(host.clock());
        last.hold(host.output('c'))(bytes_of("bye"));
    }
    EXPECT_EQ(host.writes.back(), (HostWrite{'c', "bye"})) << "the destructor flushes";
}

TEST_F(OutputBufferTest, ASignalWritesWhatIsHeld) {
    a(bytes_of("last words"));
    buffer.flush_from_signal();
    EXPECT_EQ(host.writes, (std::vector<HostWrite>{{'a', "last words"}}));
}

TEST(HoldStandardOutput, OnlyRedirectedOutputsAreHeldAndInputFlushesThem) {
    Host host;
    OutputBuffer buffer(host.clock());
    StandardHandles handles;
    handles[StandardStream::Output].write = host.output('o');
    // Returns the number of host writes as its byte count, so a result of 1 means the output was
    // flushed before the read.
    handles[StandardStream::Input].read = [&](std::span<uint8_t>) -> size_t { return host.writes.size(); };
    hold_standard_output(handles, buffer);
    EXPECT_FALSE(handles[StandardStream::Error].write) << "the console stays the console";

    handles[StandardStream::Output].write(bytes_of("?"));
    EXPECT_TRUE(host.writes.empty());
    std::array<uint8_t, 1> into{};
    EXPECT_EQ(handles[StandardStream::Input].read(into), 1u) << "the prompt was out before the read";
}

}  // namespace
