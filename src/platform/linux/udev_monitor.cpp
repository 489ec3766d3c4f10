#include "platform/linux/udev_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/interruption_wake.h"

namespace orvane::platform {

namespace {

// udev's daemon announces itself here; without it no "udev" event is ever sent.
constexpr const char* kUdevControl = "/run/udev/control";

class UdevMonitor final : public HotplugMonitor {
public:
    UdevMonitor(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
    ~UdevMonitor() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    bool Wait(std::chrono::milliseconds timeout) override {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0},
                         {linux_wake::InterruptionFd(), POLLIN, 0}};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int ms = static_cast<int>(
                std::max<long long>(0, std::min<long long>(left.count(), 1 << 30)));
            const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, ms);
            if (ready < 0 && errno == EINTR) {
                // A signal: an interruption shows on the pipe at the next poll.
                if (ms == 0) return false;
                continue;
            }
            if (ready <= 0) return false;
            if ((fds[0].revents & POLLIN) != 0 && Drain()) return true;
            if ((fds[1].revents & POLLIN) != 0) return false;
            if (ms == 0) return false;
        }
    }

    std::vector<std::string> Removed() override { return std::exchange(removed_, {}); }

private:
    // More removals than this between two looks are not remembered (nobody unplugs that
    // many readers at once); the enumeration still sees them gone.
    static constexpr std::size_t kMaxRemembered = 256;

    // Reads every queued event; true when a node was added or removed.
    bool Drain() {
        bool changed = false;
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(device);
            // "change", "bind" and the like leave the set of nodes as it was.
            if (action != nullptr &&
                (std::string_view(action) == "add" || std::string_view(action) == "remove")) {
                changed = true;
                const char* node = udev_device_get_devnode(device);
                if (std::string_view(action) == "remove" && node != nullptr &&
                    removed_.size() < kMaxRemembered) {
                    removed_.emplace_back(node);
                }
            }
            udev_device_unref(device);
        }
        return changed;
    }

    udev* udev_;
    udev_monitor* monitor_;
    std::vector<std::string> removed_;
};

}  // namespace

std::unique_ptr<HotplugMonitor> CreateUdevMonitor() {
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    const char* source = ::access(kUdevControl, F_OK) == 0 ? "udev" : "kernel";
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
    if (monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevMonitor>(context, monitor);
}

}  // namespace orvane::platform
