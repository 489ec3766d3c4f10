#include "window/command_worker.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace orvane::window {

// What the worker thread and the GUI thread share; it outlives both the worker object and
// the closures in flight.
struct CommandWorker::Channel {
    explicit Channel(Post hook) : post(std::move(hook)) {}

    // Hands `closure` to the GUI thread unless the worker is gone. The gate is held while
    // posting, so the worker's destructor cannot slip in between the check and the post.
    bool Deliver(std::function<void()> closure) {
        const std::lock_guard gate(gateMutex);
        if (abandoned) return false;
        post(std::move(closure));
        return true;
    }
    bool Abandoned() {
        const std::lock_guard gate(gateMutex);
        return abandoned;
    }

    std::uint64_t Ask() {
        const std::lock_guard lock(mutex);
        return ++asked;
    }
    void Answer(std::uint64_t ticket) {
        {
            const std::lock_guard lock(mutex);
            answered = ticket;
        }
        changed.notify_all();
    }
    void WaitForAnswer(std::uint64_t ticket) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered >= ticket || released; });
    }
    void Abandon() {
        {
            const std::lock_guard gate(gateMutex);
            abandoned = true;
        }
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    Post post;
    // Recursive: an inline post runs its closure at once, and that may post again.
    std::recursive_mutex gateMutex;
    bool abandoned = false;  // guarded by gateMutex

    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t asked = 0;     // guarded by mutex: messages posted so far
    std::uint64_t answered = 0;  // guarded by mutex: the latest message closed
    bool released = false;       // guarded by mutex: nobody will answer any more
};

// The command's Reporter, on the worker thread: every call becomes a closure on the GUI thread.
class CommandWorker::ThreadReporter final : public config::Reporter {
public:
    ThreadReporter(std::shared_ptr<Channel> channel, CommandEvents& events)
        : channel_(std::move(channel)), events_(&events) {}

    void SetStatus(const std::string& text) override {
        Forward([text](CommandEvents& e) { e.SetStatus(text); });
    }
    void Progress(std::size_t done, std::size_t total) override {
        Forward([done, total](CommandEvents& e) { e.Progress(done, total); });
    }
    void SetReason(const std::string& text) override {
        Forward([text](CommandEvents& e) { e.SetReason(text); });
    }
    void Warn(const std::string& text) override {
        Forward([text](CommandEvents& e) { e.Warn(text); });
    }
    void Identified(const std::string& text) override {
        Forward([text](CommandEvents& e) { e.Identified(text); });
    }
    void ShowMessage(const std::string& text) override {
        const std::uint64_t ticket = channel_->Ask();
        const bool posted = channel_->Deliver([channel = channel_, events = events_, text, ticket] {
            if (!channel->Abandoned()) events->ShowMessage(text);
            channel->Answer(ticket);
        });
        if (posted) channel_->WaitForAnswer(ticket);
    }

private:
    template <typename Call>
    void Forward(Call call) {
        channel_->Deliver([channel = channel_, events = events_, call = std::move(call)] {
            if (!channel->Abandoned()) call(*events);
        });
    }

    std::shared_ptr<Channel> channel_;
    CommandEvents* events_;
};

CommandWorker::CommandWorker(Post post, Mode mode)
    : channel_(std::make_shared<Channel>(std::move(post))), mode_(mode) {}

CommandWorker::~CommandWorker() {
    channel_->Abandon();
    if (thread_.joinable()) thread_.join();
}

void CommandWorker::Start(std::function<void(config::Reporter&)> command, CommandEvents& events) {
    if (busy_) return;
    busy_ = true;
    // The end is posted like any report, so it reaches the GUI thread after all of them.
    auto run = [this, channel = channel_, &events, command = std::move(command)] {
        {
            ThreadReporter reporter(channel, events);
            command(reporter);
        }
        channel->Deliver([this, channel, &events] {
            if (!channel->Abandoned()) End(events);
        });
    };
    if (mode_ == Mode::Inline) {
        run();
    } else {
        thread_ = std::thread(std::move(run));
    }
}

void CommandWorker::End(CommandEvents& events) {
    // The worker posted this as its last act; it has returned or is returning, and waits
    // for nothing on this thread, so the join is immediate.
    if (thread_.joinable()) thread_.join();
    busy_ = false;
    events.Finished();
}

}  // namespace orvane::window
