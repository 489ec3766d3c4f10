// How the command worker's closures reach the window's thread (window::Post): each is queued
// here and the window is woken with a posted message, on which it runs what is queued, oldest
// first. Posting never waits for the window's thread: a worker that sent a message to a window
// whose thread waits for that worker would deadlock.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace orvane::ui_win32 {

class GuiPost {
public:
    // The message that wakes the window; its dialog procedure calls RunPosted on it.
    static constexpr UINT kRunPostedMessage = WM_APP + 1;

    // The window to wake; nullptr once it has gone (closures posted then are never run: they
    // go with the queue).
    void SetWindow(HWND window);
    // Any thread.
    void Post(std::function<void()> closure);
    // The window's thread: runs the closures queued so far and any they post, oldest first. A
    // closure may run a modal loop (a message box), in which a later wake-up runs the closures
    // posted meanwhile.
    void RunPosted();

private:
    std::mutex mutex_;
    HWND window_ = nullptr;                    // guarded by mutex_
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
};

}  // namespace orvane::ui_win32
