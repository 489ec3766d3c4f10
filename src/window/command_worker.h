// Runs one reader command at a time off the GUI thread, so a slow or silent reader never
// freezes a window, and hands what the command reports to the GUI thread in the order it was
// reported.
//
// The view supplies the post hook: how a closure reaches its GUI thread (Qt queues a call,
// Win32 posts a message). Status texts, progress, reasons and warnings are posted and the
// command goes on; a message is posted and the command waits until the GUI thread has shown
// it and the operator has closed it, as the message box of a command run on the GUI thread
// would hold it. The GUI thread never waits for the worker (a worker that posts to a GUI
// thread waiting for it would deadlock): the end of a command is itself posted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "config/reporter.h"

namespace orvane::window {

// Hands `closure` to the GUI thread, to be run there once, after every closure posted before
// it. Called from the worker thread (Mode::Thread) or the GUI thread (Mode::Inline). A
// closure that runs after its worker is gone does nothing, so a view may still run closures
// it had queued when its window went.
using Post = std::function<void(std::function<void()>)>;

// The GUI thread's side of a command: what the command reports, then its end.
class CommandEvents : public config::Reporter {
public:
    // The command has ended and left the link; the worker takes a new command from now on.
    virtual void Finished() = 0;
};

class CommandWorker {
public:
    enum class Mode {
        Thread,  // each command on a std::thread of its own
        Inline,  // each command on the calling thread, within Start: for tests, with a post
                 // that runs its closure at once
    };

    CommandWorker(Post post, Mode mode);
    // Waits for a command still running without posting anything more: its message is
    // answered unshown and its further reports are dropped. The command's owner asks it to
    // stop first (DeviceLink's interrupt check), so the wait is one exchange at most.
    ~CommandWorker();

    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // From Start until just before events.Finished() runs.
    bool busy() const { return busy_; }

    // Runs `command` with a Reporter whose calls reach `events` on the GUI thread. Must be
    // called on the GUI thread while not busy; `events` must outlive the worker.
    void Start(std::function<void(config::Reporter&)> command, CommandEvents& events);

private:
    struct Channel;
    class ThreadReporter;

    void End(CommandEvents& events);

    std::shared_ptr<Channel> channel_;
    Mode mode_;
    std::thread thread_;
    bool busy_ = false;
};

}  // namespace orvane::window
