#include "platform/linux/udev_monitor.h"

#include <libudev.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/hidraw_events.h"
#include "platform/linux/interruption_wake.h"

namespace orvane::platform {

namespace {

// udev's daemon announces itself here; without it no "udev" event is ever sent.
constexpr const char* kUdevControl = "/run/udev/control";

// The kernel's multicast group of uevent messages (udev's daemon relays on group 2).
constexpr unsigned kKernelGroup = 1;

// The wait on an event socket (and on the interruption's pipe), and what the events told.
class NodeEventMonitor : public HotplugMonitor {
public:
    bool Wait(std::chrono::milliseconds timeout) override {
        pollfd fds[2] = {{eventFd(), POLLIN, 0}, {linux_wake::InterruptionFd(), POLLIN, 0}};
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

    std::optional<std::vector<AddedInterface>> Added() override {
        if (std::exchange(lost_, false)) {
            added_.clear();
            return std::nullopt;
        }
        return std::exchange(added_, {});
    }

protected:
    // The descriptor that becomes readable when events are queued.
    virtual int eventFd() const = 0;
    // Reads the queued events; true when a node was added or removed, or events were lost. It
    // stops at a node added, leaving the rest queued for the next wait: a reader is acted on as
    // soon as its node is announced, while the kernel is still making the devices that came
    // with it (its keyboard, a dozen events), not once they are all told.
    virtual bool Drain() = 0;

    void Note(const hidraw::NodeEvent& event) {
        if (!event.added) {
            if (removed_.size() < kMaxRemembered) {
                removed_.push_back(event.node);
            } else {
                lost_ = true;
            }
            return;
        }
        const std::optional<hidraw::NodeIds> ids = hidraw::IdsFromDevicePath(event.devpath);
        // Without the IDs the addition cannot be sorted out: an enumeration must look.
        if (!ids || added_.size() >= kMaxRemembered) {
            lost_ = true;
            return;
        }
        added_.push_back({event.node, ids->vendorId, ids->productId});
    }
    void Lose() { lost_ = true; }

private:
    // More changes than this between two looks are not remembered (nobody plugs in that many
    // readers at once): the next look is an enumeration then.
    static constexpr std::size_t kMaxRemembered = 256;

    std::vector<std::string> removed_;
    std::vector<AddedInterface> added_;
    bool lost_ = false;
};

// The kernel's own messages, read from a netlink socket of its group. Every device's events
// arrive (a reader and its keyboard make a dozen); each is kept or dropped by its subsystem
// field before anything else in it is read.
class KernelMonitor final : public NodeEventMonitor {
public:
    explicit KernelMonitor(int fd) : fd_(fd) {}
    ~KernelMonitor() override { ::close(fd_); }
    KernelMonitor(const KernelMonitor&) = delete;
    KernelMonitor& operator=(const KernelMonitor&) = delete;

private:
    int eventFd() const override { return fd_; }

    bool Drain() override {
        bool changed = false;
        // The kernel's messages are at most a few kilobytes (its uevent buffer is 2 KiB).
        std::array<char, 8192> buffer{};
        for (;;) {
            sockaddr_nl sender{};
            iovec part{buffer.data(), buffer.size()};
            msghdr message{};
            message.msg_name = &sender;
            message.msg_namelen = sizeof sender;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t got = ::recvmsg(fd_, &message, MSG_DONTWAIT);
            if (got < 0) {
                if (errno == EINTR) continue;
                // The socket's queue overflowed: what was dropped is unknown.
                if (errno == ENOBUFS) {
                    Lose();
                    changed = true;
                    continue;
                }
                return changed;  // EAGAIN: all read
            }
            // Only the kernel sends on its group; a cut-off message is no hidraw event.
            if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC) != 0) continue;
            const std::optional<hidraw::NodeEvent> event =
                hidraw::ParseKernelUevent(std::span(buffer.data(), static_cast<std::size_t>(got)));
            if (!event) continue;
            Note(*event);
            if (event->added) return true;
            changed = true;
        }
    }

    int fd_;
};

// udev's daemon's messages, sent once its rules (a node's permissions among them) are applied.
// libudev's filter on the hidraw subsystem is a socket filter, so other devices' events never
// reach the program.
class UdevMonitor final : public NodeEventMonitor {
public:
    UdevMonitor(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
    ~UdevMonitor() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

private:
    int eventFd() const override { return udev_monitor_get_fd(monitor_); }

    bool Drain() override {
        bool changed = false;
        for (;;) {
            errno = 0;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (device == nullptr) {
                if (errno != ENOBUFS) return changed;
                Lose();
                changed = true;
                continue;
            }
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            const char* devpath = udev_device_get_devpath(device);
            // "change", "bind" and the like leave the set of nodes as it was.
            if (action != nullptr && node != nullptr && devpath != nullptr &&
                (std::string_view(action) == "add" || std::string_view(action) == "remove")) {
                const bool added = std::string_view(action) == "add";
                Note({added, node, devpath});
                changed = true;
                if (added) {
                    udev_device_unref(device);
                    return true;
                }
            }
            udev_device_unref(device);
        }
    }

    udev* udev_;
    udev_monitor* monitor_;
};

std::unique_ptr<HotplugMonitor> CreateKernelMonitor() {
    const int fd =
        ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelGroup;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Room for the bursts of a dozen readers plugged in at once; a full queue loses events,
    // which costs an enumeration. Beyond the system's limit only root may go (FORCE).
    constexpr int kQueueBytes = 1 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &kQueueBytes, sizeof kQueueBytes) != 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kQueueBytes, sizeof kQueueBytes);
    }
    return CreateKernelMonitorOn(fd);
}

std::unique_ptr<HotplugMonitor> CreateDaemonMonitor() {
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // The filter must be in place before receiving starts: it is installed as a socket filter.
    if (monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor != nullptr) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevMonitor>(context, monitor);
}

}  // namespace

std::unique_ptr<HotplugMonitor> CreateKernelMonitorOn(int fd) {
    return std::make_unique<KernelMonitor>(fd);
}

std::unique_ptr<HotplugMonitor> CreateUdevMonitor() {
    hidraw::WarmUpEvents();
    return ::access(kUdevControl, F_OK) == 0 ? CreateDaemonMonitor() : CreateKernelMonitor();
}

}  // namespace orvane::platform
