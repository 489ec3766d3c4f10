// Waiting on a clock: a manual clock passes time only as far as someone sleeps, so monitors
// that poll can be tested without waiting.
#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.h"
#include "platform/hotplug.h"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, AManualClockMovesOnlyForwardAndOnlyWhenAsked) {
    common::ManualClock clock;
    const auto start = clock.now();
    clock.sleepFor(30ms);
    EXPECT_EQ(clock.now() - start, 30ms);
    clock.sleepUntil(start + 10ms);  // already past: no time passes, none goes back
    EXPECT_EQ(clock.now() - start, 30ms);
    clock.advance(5ms);
    EXPECT_EQ(clock.elapsed(), 35ms);
}

TEST(ClockTest, APollingMonitorSaysLookAgainOncePerPeriod) {
    common::ManualClock clock;
    PollingMonitor monitor(500ms, clock);
    EXPECT_FALSE(monitor.Wait(100ms)) << "a wait shorter than the period";
    EXPECT_EQ(clock.elapsed(), 100ms);
    EXPECT_TRUE(monitor.Wait(1000ms)) << "the period ends inside the wait";
    EXPECT_EQ(clock.elapsed(), 500ms) << "and the wait ends with it";
    EXPECT_FALSE(monitor.Wait(0ms)) << "a new period began";
    EXPECT_TRUE(monitor.Wait(500ms));
    EXPECT_EQ(clock.elapsed(), 1000ms);
}

}  // namespace
}  // namespace orvane::platform
