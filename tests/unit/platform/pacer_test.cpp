#include "platform/real_time_pacer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace basrun::platform;

namespace {

constexpr uint64_t MS = 1'000'000;

// A host whose clock only moves when told to, or when the pacer sleeps.
struct FakeHost {
    uint64_t now_ns = 5'000 * MS;
    std::vector<uint64_t> sleeps;
    int clock_reads = 0;

    RealTimePacer pacer(ClockMode mode) {
        return RealTimePacer(
            mode,
            [this] {
            ++clock_reads;
            return now_ns;
            },
            [this](uint64_t ns) {
            sleeps.push_back(ns);
            now_ns += ns;
        },
            clocks_from_ms(5));
    }
};

}  // namespace

TEST(RealTimePacer, DeterministicModeNeverTouchesTheHost) {
    FakeHost host;
    RealTimePacer pacer = host.pacer(ClockMode::Deterministic);
    EXPECT_EQ(pacer.pace(0), 0u);
    EXPECT_EQ(pacer.pace(clocks_from_ms(60'000)), 0u);
    pacer.resynchronise(0);
    EXPECT_EQ(host.clock_reads, 0);
    EXPECT_TRUE(host.sleeps.empty());
}

TEST(RealTimePacer, SleepsWhileVirtualTimeIsAheadBeyondTheSlack) {
    FakeHost host;
    RealTimePacer pacer = host.pacer(ClockMode::RealTime);
    const Clocks origin = 1'000'000;
    EXPECT_EQ(pacer.pace(origin), 0u);

    // Within the slack: no sleep.
    EXPECT_EQ(pacer.pace(origin + clocks_from_ms(4)), 0u);
    EXPECT_TRUE(host.sleeps.empty());

    // 100 ms ahead: sleeps the whole difference, after which host and virtual time agree.
    EXPECT_EQ(pacer.pace(origin + TIMER_INPUT_HZ / 10), 0u);
    ASSERT_EQ(host.sleeps.size(), 1u);
    EXPECT_EQ(host.sleeps[0], ns_from_clocks(TIMER_INPUT_HZ / 10));
    EXPECT_EQ(pacer.pace(origin + TIMER_INPUT_HZ / 10), 0u);
    EXPECT_EQ(host.sleeps.size(), 1u);

    // The host moves on by itself: nothing to sleep.
    host.now_ns += 200 * MS;
    EXPECT_EQ(pacer.pace(origin + TIMER_INPUT_HZ / 10 + clocks_from_ms(200)), 0u);
    EXPECT_EQ(host.sleeps.size(), 1u);
}

TEST(RealTimePacer, ReportsLagBeyondTheSlackAndForgetsItOnResynchronise) {
    FakeHost host;
    RealTimePacer pacer = host.pacer(ClockMode::RealTime);
    EXPECT_EQ(pacer.pace(0), 0u);

    host.now_ns += 3 * MS;
    EXPECT_EQ(pacer.pace(0), 0u);  // within the slack

    host.now_ns += 47 * MS;
    EXPECT_EQ(pacer.pace(0), clocks_from_ns(50 * MS));
    // The machine catches up by the lag: in step again.
    EXPECT_EQ(pacer.pace(clocks_from_ns(50 * MS)), 0u);

    // The machine was stopped for a minute; resynchronising drops that minute.
    host.now_ns += 60'000 * MS;
    pacer.resynchronise(clocks_from_ns(50 * MS));
    EXPECT_EQ(pacer.pace(clocks_from_ns(50 * MS)), 0u);
    EXPECT_TRUE(host.sleeps.empty());
}

TEST(RealTimePacer, HostPacerInDeterministicModeNeitherSleepsNorLags) {
    auto pacer = make_host_pacer(ClockMode::Deterministic);
    EXPECT_EQ(pacer->mode(), ClockMode::Deterministic);
    EXPECT_EQ(pacer->pace(0), 0u);
    EXPECT_EQ(pacer->pace(clocks_from_ms(3'600'000)), 0u);  // would sleep an hour if it paced
}

TEST(RealTimePacer, HostTimeIsThePairingPlusTheHostTimeSince) {
    FakeHost host;
    RealTimePacer deterministic = host.pacer(ClockMode::Deterministic);
    EXPECT_EQ(deterministic.host_time(1234), 1234u);
    EXPECT_EQ(host.clock_reads, 0);

    RealTimePacer pacer = host.pacer(ClockMode::RealTime);
    const Clocks origin = 500'000;
    EXPECT_EQ(pacer.host_time(origin), origin) << "the first call pairs the clocks";
    host.now_ns += 50 * MS;
    EXPECT_EQ(pacer.host_time(origin), origin + clocks_from_ns(50 * MS));
    EXPECT_EQ(pacer.host_time(origin + TIMER_INPUT_HZ), origin + TIMER_INPUT_HZ) << "never before virtual time";
    host.now_ns -= 100 * MS;  // a host clock stepping back before the pairing counts as no time
    EXPECT_EQ(pacer.host_time(origin), origin);
    EXPECT_TRUE(host.sleeps.empty());
}
