// The command worker: a command's reports reach the GUI thread in order, a message holds the
// command until it is answered, and a worker that goes away leaves nothing behind. The test
// thread plays the GUI thread: it takes the posted closures off a queue and runs them. Every
// wait is for an event, never for a time.
#include "window/command_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "inline_post.h"

namespace {

using orvane::window::CommandEvents;
using orvane::window::CommandWorker;
using ::testing::ElementsAre;

// The GUI thread's queue: the worker posts, the test takes.
class PostQueue {
public:
    void Post(std::function<void()> closure) {
        {
            const std::lock_guard lock(mutex_);
            closures_.push_back(std::move(closure));
        }
        posted_.notify_all();
    }
    // Blocks until a closure was posted.
    std::function<void()> Take() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !closures_.empty(); });
        std::function<void()> closure = std::move(closures_.front());
        closures_.pop_front();
        return closure;
    }
    bool empty() {
        const std::lock_guard lock(mutex_);
        return closures_.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> closures_;
};

// Records what reached the GUI thread, in order.
class RecordingEvents final : public CommandEvents {
public:
    void SetStatus(const std::string& text) override { events.push_back("status: " + text); }
    void ShowMessage(const std::string& text) override {
        events.push_back("box: " + text);
        if (onMessage) onMessage();
    }
    void Progress(std::size_t done, std::size_t total) override {
        events.push_back("progress: " + std::to_string(done) + "/" + std::to_string(total));
    }
    void SetReason(const std::string& text) override { events.push_back("reason: " + text); }
    void Warn(const std::string& text) override { events.push_back("warning: " + text); }
    void Identified(const std::string& text) override { events.push_back("ident: " + text); }
    void Finished() override { events.push_back("finished"); }

    std::vector<std::string> events;
    std::function<void()> onMessage;
};

void EveryReport(orvane::config::Reporter& reporter) {
    reporter.Identified("TOLVO");
    reporter.SetStatus("TOLVO");
    reporter.Progress(0, 2);
    reporter.Progress(2, 2);
    reporter.Warn("careful");
    reporter.SetReason("why");
    reporter.ShowMessage("Config Success!");
    reporter.SetStatus("TOLVO\r\nConfig Success!");
}

const std::vector<std::string> kEveryReport = {
    "ident: TOLVO",     "status: TOLVO", "progress: 0/2",        "progress: 2/2",
    "warning: careful", "reason: why",   "box: Config Success!", "status: TOLVO\r\nConfig Success!",
    "finished"};

TEST(CommandWorker, InlineRunsTheCommandAndItsEndWithinStart) {
    RecordingEvents events;
    CommandWorker worker(orvane::test_support::RunAtOnce, CommandWorker::Mode::Inline);
    bool busyDuringCommand = false;
    worker.Start(
        [&](orvane::config::Reporter& reporter) {
            busyDuringCommand = worker.busy();
            EveryReport(reporter);
        },
        events);
    EXPECT_TRUE(busyDuringCommand);
    EXPECT_FALSE(worker.busy());
    EXPECT_EQ(events.events, kEveryReport);
}

TEST(CommandWorker, ThreadKeepsTheOrderAndAMessageHoldsTheCommand) {
    PostQueue queue;
    RecordingEvents events;
    std::atomic<bool> pastTheMessage{false};
    bool heldWhileShown = false;
    events.onMessage = [&] { heldWhileShown = !pastTheMessage.load(); };
    {
        CommandWorker worker([&](std::function<void()> closure) { queue.Post(std::move(closure)); },
                             CommandWorker::Mode::Thread);
        worker.Start(
            [&](orvane::config::Reporter& reporter) {
                EveryReport(reporter);
                pastTheMessage = true;
            },
            events);
        EXPECT_TRUE(worker.busy());
        while (events.events.empty() || events.events.back() != "finished") queue.Take()();
        EXPECT_FALSE(worker.busy());

        // The worker takes the next command once the first has ended.
        worker.Start([](orvane::config::Reporter& reporter) { reporter.SetStatus("again"); },
                     events);
        while (events.events.back() != "finished" || events.events.size() == kEveryReport.size())
            queue.Take()();
    }
    EXPECT_TRUE(heldWhileShown);
    std::vector<std::string> expected = kEveryReport;
    expected.insert(expected.end(), {"status: again", "finished"});
    EXPECT_EQ(events.events, expected);
    EXPECT_TRUE(queue.empty());
}

TEST(CommandWorker, StartWhileBusyIsIgnored) {
    PostQueue queue;
    RecordingEvents events;
    CommandWorker worker([&](std::function<void()> closure) { queue.Post(std::move(closure)); },
                         CommandWorker::Mode::Thread);
    worker.Start([](orvane::config::Reporter& reporter) { reporter.ShowMessage("first"); }, events);
    worker.Start([](orvane::config::Reporter& reporter) { reporter.SetStatus("second"); }, events);
    while (events.events.empty() || events.events.back() != "finished") queue.Take()();
    EXPECT_THAT(events.events, ElementsAre("box: first", "finished"));
}

TEST(CommandWorker, GoingAwayReleasesAWaitingCommandAndDropsItsReports) {
    PostQueue queue;
    RecordingEvents events;
    std::atomic<bool> commandEnded{false};
    std::function<void()> pendingMessage;
    {
        CommandWorker worker([&](std::function<void()> closure) { queue.Post(std::move(closure)); },
                             CommandWorker::Mode::Thread);
        worker.Start(
            [&](orvane::config::Reporter& reporter) {
                reporter.SetStatus("before");
                reporter.ShowMessage("never shown");
                reporter.SetStatus("after");  // posted to nobody
                commandEnded = true;
            },
            events);
        queue.Take()();                 // "before"
        pendingMessage = queue.Take();  // the command now waits for this box
        // The destructor answers for the box and waits for the command to end.
    }
    EXPECT_TRUE(commandEnded.load());
    // Closures a view still runs after the worker went do nothing.
    pendingMessage();
    EXPECT_THAT(events.events, ElementsAre("status: before"));
    EXPECT_TRUE(queue.empty());
}

}  // namespace
