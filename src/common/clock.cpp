/*
 * Binds the Clock interface to the standard steady clock and thread sleep, through one instance
 * constructed thread-safely on first call.
 */
#include "common/clock.h"

#include <thread>

namespace orvane::common {

namespace {

class Steady final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void sleepUntil(TimePoint until) override { std::this_thread::sleep_until(until); }
};

}  // namespace

Clock& SteadyClock() {
    static Steady clock;
    return clock;
}

}  // namespace orvane::common
