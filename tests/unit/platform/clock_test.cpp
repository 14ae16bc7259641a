/*
 * Tests virtual time: a scheduler that runs actions as its clock is advanced, and the conversions
 * between clocks and real time units. Time moves when advance_to() is called, and an action that
 * is not overdue sees its own due time in now(). A log gathers names and times in running order,
 * so one comparison covers both.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace basrun::platform;

namespace {

struct Log {
    std::vector<std::pair<std::string, Clocks>> runs;
    // The action keeps a pointer to this log and a reference to the scheduler, so both must stay
    // in place until it has run; the name is copied.
    Scheduler::Action record(Scheduler& scheduler, std::string name) {
        return [this, &scheduler, name] { runs.emplace_back(name, scheduler.now()); };
    }
};

}  // namespace

TEST(Scheduler, RunsDueEventsInTimeOrderAndEqualTimesInSchedulingOrder) {
    Scheduler scheduler;
    Log log;
    scheduler.schedule_at(300, log.record(scheduler, "c"));
    scheduler.schedule_at(100, log.record(scheduler, "a"));
    scheduler.schedule_at(200, log.record(scheduler, "b1"));
    scheduler.schedule_at(200, log.record(scheduler, "b2"));
    scheduler.schedule_at(201, log.record(scheduler, "late"));
    EXPECT_EQ(scheduler.next_deadline(), 100u);

    // The bound is inclusive: both events at 200 run, and the one at 201 waits.
    scheduler.advance_to(200);
    using Runs = std::vector<std::pair<std::string, Clocks>>;
    EXPECT_EQ(log.runs, (Runs{{"a", 100}, {"b1", 200}, {"b2", 200}}));
    EXPECT_EQ(scheduler.now(), 200u);
    EXPECT_EQ(scheduler.next_deadline(), 201u);

    scheduler.advance_to(1000);
    EXPECT_EQ(log.runs.size(), 5u);
    // Scheduled first but due last. It sees 300, not the 1000 being advanced to.
    EXPECT_EQ(log.runs[4], std::make_pair(std::string("c"), Clocks(300)));
    EXPECT_EQ(scheduler.now(), 1000u);
    EXPECT_EQ(scheduler.next_deadline(), NEVER);
}

TEST(Scheduler, CancelledEventsNeverRunAndCancellingTwiceOrLateIsHarmless) {
    Scheduler scheduler;
    Log log;
    const auto first = scheduler.schedule_at(10, log.record(scheduler, "first"));
    const auto second = scheduler.schedule_at(20, log.record(scheduler, "second"));
    const auto third = scheduler.schedule_at(30, log.record(scheduler, "third"));
    EXPECT_TRUE(scheduler.is_scheduled(second));

    scheduler.cancel(second);
    scheduler.cancel(second);
    EXPECT_FALSE(scheduler.is_scheduled(second));
    EXPECT_TRUE(scheduler.is_scheduled(first));
    scheduler.cancel(first);
    // Cancelled events at the front must not count: 10 and 20 are gone, so the next deadline is
    // 30.
    EXPECT_EQ(scheduler.next_deadline(), 30u);

    scheduler.advance_to(100);
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].first, "third");
    EXPECT_FALSE(scheduler.is_scheduled(third));
    scheduler.cancel(third);
    EXPECT_EQ(scheduler.pending_count(), 0u);
}

TEST(Scheduler, AnActionMayCancelAnEventDueAtTheSameTime) {
    Scheduler scheduler;
    Log log;
    Scheduler::EventId victim = 0;
    // Captures victim by reference, because its id is assigned only on the next line. Being
    // scheduled first, this action also runs first at time 50.
    scheduler.schedule_at(50, [&] { scheduler.cancel(victim); });
    victim = scheduler.schedule_at(50, log.record(scheduler, "victim"));
    scheduler.advance_to(50);
    EXPECT_TRUE(log.runs.empty());
}

TEST(Scheduler, EventsScheduledByActionsRunInTheSameAdvanceWhenDue) {
    Scheduler scheduler;
    std::vector<Clocks> ticks;
    // A periodic device: each event schedules the next one.
    std::function<void()> tick = [&] {
        ticks.push_back(scheduler.now());
        // Counts from now(), the event's own time, so the period does not drift: 100, 200, 300,
        // 400, with 500 left beyond 450.
        scheduler.schedule_in(100, tick);
    };
    scheduler.schedule_at(100, tick);
    scheduler.advance_to(450);
    EXPECT_EQ(ticks, (std::vector<Clocks>{100, 200, 300, 400}));
    EXPECT_EQ(scheduler.next_deadline(), 500u);
    EXPECT_EQ(scheduler.now(), 450u);
}

TEST(Scheduler, TimeNeverGoesBackwards) {
    Scheduler scheduler;
    Log log;
    scheduler.advance_to(1000);
    scheduler.advance_to(500);
    EXPECT_EQ(scheduler.now(), 1000u);

    // An event asked for in the past runs at the next advance, at the current time.
    scheduler.schedule_at(10, log.record(scheduler, "past"));
    EXPECT_EQ(scheduler.next_deadline(), 1000u);
    scheduler.advance_to(1000);
    ASSERT_EQ(log.runs.size(), 1u);
    EXPECT_EQ(log.runs[0].second, 1000u);

    // Adding NEVER to the current 1000 must not wrap round to an early time.
    scheduler.schedule_in(NEVER, log.record(scheduler, "never"));
    EXPECT_EQ(scheduler.next_deadline(), NEVER);
}

TEST(Clock, ConversionsAreExactAndDoNotOverflowForCenturies) {
    EXPECT_EQ(clocks_from_ms(1000), TIMER_INPUT_HZ);
    EXPECT_EQ(clocks_from_ns(NANOSECONDS_PER_SECOND), TIMER_INPUT_HZ);
    EXPECT_EQ(ns_from_clocks(TIMER_INPUT_HZ), NANOSECONDS_PER_SECOND);
    constexpr uint64_t century_seconds = 100ull * 365 * 24 * 3600;
    // A century is about 3.15e18 ns, which fits in 64 bits, but multiplying that by 1193182 before
    // dividing would not.
    EXPECT_EQ(clocks_from_ns(century_seconds * NANOSECONDS_PER_SECOND), century_seconds * TIMER_INPUT_HZ);
    EXPECT_EQ(ns_from_clocks(century_seconds * TIMER_INPUT_HZ), century_seconds * NANOSECONDS_PER_SECOND);
    // One clock is 838.0965 ns: conversions round down.
    EXPECT_EQ(ns_from_clocks(1), 838u);
    EXPECT_EQ(clocks_from_ns(838), 0u);
    // 839 ns is just over one clock. Rounding down means a round trip can lose one: 1 clock gives
    // 838 ns, and that gives 0.
    EXPECT_EQ(clocks_from_ns(839), 1u);
}
