// Manual time (common::ManualClock) with actions a test runs while a reader takes its latency:
// at the Nth such wait from the time At is called. Each report of a reader with a latency waits
// once, so an exchange of one report each way waits twice (exchange k of a command waits as
// 2k-1, its request, and 2k, its answer). The action runs on the thread that waits: inline, a
// model's input from inside an exchange; on a worker thread, a Gate that holds the command there
// until the test opens it.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "common/clock.h"

namespace orvane::test_support {

class ExchangeClock final : public common::ManualClock {
public:
    void sleepUntil(TimePoint until) override {
        if (until > now()) {
            std::function<void()> run;
            {
                const std::lock_guard lock(mutex_);
                ++waits_;
                const auto action = actions_.find(waits_);
                if (action != actions_.end()) {
                    run = std::move(action->second);
                    actions_.erase(action);
                }
            }
            if (run) run();
        }
        ManualClock::sleepUntil(until);
    }
    void At(int wait, std::function<void()> action) {
        const std::lock_guard lock(mutex_);
        actions_[waits_ + wait] = std::move(action);
    }

private:
    std::mutex mutex_;
    int waits_ = 0;
    std::map<int, std::function<void()>> actions_;
};

// Holds the threads that Pass until the test opens it, once.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        opened_.wait(lock, [this] { return open_; });
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Threads that came to the gate so far (those it holds and those it let through).
    int waiting() {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int waiting_ = 0;
};

}  // namespace orvane::test_support
