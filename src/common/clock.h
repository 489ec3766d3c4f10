// The one notion of time every layer waits on: the busy wait of the device link, the emulator's
// latencies and timeline, the hot-plug monitors that poll and the provisioning station. Code
// takes a Clock& instead of reading std::chrono::steady_clock and sleeping itself, so a test
// hands in a ManualClock and "gives up after 5 s" takes no time at all.
#pragma once

#include <atomic>
#include <chrono>

namespace orvane::common {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    // Monotonic: never goes back. Safe to call from any thread.
    virtual TimePoint now() const = 0;
    // Returns once now() has reached `until` (at once when it already has). Blocks the calling
    // thread only; safe to call from several threads at once.
    virtual void sleepUntil(TimePoint until) = 0;

    void sleepFor(Duration wait) { sleepUntil(now() + wait); }
};

// The real monotonic clock and real sleeps. Stateless, shared by everyone who needs no other.
Clock& SteadyClock();

// Time that passes only when someone sleeps or the test advances it: sleepUntil moves now()
// on to its target at once. Starts at the epoch of steady_clock's time_point.
class ManualClock : public Clock {
public:
    TimePoint now() const override { return TimePoint(Duration(ticks_.load())); }
    void sleepUntil(TimePoint until) override { AdvanceTo(until.time_since_epoch().count()); }
    void advance(Duration by) { ticks_ += by.count(); }
    // Time slept or advanced since the start.
    Duration elapsed() const { return Duration(ticks_.load()); }

private:
    void AdvanceTo(Duration::rep target) {
        Duration::rep seen = ticks_.load();
        while (seen < target && !ticks_.compare_exchange_weak(seen, target)) {
        }
    }

    std::atomic<Duration::rep> ticks_{0};
};

}  // namespace orvane::common
