#include "ui_win32/gui_post.h"

#include <utility>

namespace orvane::ui_win32 {

void GuiPost::SetWindow(HWND window) {
    const std::lock_guard lock(mutex_);
    window_ = window;
}

void GuiPost::Post(std::function<void()> closure) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(closure));
    // A full message queue refuses the wake-up; the closure still runs at the next one.
    if (window_ != nullptr) ::PostMessageW(window_, kRunPostedMessage, 0, 0);
}

void GuiPost::RunPosted() {
    for (;;) {
        std::function<void()> closure;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            closure = std::move(queue_.front());
            queue_.pop_front();
        }
        closure();
    }
}

}  // namespace orvane::ui_win32
